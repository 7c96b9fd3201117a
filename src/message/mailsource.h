#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The messages a path holds, for learning from mail the user already has: a message file, an
// mbox (a mail client's folder: messages one after another, each opened by a "From " line),
// or a folder of message files (of a Maildir, its cur/ and new/). Files are read a line at a
// time, so a mailbox of any size costs the memory of its largest message.
namespace MailSource {

struct Message
{
    QString origin; // the file, with the message's place ("#3", from 1) inside an mbox
    QByteArray text; // the whole message with CR LF line ends, as a server would send it
};

// Gives each message of path to each, in a stable order (a folder's files by name), until
// each returns false. False with error set when the path, or a file of the folder, cannot be
// read; the messages given before stay given.
bool forEachMessage(const QString &path, const std::function<bool(const Message &)> &each,
                    QString *error);

} // namespace MailSource
