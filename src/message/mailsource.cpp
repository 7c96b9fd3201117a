#include "mailsource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace MailSource {

namespace {

// A line that opens a message in an mbox: "From " then the envelope sender and a date.
bool isFromLine(const QByteArray &line)
{
    return line.startsWith("From ");
}

// mboxrd quotes a body line that would read as a "From " line with one more ">".
QByteArray unquoted(const QByteArray &line)
{
    qsizetype quotes = 0;
    while (quotes < line.size() && line.at(quotes) == '>')
        ++quotes;
    return quotes > 0 && line.mid(quotes).startsWith("From ") ? line.mid(1) : line;
}

QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool readFile(const QString &path, const std::function<bool(const Message &)> &each, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() == 0)
        return true;
    const QByteArray first = file.readLine();
    const bool isMbox = isFromLine(first);
    int number = 0;
    QByteArray text;
    bool previousEmpty = true;
    bool keepGoing = true;
    const auto give = [&] {
        ++number;
        const QString origin = isMbox ? QStringLiteral("%1#%2").arg(path).arg(number) : path;
        // An mbox ends each message with an empty line that belongs to the separator.
        if (isMbox && text.endsWith("\r\n\r\n"))
            text.chop(2);
        keepGoing = each(Message {origin, text});
        text.clear();
    };
    for (QByteArray line = isMbox ? QByteArray() : first; keepGoing;) {
        if (!line.isNull()) {
            const QByteArray bare = withoutLineEnd(line);
            if (isMbox && previousEmpty && isFromLine(bare) && !text.isEmpty()) {
                give();
            } else if (!(isMbox && text.isEmpty() && isFromLine(bare))) {
                text += (isMbox ? unquoted(bare) : bare) + "\r\n";
            }
            previousEmpty = bare.isEmpty();
        }
        if (file.atEnd())
            break;
        line = file.readLine();
        if (line.isEmpty() && file.error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
    }
    if (keepGoing && !text.isEmpty())
        give();
    return true;
}

// The message files of a folder: those of cur/ and new/ for a Maildir, else the folder's own
// files; hidden files (a Maildir's or mail program's own) are left out.
QStringList filesOf(const QString &folder)
{
    const QDir dir(folder);
    QStringList places;
    if (dir.exists(QStringLiteral("cur")) || dir.exists(QStringLiteral("new")))
        places = {dir.filePath(QStringLiteral("cur")), dir.filePath(QStringLiteral("new"))};
    else
        places = {folder};
    QStringList files;
    for (const QString &place : std::as_const(places)) {
        const QDir inside(place);
        for (const QString &name : inside.entryList(QDir::Files, QDir::Name))
            files << inside.filePath(name);
    }
    return files;
}

} // namespace

bool forEachMessage(const QString &path, const std::function<bool(const Message &)> &each,
                    QString *error)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return readFile(path, each, error);
    bool keepGoing = true;
    for (const QString &file : filesOf(path)) {
        const bool read = readFile(
            file,
            [&](const Message &message) {
                keepGoing = each(message);
                return keepGoing;
            },
            error);
        if (!read)
            return false;
        if (!keepGoing)
            break;
    }
    return true;
}

} // namespace MailSource
