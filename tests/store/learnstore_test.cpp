#include "learnbatches.h"
#include "store/learnstore.h"
#include "support/filemodes.h"
#include "support/filesizelimit.h"
#include "support/servicesbed.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Counts = std::map<QByteArray, std::pair<qint64, qint64>>;

TrainingItem item(const QByteArray &digest, LearnedClass learnedClass,
                  const QList<QByteArray> &tokens)
{
    return {digest, learnedClass, tokens};
}

// The counts of these tokens as plain pairs, a missing token as {0, 0}, so that a failure
// prints them.
Counts countsOf(const LearnStore &store, const QList<QByteArray> &tokens)
{
    const QHash<QByteArray, TokenCounts> found = store.counts(tokens);
    Counts counts;
    for (const QByteArray &token : tokens) {
        const TokenCounts c = found.value(token);
        counts[token] = {c.spam, c.ham};
    }
    return counts;
}

// Runs SQL on a database file from outside the store.
void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LearnDigest, ReadsLineEndsAlikeAndNothingElse)
{
    const struct
    {
        const char *name;
        QByteArray a;
        QByteArray b;
        bool isSame;
    } cases[] = {
        {"CR LF and LF", "From: a\r\n\r\nbody\r\n", "From: a\n\nbody\n", true},
        {"lone CR and LF", "From: a\r\rbody", "From: a\n\nbody", true},
        {"line ends at the end", "From: a\n\nbody", "From: a\n\nbody\r\n\r\n\n", true},
        {"a blank line inside", "From: a\n\nbody", "From: a\n\n\nbody", false},
        {"another byte", "From: a\n\nbody", "From: b\n\nbody", false},
        {"blanks at the end", "From: a\n\nbody", "From: a\n\nbody ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(learnDigest(c.a).size(), 32);
        EXPECT_EQ(learnDigest(c.a) == learnDigest(c.b), c.isSame);
    }
}

TEST(LearnStore, CountsEachMessageOnceAndMovesItBetweenClassesExactly)
{
    ServicesBed bed;
    const QList<QByteArray> tokens {"cheap", "meeting", "pills", "lunch", "retok"};
    {
        LearnStore store(bed.dir.path(), bed.services);
        ASSERT_TRUE(store.open());
        EXPECT_EQ(store.train({item("a", LearnedClass::Spam, {"cheap", "pills", "cheap"}),
                               item("b", LearnedClass::Ham, {"meeting", "cheap"})}),
                  (TrainResult {2, 0, 0}));
        EXPECT_EQ(countsOf(store, tokens),
                  (Counts {{"cheap", {1, 1}},
                           {"meeting", {0, 1}},
                           {"pills", {1, 0}},
                           {"lunch", {0, 0}},
                           {"retok", {0, 0}}}));

        // The same message again, even tokenised otherwise, is already learned.
        EXPECT_EQ(store.train({item("a", LearnedClass::Spam, {"lunch"})}), (TrainResult {0, 0, 1}));
        // Moved: out with the tokens it was learned with, in with the new ones.
        EXPECT_EQ(store.train({item("a", LearnedClass::Ham, {"retok", "cheap"})}),
                  (TrainResult {0, 1, 0}));
        // Twice in one batch: the second sees the first.
        EXPECT_EQ(store.train({item("c", LearnedClass::Spam, {"lunch"}),
                               item("c", LearnedClass::Ham, {"lunch"})}),
                  (TrainResult {1, 1, 0}));
    }
    LearnStore reopened(bed.dir.path(), bed.services);
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(countsOf(reopened, tokens),
              (Counts {{"cheap", {0, 2}},
                       {"meeting", {0, 1}},
                       {"pills", {0, 0}},
                       {"lunch", {0, 1}},
                       {"retok", {0, 1}}}));
    // A token in no message is not kept.
    EXPECT_FALSE(reopened.counts({"pills"}).contains("pills"));
    EXPECT_EQ(reopened.spamCount(), 0);
    EXPECT_EQ(reopened.hamCount(), 3);
    EXPECT_EQ(reopened.classOf("a"), LearnedClass::Ham);
    EXPECT_EQ(reopened.classOf("x"), std::nullopt);
    EXPECT_TRUE(bed.prompter.criticals.isEmpty());
    EXPECT_TRUE(bed.notifier.popups.isEmpty());
}

TEST(LearnStore, UntrainsAndForgetsEverything)
{
    ServicesBed bed;
    LearnStore store(bed.dir.path(), bed.services);
    ASSERT_TRUE(store.open());
    ASSERT_TRUE(store.train({item("a", LearnedClass::Spam, {"cheap", "pills"}),
                             item("b", LearnedClass::Ham, {"cheap", "lunch"})}));

    ASSERT_TRUE(store.untrain({"a", "never learned"}));
    EXPECT_EQ(countsOf(store, {"cheap", "pills", "lunch"}),
              (Counts {{"cheap", {0, 1}}, {"pills", {0, 0}}, {"lunch", {0, 1}}}));
    EXPECT_EQ(store.spamCount(), 0);
    EXPECT_EQ(store.hamCount(), 1);
    EXPECT_EQ(store.classOf("a"), std::nullopt);
    // Forgotten means it can be learned anew.
    EXPECT_EQ(store.train({item("a", LearnedClass::Spam, {"pills"})}), (TrainResult {1, 0, 0}));

    ASSERT_TRUE(store.forgetAll());
    EXPECT_TRUE(store.counts({"cheap", "pills", "lunch"}).isEmpty());
    EXPECT_EQ(store.spamCount() + store.hamCount(), 0);
    EXPECT_EQ(store.classOf("b"), std::nullopt);
    LearnStore reopened(bed.dir.path(), bed.services);
    ASSERT_TRUE(reopened.open());
    EXPECT_TRUE(reopened.counts({"cheap", "pills", "lunch"}).isEmpty());
    EXPECT_EQ(reopened.train({item("b", LearnedClass::Ham, {"lunch"})}), (TrainResult {1, 0, 0}));
}

TEST(LearnStore, KeepsTheDatabaseAndItsCompanionsPrivate)
{
    const PermissiveUmask umask;
    ServicesBed bed;
    {
        LearnStore store(bed.dir.path(), bed.services);
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(store.train({item("a", LearnedClass::Spam, {"cheap"})}));
        // The log and its index exist while the store is open.
        for (const QString suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(store.path() + suffix), 0600) << suffix.toStdString();
    }
    // A file that lost its mode (restored from a backup, say) is made private again.
    const QString path = bed.dir.file("Learned.db");
    setMode(path, 0644);
    LearnStore store(bed.dir.path(), bed.services);
    ASSERT_TRUE(store.open());
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(store.classOf("a"), LearnedClass::Spam);
}

TEST(LearnStore, MovesADamagedFileAsideAndStartsAfresh)
{
    // Each case spoils a store that held message "a".
    const struct
    {
        const char *name;
        std::function<void(const QString &path)> spoil;
        const char *caption;
    } cases[] = {
        {"not a database",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("no database at all\n").repeated(300));
         },
         "damaged"},
        {"a database of another layout",
         [](const QString &path) {
             QFile::remove(path);
             runSql(path, "CREATE TABLE words(word TEXT, score REAL)");
         },
         "damaged"},
        {"a table missing", [](const QString &path) { runSql(path, "DROP TABLE totals"); },
         "damaged"},
        {"a newer version", [](const QString &path) { runSql(path, "PRAGMA user_version = 2"); },
         "newer version"},
        {"a page overwritten",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_GT(file.size(), 4096);
             file.seek(4096);
             file.write(QByteArray(4096, '\x5a'));
         },
         "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServicesBed bed;
        const QString path = bed.dir.file("Learned.db");
        {
            LearnStore store(bed.dir.path(), bed.services);
            ASSERT_TRUE(store.open());
            QList<QByteArray> many;
            for (int n = 0; n < 300; ++n)
                many << "token" + QByteArray::number(n);
            ASSERT_TRUE(store.train({item("a", LearnedClass::Spam, many)}));
        }
        c.spoil(path);
        const QByteArray spoilt = readFile(path);

        LearnStore store(bed.dir.path(), bed.services);
        ASSERT_TRUE(store.open());
        ASSERT_EQ(bed.prompter.criticals.size(), 1);
        EXPECT_TRUE(bed.prompter.criticals[0].contains(c.caption))
            << bed.prompter.criticals[0].toStdString();
        EXPECT_TRUE(bed.prompter.criticals[0].contains(QDir::toNativeSeparators(path + ".bad")));
        EXPECT_TRUE(readFile(path + ".bad") == spoilt) << "the damaged file was changed";
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(store.classOf("a"), std::nullopt);
        EXPECT_EQ(store.train({item("b", LearnedClass::Ham, {"lunch"})}), (TrainResult {1, 0, 0}));

        // The fresh store is a good one: no second report.
        LearnStore reopened(bed.dir.path(), bed.services);
        ASSERT_TRUE(reopened.open());
        EXPECT_EQ(reopened.classOf("b"), LearnedClass::Ham);
        EXPECT_EQ(bed.prompter.criticals.size(), 1);
    }
}

