#pragma once

#include "store/learnstore.h"

#include <QWidget>

#include <functional>

class KorvaneCore;
class QLabel;
class QPushButton;

// The settings window's "Learning" tab: how much the learner has learned and how far it is
// from deciding, learning spam or ham from a folder or mbox the user already has, with
// progress, and forgetting everything learned.
class LearningTab : public QWidget
{
    Q_OBJECT

public:
    explicit LearningTab(KorvaneCore &core, QWidget *parent = nullptr);

    // What to learn from: a folder (Maildir or folder of message files) or an mbox or
    // message file; empty when cancelled. The desktop's dialogs unless a test replaces it.
    using PathPicker = std::function<QString(QWidget *parent, const QString &title, bool folder)>;
    void setPathPicker(PathPicker picker) { m_pickPath = std::move(picker); }

    void SetCaptions();
    // The counts as the store holds them now.
    void showCounts();

    QLabel *lblLearned;
    QLabel *lblReady;
    QPushButton *cmdLearnSpam; // its menu: from a folder, from an mbox or message file
    QPushButton *cmdLearnHam;
    QPushButton *cmdForget;

private:
    // Opens the learner's store unless it is open; without create, only one that exists.
    bool openStore(bool create);
    void learnFrom(LearnedClass learnedClass, bool folder);
    void onForget();
    QString caption(const char *key, const char *text) const;

    KorvaneCore &m_core;
    PathPicker m_pickPath;
    QList<QAction *> m_fromActions; // spam folder, spam file, ham folder, ham file
};
