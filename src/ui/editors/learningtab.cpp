#include "learningtab.h"

#include "classify/learner.h"
#include "classify/learnfrommail.h"
#include "engine/korvanecore.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString pickWithDialog(QWidget *parent, const QString &title, bool folder)
{
    return folder ? QFileDialog::getExistingDirectory(parent, title)
                  : QFileDialog::getOpenFileName(parent, title);
}

QLabel *wrappedLabel(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

LearningTab::LearningTab(KorvaneCore &core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
    , m_pickPath(pickWithDialog)
{
    lblLearned = wrappedLabel("lblLearned");
    lblReady = wrappedLabel("lblReady");
    cmdLearnSpam = new QPushButton;
    cmdLearnSpam->setObjectName(QStringLiteral("cmdLearnSpam"));
    cmdLearnHam = new QPushButton;
    cmdLearnHam->setObjectName(QStringLiteral("cmdLearnHam"));
    cmdForget = new QPushButton;
    cmdForget->setObjectName(QStringLiteral("cmdForget"));
    for (QPushButton *button : {cmdLearnSpam, cmdLearnHam}) {
        auto *menu = new QMenu(button);
        const LearnedClass learnedClass
            = button == cmdLearnSpam ? LearnedClass::Spam : LearnedClass::Ham;
        for (const bool folder : {true, false}) {
            QAction *from = menu->addAction(QString());
            connect(from, &QAction::triggered, this,
                    [this, learnedClass, folder] { learnFrom(learnedClass, folder); });
            m_fromActions << from;
        }
        button->setMenu(menu);
    }
    connect(cmdForget, &QPushButton::clicked, this, &LearningTab::onForget);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdLearnSpam);
    buttons->addWidget(cmdLearnHam);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblLearned);
    layout->addWidget(lblReady);
    layout->addLayout(buttons);
    layout->addStretch();
    layout->addWidget(cmdForget, 0, Qt::AlignLeft);
    SetCaptions();
}

QString LearningTab::caption(const char *key, const char *text) const
{
    return m_core.services.caption(key, text);
}

void LearningTab::SetCaptions()
{
    cmdLearnSpam->setText(caption("280610", "Learn spam from a folder or mbox..."));
    cmdLearnHam->setText(caption("280611", "Learn ham from a folder or mbox..."));
    const QString folder = caption("280612", "A folder (Maildir or message files)...");
    const QString file = caption("280613", "An mbox or message file...");
    for (qsizetype i = 0; i < m_fromActions.size(); ++i)
        m_fromActions.at(i)->setText(i % 2 == 0 ? folder : file);
    cmdForget->setText(caption("280614", "Forget everything learned..."));
    showCounts();
}

bool LearningTab::openStore(bool create)
{
    LearnStore &store = m_core.learnStore;
    if (store.isOpen())
        return true;
    // A failure has been reported by the store.
    return (create || QFile::exists(store.path())) && store.open();
}

void LearningTab::showCounts()
{
    openStore(false);
    const int spam = m_core.learnStore.spamCount();
    const int ham = m_core.learnStore.hamCount();
    lblLearned->setText(
        caption("280615", "Learned so far: %1 spam and %2 ham messages.").arg(spam).arg(ham));
    const int minimum = Learner::minimumPerClass;
    lblReady->setText(
        m_core.learner.isReady()
            ? caption("280616", "That is enough for the learner to judge messages.")
            : caption("280617",
                      "The learner judges nothing until it has learned %1 of each: %2 more "
                      "spam and %3 more ham to go.")
                  .arg(minimum)
                  .arg(qMax(0, minimum - spam))
                  .arg(qMax(0, minimum - ham)));
    cmdForget->setEnabled(spam + ham > 0);
}

void LearningTab::learnFrom(LearnedClass learnedClass, bool folder)
{
    const QString path = m_pickPath(
        window(), learnedClass == LearnedClass::Spam ? cmdLearnSpam->text() : cmdLearnHam->text(),
        folder);
    if (path.isEmpty() || !openStore(true))
        return;
    QProgressDialog progress(caption("280618", "Learning..."), caption("280619", "Stop"), 0, 0,
                             window());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const LearnedFromMail done
        = learnFromMail(m_core.learner, {path}, learnedClass, 200, [&](int read) {
              progress.setLabelText(caption("280620", "%1 messages learned...").arg(read));
              QApplication::processEvents();
              return !progress.wasCanceled();
          });
    progress.close();
    showCounts();
    QStringList said;
    said << caption("280621",
                    "%1 messages learned (%2 new, %3 moved from the other class, %4 "
                    "known already).")
                .arg(done.read)
                .arg(done.result.trained)
                .arg(done.result.moved)
                .arg(done.result.skipped);
    for (const QString &error : done.unreadable)
        said << caption("280622", "Cannot read %1").arg(error);
    if (!done.isStored)
        said << caption("280623", "The learner's store refused the last batch.");
    m_core.env.prompter.warning(said.join(QLatin1Char('\n')));
}

void LearningTab::onForget()
{
    if (!m_core.env.prompter.question(
            caption("280624",
                    "Forget everything the learner has learned? It then judges "
                    "nothing until it has learned again.")))
        return;
    // A failure has been reported by the store.
    (void)m_core.learnStore.forgetAll();
    showCounts();
}