TEST(LearnStore, LogOfADamagedFileGoesAsideWithIt)
{
    ServicesBed bed;
    bed.dir.write("Learned.db", QByteArray("no database at all\n").repeated(300));
    bed.dir.write("Learned.db-wal", QByteArray("a log of another file").repeated(300));
    LearnStore store(bed.dir.path(), bed.services);
    ASSERT_TRUE(store.open());
    EXPECT_TRUE(bed.dir.read("Learned.db-wal.bad")
                == QByteArray("a log of another file").repeated(300));
    EXPECT_TRUE(store.train({item("b", LearnedClass::Ham, {"lunch"})}));
}

// A batch that does not fit on the disk is reported and leaves the store as it was, usable.
TEST(LearnStore, BatchThatFailsToBeWrittenChangesNothing)
{
    ServicesBed bed;
    LearnStore store(bed.dir.path(), bed.services);
    ASSERT_TRUE(store.open());
    ASSERT_TRUE(store.train({item("a", LearnedClass::Spam, {"cheap", "pills"}),
                             item("b", LearnedClass::Ham, {"cheap"})}));
    QList<TrainingItem> big {item("a", LearnedClass::Ham, {"moved"})};
    for (int m = 0; m < 300; ++m) {
        QList<QByteArray> tokens;
        for (int n = 0; n < 100; ++n)
            tokens << QByteArray::number(m) + "-" + QByteArray::number(n);
        big << item("m" + QByteArray::number(m), LearnedClass::Spam, tokens);
    }
    const QList<QByteArray> probe {"cheap", "pills", "moved", "7-7"};
    const Counts before = countsOf(store, probe);
    {
        const qint64 largest
            = std::max(QFileInfo(store.path()).size(), QFileInfo(store.path() + "-wal").size());
        const FileSizeLimit limit(rlim_t(largest + 8192));
        EXPECT_EQ(store.train(big), std::nullopt);
    }
    ASSERT_EQ(bed.notifier.popups.size(), 1);
    EXPECT_TRUE(bed.notifier.popups[0].startsWith("Error:"));
    EXPECT_TRUE(bed.notifier.popups[0].endsWith("(TrainLearner)"))
        << bed.notifier.popups[0].toStdString();

    EXPECT_EQ(countsOf(store, probe), before);
    EXPECT_EQ(store.classOf("a"), LearnedClass::Spam);
    EXPECT_EQ(store.spamCount(), 1);
    EXPECT_EQ(store.train(big), (TrainResult {300, 1, 0}));
    LearnStore reopened(bed.dir.path(), bed.services);
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(reopened.spamCount(), 300);
    EXPECT_TRUE(bed.prompter.criticals.isEmpty());
}

