#include "commandline.h"

#include "engine/learncommand.h"
#include "engine/remotecommand.h"
#include "engine/singleinstance.h"
#include "platform/cregister.h"
#include "platform/datadir.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

void print(std::FILE *stream, const char *text)
{
    std::fputs(text, stream);
    std::fputc('\n', stream);
}

int report(RemoteOutcome outcome)
{
    switch (outcome) {
    case RemoteOutcome::NotRunning:
        print(stderr, "Korvane is not running.");
        return 1;
    case RemoteOutcome::CheckStarted:
        print(stdout, "A check has started.");
        return 0;
    case RemoteOutcome::AlreadyChecking:
        print(stdout, "A check is already running.");
        return 0;
    case RemoteOutcome::HasQuit:
        print(stdout, "Korvane has quit.");
        return 0;
    case RemoteOutcome::StillRunning:
        print(stderr, "Korvane has not ended yet.");
        return 1;
    case RemoteOutcome::NoAnswer:
        print(stderr, "Korvane did not answer.");
        return 1;
    }
    return 1;
}

} // namespace

bool isCommandLineRequest(int argc, char **argv)
{
    // Only our own options: Qt's (-platform, -session from a session manager) and anything
    // else are left to the program, as they always were.
    static constexpr const char *options[]
        = {"-h",          "-?",     "--help",       "--help-all",  "-v",        "--version",
           "--check-now", "--quit", "--learn-spam", "--learn-ham", "--classify"};
    for (int i = 1; i < argc; ++i)
        for (const char *option : options)
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

int runCommandLine()
{
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Korvane checks your POP3 and IMAP mailboxes and deletes spam on the "
                       "server."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption checkNow(
        QStringLiteral("check-now"),
        QStringLiteral("Asks the running Korvane to check the mail accounts now."));
    const QCommandLineOption quit(
        QStringLiteral("quit"),
        QStringLiteral("Asks the running Korvane to exit, and waits until it has."));
    const QCommandLineOption learnSpam(
        QStringLiteral("learn-spam"),
        QStringLiteral("Learns the messages of each PATH as spam: a message file, an mbox or a "
                       "folder of message files (a Maildir's cur/ and new/)."));
    const QCommandLineOption learnHam(QStringLiteral("learn-ham"),
                                      QStringLiteral("Learns the messages of each PATH as ham "
                                                     "(wanted mail)."));
    const QCommandLineOption classify(
        QStringLiteral("classify"),
        QStringLiteral("Prints a line for each message of each PATH: its path, a tab, spam, "
                       "unsure or ham, a tab, the learned probability, a tab, the strongest "
                       "tokens."));
    parser.addOptions({checkNow, quit, learnSpam, learnHam, classify});
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("With --learn-spam, --learn-ham or --classify."),
                                 QStringLiteral("[PATH...]"));
    // Help, version and a wrong option are answered here, and the program ends.
    parser.process(QCoreApplication::arguments());

    const int chosen = int(parser.isSet(checkNow)) + int(parser.isSet(quit))
        + int(parser.isSet(learnSpam)) + int(parser.isSet(learnHam)) + int(parser.isSet(classify));
    if (chosen != 1) {
        print(stderr, "Give one of --check-now, --quit, --learn-spam, --learn-ham and --classify.");
        return 1;
    }
    const QString dataDir = resolveDataDir(QCoreApplication::applicationDirPath()).path;
    if (!parser.isSet(checkNow) && !parser.isSet(quit)) {
        LearnCommand command;
        command.mode = parser.isSet(learnSpam) ? LearnMode::Spam
            : parser.isSet(learnHam)           ? LearnMode::Ham
                                               : LearnMode::Classify;
        command.paths = parser.positionalArguments();
        command.dataDir = dataDir;
        const CRegister settings;
        command.level
            = securityLevelFrom(
                  settings.REGGetSetting(QStringLiteral("SecurityLevel"), QStringLiteral("3"))
                      .toInt())
                  .value_or(SecurityLevel::Normal);
        if (command.paths.isEmpty()) {
            print(stderr, "Give at least one PATH.");
            return 1;
        }
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runLearnCommand(command, out, err);
    }
    // The data folder of the running copy, where its marker is without a runtime folder.
    const SingleInstance instance(dataDir);
    return report(askRunningCopy(
        instance, parser.isSet(quit) ? RemoteRequest::Quit : RemoteRequest::CheckNow));
}
