#include "engine/learncommand.h"
#include "support/tempdatadir.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {

QByteArray message(const QByteArray &from, const QByteArray &subject, const QByteArray &body)
{
    return "From: " + from + "\nSubject: " + subject + "\nDate: Mon, 9 Mar 2026 10:00:00 +0000\n\n"
        + body + "\n";
}

// An mbox of count messages made from the words, each message its own.
QByteArray mbox(int count, const QByteArray &from, const QByteArray &words)
{
    QByteArray box;
    for (int n = 1; n <= count; ++n)
        box += "From sender Mon Mar  9 10:00:00 2026\n"
            + message(from, words.split(' ').value(n % 3) + " no " + QByteArray::number(n),
                      words + " number " + QByteArray::number(n * 7919))
            + "\n";
    return box;
}

struct Ran
{
    int code = -1;
    QString out;
    QString err;
};

Ran run(const TempDataDir &dir, LearnMode mode, const QStringList &paths)
{
    LearnCommand command;
    command.mode = mode;
    command.dataDir = dir.file("data");
    for (const QString &path : paths)
        command.paths << dir.file(path);
    command.batchSize = 10;
    Ran ran;
    QTextStream out(&ran.out);
    QTextStream err(&ran.err);
    ran.code = runLearnCommand(command, out, err);
    return ran;
}

} // namespace

// Learning from an mbox and a folder, then classifying: the learned classes come out as the
// bands, a second learning of the same mailbox counts nothing twice, and moving a message to
// the other class is said as such.
TEST(LearnCommand, LearnsFromMailboxesAndClassifiesByWhatItLearned)
{
    TempDataDir dir;
    dir.write(
        "spam.mbox",
        mbox(30, "deals@cheap.example", "viagra cheap pills casino winner bonus unsubscribe"));
    for (int n = 1; n <= 30; ++n)
        dir.write(QStringLiteral("ham/%1.eml").arg(n, 3, 10, QLatin1Char('0')),
                  message("ann@work.example", "minutes " + QByteArray::number(n),
                          "agenda project meeting schedule review budget number "
                              + QByteArray::number(n * 104729)));
    dir.write(
        "new/offer.eml",
        message("promo@cheap.example", "cheap pills", "casino bonus viagra winner unsubscribe"));
    dir.write(
        "new/meeting.eml",
        message("ann@work.example", "project meeting", "the agenda for the budget review meeting"));

    const Ran spam = run(dir, LearnMode::Spam, {"spam.mbox"});
    EXPECT_EQ(spam.code, 0) << spam.err.toStdString();
    EXPECT_TRUE(spam.err.contains("30 messages learned as spam (30 new")) << spam.err.toStdString();
    const Ran ham = run(dir, LearnMode::Ham, {"ham"});
    EXPECT_EQ(ham.code, 0) << ham.err.toStdString();
    EXPECT_TRUE(ham.err.contains("the learner knows 30 spam and 30 ham.")) << ham.err.toStdString();

    const Ran again = run(dir, LearnMode::Spam, {"spam.mbox"});
    EXPECT_TRUE(again.err.contains("(0 new, 0 moved from ham, 30 known already)"))
        << again.err.toStdString();
    const Ran classified = run(dir, LearnMode::Classify, {"new"});
    EXPECT_EQ(classified.code, 0) << classified.err.toStdString();
    const QStringList lines = classified.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << classified.out.toStdString();
    const QStringList meeting = lines.at(0).split('\t');
    const QStringList offer = lines.at(1).split('\t');
    ASSERT_EQ(meeting.size(), 4);
    ASSERT_EQ(offer.size(), 4);
    EXPECT_TRUE(meeting.at(0).endsWith("new/meeting.eml"));
    EXPECT_EQ(meeting.at(1), "ham");
    EXPECT_EQ(offer.at(1), "spam");
    EXPECT_GT(offer.at(2).toDouble(), 0.9);
    EXPECT_TRUE(offer.at(3).contains("viagra")) << offer.at(3).toStdString();

    // One message of the spam learned as ham moves.
    dir.write("moved.eml",
              mbox(1, "deals@cheap.example", "viagra cheap pills casino winner bonus unsubscribe"));
    const Ran moved = run(dir, LearnMode::Ham, {"moved.eml"});
    EXPECT_TRUE(moved.err.contains("(0 new, 1 moved from spam, 0 known already)"))
        << moved.err.toStdString();
}

TEST(LearnCommand, AMissingPathIsSaidAndFailsTheRun)
{
    TempDataDir dir;
    dir.write("one.eml", message("a@b.example", "hello", "text"));
    const Ran ran = run(dir, LearnMode::Ham, {"nothing.mbox", "one.eml"});
    EXPECT_EQ(ran.code, 1);
    EXPECT_TRUE(ran.err.contains("Cannot read " + dir.file("nothing.mbox")))
        << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains("1 messages learned as ham")) << ran.err.toStdString();
}