namespace {

// What the store must hold after the trainer stored batches 0 to last: each message present
// or absent as the batches and the forgetting after them say, every token counted in exactly
// the messages present, the totals the messages per class.
void expectWholeBatches(const LearnStore &store, int last)
{
    using namespace LearnBatches;
    std::map<QByteArray, std::array<qint64, 2>> expected;
    int spam = 0;
    int ham = 0;
    for (int k = 0; k <= last + 2; ++k) {
        for (int i = 0; i < messagesPerBatch; ++i) {
            SCOPED_TRACE(digest(k, i).toStdString());
            const std::optional<LearnedClass> stored = store.classOf(digest(k, i));
            bool isPresent = k <= last;
            if (i == 1 && k <= last - 3)
                isPresent = false;
            // The forgetting after the last batch may or may not have happened.
            if (i == 1 && k == last - 2)
                isPresent = stored.has_value();
            const bool isMoved = i == 0 && k < last;
            ASSERT_EQ(stored.has_value(), isPresent);
            if (!isPresent)
                continue;
            const LearnedClass learnedClass
                = isMoved ? otherClass(firstClass(k, i)) : firstClass(k, i);
            ASSERT_EQ(*stored, learnedClass);
            const int column = learnedClass == LearnedClass::Spam ? 0 : 1;
            (learnedClass == LearnedClass::Spam ? spam : ham)++;
            QList<QByteArray> tokens = LearnBatches::tokens(k, i, isMoved ? 1 : 0);
            std::sort(tokens.begin(), tokens.end());
            tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
            for (const QByteArray &t : tokens)
                ++expected[t][column];
        }
    }
    QList<QByteArray> all;
    for (int n = 0; n < vocabulary; ++n)
        all << token(n);
    const QHash<QByteArray, TokenCounts> counts = store.counts(all);
    int wrong = 0;
    for (const QByteArray &t : all) {
        const std::array<qint64, 2> want = expected[t];
        const TokenCounts have = counts.value(t);
        if (have.spam != want[0] || have.ham != want[1])
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "tokens whose counts are not those of the stored messages";
    EXPECT_EQ(store.spamCount(), spam);
    EXPECT_EQ(store.hamCount(), ham);
}

} // namespace

// The trainer is killed at random moments; each time the store it leaves holds every batch
// whole or not at all, with counts that agree with the messages stored, and the next trainer
// goes on from there.
TEST(LearnStore, KilledTrainerLeavesWholeBatches)
{
    ServicesBed bed;
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    int last = -1;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess trainer;
        trainer.start(QStringLiteral(LEARN_TRAINER), {bed.dir.path()});
        ASSERT_TRUE(trainer.waitForStarted());
        // Once it has stored a batch of its own it is well into training.
        ASSERT_TRUE(trainer.waitForReadyRead(30000)) << trainer.readAllStandardError().data();
        QThread::msleep(random.bounded(200));
        ::kill(pid_t(trainer.processId()), SIGKILL);
        ASSERT_TRUE(trainer.waitForFinished());
        EXPECT_EQ(trainer.exitStatus(), QProcess::CrashExit);

        LearnStore store(bed.dir.path(), bed.services);
        ASSERT_TRUE(store.open());
        const int reached = LearnBatches::lastStored(store);
        EXPECT_GT(reached, last);
        last = reached;
        expectWholeBatches(store, last);
    }
    EXPECT_TRUE(bed.prompter.criticals.isEmpty());
    EXPECT_TRUE(bed.notifier.popups.isEmpty());
}
