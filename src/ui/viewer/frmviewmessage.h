#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

class History;
class OfflineTextBrowser;
class QLabel;
class QPushButton;
class QWidget;
struct Services;

// The main headers shown above a message, as the history recorded them (header text as it
// came, encoded words and all).
struct MessageHeaders
{
    QByteArray from;
    QByteArray to; // empty when the record does not say
    QByteArray date;
    QByteArray subject;
    QByteArray judgedAddress; // the address the rules compared; empty when not recorded

    // A record's headers: its own texts, with the recipient and the judged address from its
    // evidence where there is one.
    static MessageHeaders ofRecord(const History &history, int mailNumber, const QByteArray &sender,
                                   const QByteArray &subject, const QByteArray &sendDate);
};

// The saved copy of one message ("Mails/<n>.mal") in a window of its own, read-only, that
// loads nothing from outside the copy. Every message gets a new window; none belongs to
// another window, so each stays open, and where the user put it, until it is closed itself.
class frmViewMessage : public QWidget
{
    Q_OBJECT

public:
    explicit frmViewMessage(const Services &services);

    // Layout direction and the close button from the active pack; the title says
    // "View Message" until a message has named the window.
    void SetCaptions();
    // Shows the saved copy, in the charset its HTML declares, else as UTF-8 or Latin-1.
    void showSavedCopy(const QByteArray &savedCopy);
    void setMessageTitle(const QString &title);
    // Shows the headers above the message; rows without a text stay hidden.
    void showHeaders(const MessageHeaders &headers);

    // The title of a message's window: its subject, two blanks, "from:", ": " and its sender,
    // with RFC 2047 encoded words in subject and sender decoded.
    static QString messageTitle(const Services &services, const QString &subject,
                                const QString &sender);

    // Opens the saved copy at path in a new window titled title. The window deletes itself
    // when closed, and goes with parent when parent goes first; parent owns it no further, so
    // it is neither kept above parent nor hidden with it. A copy that cannot be read is a
    // warning naming it instead, and gives no window.
    static frmViewMessage *open(const Services &services, const QString &path, const QString &title,
                                QWidget *parent);

    // One row of the history viewer's View Message: a warning naming the row's number when
    // its saved copy is missing, else the copy in a new window titled by messageTitle().
    static frmViewMessage *ViewMessage(const Services &services, const QString &path,
                                       const QString &rowNumber, const QString &subject,
                                       const QString &sender, QWidget *parent);

    QWidget *fraHeaders; // hidden until showHeaders()
    QLabel *lblFrom;
    QLabel *lblTo;
    QLabel *lblDate;
    QLabel *lblSubject;
    QLabel *lblJudgedBy;
    OfflineTextBrowser *WebBrowser1;
    QPushButton *cmdClose;

private:
    void buildHeaders();

    const Services &m_services;
    QString m_messageTitle;
    QList<QLabel *> m_headerNames; // From, To, Date, Subject, judged by; beside their values
};
