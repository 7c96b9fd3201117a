#include "learncommand.h"

#include "classify/learner.h"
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
        if (m_command.mode == LearnMode::Classify)
            m_learner.holdSnapshot();
        bool ok = true;
        for (const QString &path : m_command.paths) {
            QString error;
            const bool read = MailSource::forEachMessage(
                path, [this](const MailSource::Message &m) { return take(m); }, &error);
            if (!read) {
                m_err << "Cannot read " << error << Qt::endl;
                ok = false;
            }
            if (m_failed)
                break;
        }
        if (m_command.mode != LearnMode::Classify) {
            flush();
            m_err << summary() << Qt::endl;
        }
        return ok && !m_failed ? 0 : 1;
    }

private:
    bool take(const MailSource::Message &message)
    {
        if (m_command.mode == LearnMode::Classify) {
            classify(message);
            return true;
        }
        m_batch << message.text;
        if (m_batch.size() >= m_command.batchSize)
            flush();
        return !m_failed;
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

    void flush()
    {
        if (m_batch.isEmpty() || m_failed)
            return;
        const std::optional<TrainResult> result = m_learner.learn(
            m_batch, m_command.mode == LearnMode::Spam ? LearnedClass::Spam : LearnedClass::Ham);
        if (!result) {
            m_err << "The store refused the batch; nothing of it was learned." << Qt::endl;
            m_failed = true;
            return;
        }
        m_read += int(m_batch.size());
        m_result.trained += result->trained;
        m_result.moved += result->moved;
        m_result.skipped += result->skipped;
        m_batch.clear();
        m_err << m_read << " messages read..." << Qt::endl;
    }

    QString summary() const
    {
        return QStringLiteral("%1 messages learned as %2 (%3 new, %4 moved from %5, %6 known "
                              "already); the learner knows %7 spam and %8 ham.")
            .arg(m_read)
            .arg(m_command.mode == LearnMode::Spam ? QStringLiteral("spam") : QStringLiteral("ham"))
            .arg(m_result.trained)
            .arg(m_result.moved)
            .arg(m_command.mode == LearnMode::Spam ? QStringLiteral("ham") : QStringLiteral("spam"))
            .arg(m_result.skipped)
            .arg(m_store.spamCount())
            .arg(m_store.hamCount());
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
    QList<QByteArray> m_batch;
    int m_read = 0;
    TrainResult m_result;
    bool m_failed = false;
};

} // namespace

int runLearnCommand(const LearnCommand &command, QTextStream &out, QTextStream &err)
{
    return Run(command, out, err).exec();
}
