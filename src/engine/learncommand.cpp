#include "learncommand.h"

#include "classify/learner.h"
#include "classify/learnfrommail.h"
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

#include <QTextStream>

namespace {

// Without a window, what the store would show in a popup or a box goes to the terminal.
class TerminalNotifier final : public Notifier
{
public:
    explicit TerminalNotifier(QTextStream &err)
        : m_err(err)
    {
    }
    void ShowTrayWindow(const QString &text) override { m_err << text << Qt::endl; }

private:
    QTextStream &m_err;
};

class TerminalPrompter final : public Prompter
{
public:
    explicit TerminalPrompter(QTextStream &err)
        : m_err(err)
    {
    }
    void warning(const QString &text) override { m_err << text << Qt::endl; }
    void critical(const QString &text) override { m_err << text << Qt::endl; }
    // Nobody can answer: the cautious answer.
    bool question(const QString &text) override
    {
        m_err << text << Qt::endl;
        return false;
    }

private:
    QTextStream &m_err;
};

QString bandWord(LearnedBand band)
{
    switch (band) {
    case LearnedBand::Spam:
        return QStringLiteral("spam");
    case LearnedBand::Unsure:
        return QStringLiteral("unsure");
    case LearnedBand::Ham:
        return QStringLiteral("ham");
    }
    return {};
}

QString strongestText(const LearnedScore &score)
{
    QStringList tokens;
    for (const TokenEvidence &evidence : score.strongest)
        tokens << QStringLiteral("%1 %2").arg(QString::fromUtf8(evidence.token),
                                              QString::number(evidence.probability, 'f', 4));
    return tokens.join(QStringLiteral(", "));
}

class Run
{
public:
    Run(const LearnCommand &command, QTextStream &out, QTextStream &err)
        : m_command(command)
        , m_out(out)
        , m_err(err)
        , m_lang(command.dataDir)
        , m_log(command.dataDir, m_settings, m_clock)
        , m_notifier(err)
        , m_prompter(err)
        , m_services {m_lang, m_log, m_notifier, m_prompter}
        , m_store(command.dataDir, m_services)
        , m_learner(m_store)
    {
    }

    int exec()
    {
        if (!m_store.open()) {
            m_err << "The learner's store cannot be opened: " << m_store.path() << Qt::endl;
            return 1;
        }
        return m_command.mode == LearnMode::Classify ? classifyAll() : learnAll();
    }

private:
    int classifyAll()
    {
        m_learner.holdSnapshot();
        bool ok = true;
        for (const QString &path : m_command.paths) {
            QString error;
            if (!MailSource::forEachMessage(
                    path,
                    [this](const MailSource::Message &m) {
                        classify(m);
                        return true;
                    },
                    &error)) {
                m_err << "Cannot read " << error << Qt::endl;
                ok = false;
            }
        }
        return ok ? 0 : 1;
    }

    int learnAll()
    {
        const bool isSpam = m_command.mode == LearnMode::Spam;
        const LearnedFromMail done = learnFromMail(
            m_learner, m_command.paths, isSpam ? LearnedClass::Spam : LearnedClass::Ham,
            m_command.batchSize, [this](int read) {
                m_err << read << " messages read..." << Qt::endl;
                return true;
            });
        for (const QString &error : done.unreadable)
            m_err << "Cannot read " << error << Qt::endl;
        if (!done.isStored)
            m_err << "The store refused a batch; nothing of it was learned." << Qt::endl;
        m_err << QStringLiteral("%1 messages learned as %2 (%3 new, %4 moved from %5, %6 known "
                                "already); the learner knows %7 spam and %8 ham.")
                     .arg(done.read)
                     .arg(isSpam ? QStringLiteral("spam") : QStringLiteral("ham"))
                     .arg(done.result.trained)
                     .arg(done.result.moved)
                     .arg(isSpam ? QStringLiteral("ham") : QStringLiteral("spam"))
                     .arg(done.result.skipped)
                     .arg(m_store.spamCount())
                     .arg(m_store.hamCount())
              << Qt::endl;
        return done.unreadable.isEmpty() && done.isStored ? 0 : 1;
    }

    void classify(const MailSource::Message &message)
    {
        CMessage parsed;
        parsed.ParseMessage(message.text);
        const LearnedScore score = m_learner.score(parsed, Learner::cutoffsFor(m_command.level));
        m_out << message.origin << '\t' << bandWord(score.band) << '\t'
              << QString::number(score.probability, 'f', 4) << '\t' << strongestText(score)
              << Qt::endl;
    }

    const LearnCommand &m_command;
    QTextStream &m_out;
    QTextStream &m_err;
    AppSettings m_settings;
    SystemClock m_clock;
    Language m_lang;
    ActionLog m_log;
    TerminalNotifier m_notifier;
    TerminalPrompter m_prompter;
    Services m_services;
    LearnStore m_store;
    Learner m_learner;
};

} // namespace

int runLearnCommand(const LearnCommand &command, QTextStream &out, QTextStream &err)
{
    return Run(command, out, err).exec();
}
