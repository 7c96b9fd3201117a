#include "message/mailsource.h"
#include "support/tempdatadir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Read
{
    bool ok = false;
    QString error;
    QStringList origins; // relative to the folder
    QList<QByteArray> texts;
};

Read readAll(const TempDataDir &dir, const QString &path, int stopAfter = -1)
{
    Read read;
    read.ok = MailSource::forEachMessage(
        dir.file(path),
        [&](const MailSource::Message &m) {
            read.origins << QDir(dir.path()).relativeFilePath(m.origin);
            read.texts << m.text;
            return read.texts.size() != stopAfter;
        },
        &read.error);
    return read;
}

} // namespace

TEST(MailSource, ReadsMessageFilesMboxesAndMaildirs)
{
    const struct
    {
        const char *name;
        QList<std::pair<QString, QByteArray>> files;
        QString path;
        QStringList origins;
        QList<QByteArray> texts;
    } cases[] = {
        {"a message file with LF line ends",
         {{"one.eml", "Subject: hi\nFrom: a@b.test\n\nBody\n"}},
         "one.eml",
         {"one.eml"},
         {"Subject: hi\r\nFrom: a@b.test\r\n\r\nBody\r\n"}},
        {"an mbox: a From line opens a message only after an empty line; >From is unquoted",
         {{"box",
           "From a@b.test Mon Mar  9 10:00:00 2026\nSubject: one\n\nText\nFrom here on\n"
           "\nFrom c@d.test Tue Mar 10 10:00:00 2026\r\nSubject: two\r\n\r\n>From me\r\n"
           ">>From you\r\n\r\n"}},
         "box",
         {"box#1", "box#2"},
         {"Subject: one\r\n\r\nText\r\nFrom here on\r\n",
          "Subject: two\r\n\r\nFrom me\r\n>From you\r\n"}},
        {"a Maildir: cur/ and new/ by name, tmp/ and hidden files left out",
         {{"md/cur/2:2,S", "Subject: b\n\nB\n"},
          {"md/cur/1:2,S", "Subject: a\n\nA\n"},
          {"md/new/3", "Subject: c\n\nC\n"},
          {"md/tmp/4", "Subject: d\n\nD\n"},
          {"md/cur/.hidden", "x"}},
         "md",
         {"md/cur/1:2,S", "md/cur/2:2,S", "md/new/3"},
         {"Subject: a\r\n\r\nA\r\n", "Subject: b\r\n\r\nB\r\n", "Subject: c\r\n\r\nC\r\n"}},
        {"a folder of files, an mbox among them, and an empty file",
         {{"dir/b.eml", "Subject: b\n\nB\n"},
          {"dir/a.mbox", "From x Mon Mar  9 10:00:00 2026\nSubject: a\n\nA\n"},
          {"dir/c.eml", ""}},
         "dir",
         {"dir/a.mbox#1", "dir/b.eml"},
         {"Subject: a\r\n\r\nA\r\n", "Subject: b\r\n\r\nB\r\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        for (const auto &[name, text] : c.files)
            dir.write(name, text);
        const Read read = readAll(dir, c.path);
        EXPECT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.origins, c.origins);
        EXPECT_EQ(read.texts, c.texts);
    }
}

TEST(MailSource, StopsWhenAskedAndSaysWhatCannotBeRead)
{
    TempDataDir dir;
    dir.write("box",
              "From a\nSubject: 1\n\n1\n\nFrom b\nSubject: 2\n\n2\n\nFrom c\nSubject: 3\n\n3\n");
    const Read stopped = readAll(dir, "box", 2);
    EXPECT_TRUE(stopped.ok);
    EXPECT_EQ(stopped.origins, (QStringList {"box#1", "box#2"}));

    const Read missing = readAll(dir, "nothing-here.mbox");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.startsWith(dir.file("nothing-here.mbox")))
        << missing.error.toStdString();
    EXPECT_TRUE(missing.texts.isEmpty());
}
