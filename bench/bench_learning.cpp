// The learner on the public SpamAssassin corpus (bench/learning/prepare_corpus.py: each
// folder sorted by name, even positions train, odd positions test), against bogofilter on the
// same split in the same run. Korvane learns through the program's own learning path (the
// command line's), and classifies in-process.
// Usage: bench_learning [CACHE]   (CACHE: where the corpus is kept; default under /tmp)
#include "classify/learner.h"
#include "engine/learncommand.h"
#include "lang/language.h"
#include "message/cmessage.h"
#include "message/mailsource.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/prompter.h"
#include "store/actionlog.h"
#include "store/appsettings.h"
#include "store/learnstore.h"
#include "store/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

struct Outcome
{
    int spamAsHam = 0; // missed spam
    int hamAsSpam = 0; // false positives
    int unsure = 0;
    int messages = 0;
    double seconds = 0;
};

QString prepareCorpus(const QString &cache)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(PREPARE_CORPUS_SCRIPT), cache});
    python.waitForFinished(-1);
    if (python.exitCode() != 0) {
        std::fprintf(stderr, "preparing the corpus failed: %s\n",
                     python.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

class Quiet final : public Notifier, public Prompter
{
public:
    void ShowTrayWindow(const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void warning(const QString &text) override { ShowTrayWindow(text); }
    void critical(const QString &text) override { ShowTrayWindow(text); }
    bool question(const QString &) override { return false; }
};

// Learns the training half through the command line's path, then reads every test message
// first and times the classifying alone.
Outcome korvane(const QString &split, const QString &dataDir)
{
    QString sink;
    QTextStream out(&sink);
    QTextStream err(&sink);
    for (const auto &[folder, mode] : {std::pair {QStringLiteral("spam"), LearnMode::Spam},
                                       std::pair {QStringLiteral("ham"), LearnMode::Ham}}) {
        LearnCommand command;
        command.mode = mode;
        command.paths = {split + QStringLiteral("/train/") + folder};
        command.dataDir = dataDir;
        if (runLearnCommand(command, out, err) != 0)
            std::fprintf(stderr, "learning failed: %s\n", qPrintable(sink));
    }
    AppSettings settings;
    SystemClock clock;
    Language lang(dataDir);
    ActionLog log(dataDir, settings, clock);
    Quiet quiet;
    Services services {lang, log, quiet, quiet};
    LearnStore store(dataDir, services);
    store.open();
    Learner learner(store);
    learner.holdSnapshot();
    std::printf("  Korvane learned %d spam and %d ham\n", store.spamCount(), store.hamCount());

    Outcome outcome;
    for (const QString &kind : {QStringLiteral("spam"), QStringLiteral("ham")}) {
        QList<QByteArray> texts;
        MailSource::forEachMessage(
            split + QStringLiteral("/test/") + kind,
            [&texts](const MailSource::Message &m) {
                texts << m.text;
                return true;
            },
            nullptr);
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray &text : std::as_const(texts)) {
            CMessage message;
            message.ParseMessage(text);
            const LearnedScore score
                = learner.score(message, Learner::cutoffsFor(SecurityLevel::Normal));
            const LearnedBand band = score.band;
            if (qEnvironmentVariableIsSet("KORVANE_BENCH_SWEEP"))
                std::printf("sweep %s %.6f\n", qPrintable(kind), score.probability);
            outcome.unsure += band == LearnedBand::Unsure;
            outcome.spamAsHam += kind == QStringLiteral("spam") && band == LearnedBand::Ham;
            outcome.hamAsSpam += kind == QStringLiteral("ham") && band == LearnedBand::Spam;
        }
        outcome.seconds += double(timer.nsecsElapsed()) / 1e9;
        outcome.messages += int(texts.size());
    }
    return outcome;
}

QStringList filesOf(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

QByteArray bogofilter(const QString &wordlists, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("bogofilter"),
                  QStringList {QStringLiteral("-d"), wordlists} + arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

Outcome bogofilterOutcome(const QString &split, const QString &wordlists)
{
    bogofilter(wordlists,
               QStringList {QStringLiteral("-s"), QStringLiteral("-B")}
                   + filesOf(split + QStringLiteral("/train/spam")));
    bogofilter(wordlists,
               QStringList {QStringLiteral("-n"), QStringLiteral("-B")}
                   + filesOf(split + QStringLiteral("/train/ham")));
    Outcome outcome;
    for (const QString &kind : {QStringLiteral("spam"), QStringLiteral("ham")}) {
        const QStringList files = filesOf(split + QStringLiteral("/test/") + kind);
        QElapsedTimer timer;
        timer.start();
        const QByteArray lines = bogofilter(
            wordlists, QStringList {QStringLiteral("-T"), QStringLiteral("-B")} + files);
        outcome.seconds += double(timer.nsecsElapsed()) / 1e9;
        for (const QByteArray &line : lines.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 3)
                continue;
            ++outcome.messages;
            outcome.unsure += fields.at(1) == "U";
            outcome.spamAsHam += kind == QStringLiteral("spam") && fields.at(1) == "H";
            outcome.hamAsSpam += kind == QStringLiteral("ham") && fields.at(1) == "S";
        }
    }
    return outcome;
}

void print(const char *name, const Outcome &o)
{
    std::printf("  %-10s %d test messages: %d ham as spam, %d spam as ham, %d unsure; "
                "%.0f messages/s\n",
                name, o.messages, o.hamAsSpam, o.spamAsHam, o.unsure, o.messages / o.seconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QDir::temp().filePath(QStringLiteral("korvane-bench-corpus"));
    const QString split = prepareCorpus(cache);
    if (split.isEmpty())
        return 1;
    if (QProcess::execute(QStringLiteral("bogofilter"), {QStringLiteral("-V")}) != 0) {
        std::fprintf(stderr, "bogofilter is missing: apt-get install bogofilter\n");
        return 1;
    }
    QTemporaryDir work;
    const Outcome ours = korvane(split, work.filePath(QStringLiteral("data")));
    QDir().mkpath(work.filePath(QStringLiteral("bogofilter")));
    const Outcome theirs = bogofilterOutcome(split, work.filePath(QStringLiteral("bogofilter")));
    print("Korvane", ours);
    print("bogofilter", theirs);
    if (ours.messages != theirs.messages || ours.messages == 0) {
        std::fprintf(stderr, "the two read different test sets\n");
        return 1;
    }
    // A ratio over zero is read as over one: no worse than none is what counts.
    const auto over = [](int a, int b) {
        return b == 0 ? double(a > 0 ? a : 1) : double(a) / b;
    };
    std::printf("figure: learned_false_positives = %d (target <= 0)\n", ours.hamAsSpam);
    std::printf("figure: learned_missed_spam_over_bogofilter = %.2f (target <= 1.0)\n",
                over(ours.spamAsHam, theirs.spamAsHam));
    std::printf("figure: learned_unsure_over_bogofilter = %.2f (target <= 1.0)\n",
                over(ours.unsure, theirs.unsure));
    std::printf("figure: classify_msgs_per_s_over_bogofilter = %.2f (target >= 3)\n",
                (ours.messages / ours.seconds) / (theirs.messages / theirs.seconds));
    return 0;
}
