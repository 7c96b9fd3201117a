#include "learnfrommail.h"

#include "learner.h"
#include "message/mailsource.h"

namespace {

class Batches
{
public:
    Batches(Learner &learner, LearnedClass learnedClass, int batchSize,
            const std::function<bool(int)> &progress, LearnedFromMail &done)
        : m_learner(learner)
        , m_class(learnedClass)
        , m_batchSize(batchSize)
        , m_progress(progress)
        , m_done(done)
    {
    }

    // False once learning is to stop.
    bool take(const QByteArray &text)
    {
        m_batch << text;
        if (m_batch.size() >= m_batchSize)
            flush();
        return m_done.isStored && !m_done.isStopped;
    }

    void flush()
    {
        if (m_batch.isEmpty() || !m_done.isStored || m_done.isStopped)
            return;
        const std::optional<TrainResult> result = m_learner.learn(m_batch, m_class);
        if (!result) {
            m_done.isStored = false;
            return;
        }
        m_done.read += int(m_batch.size());
        m_done.result.trained += result->trained;
        m_done.result.moved += result->moved;
        m_done.result.skipped += result->skipped;
        m_batch.clear();
        if (m_progress && !m_progress(m_done.read))
            m_done.isStopped = true;
    }

private:
    Learner &m_learner;
    LearnedClass m_class;
    int m_batchSize;
    const std::function<bool(int)> &m_progress;
    LearnedFromMail &m_done;
    QList<QByteArray> m_batch;
};

} // namespace

LearnedFromMail learnFromMail(Learner &learner, const QStringList &paths, LearnedClass learnedClass,
                              int batchSize, const std::function<bool(int read)> &progress)
{
    LearnedFromMail done;
    Batches batches(learner, learnedClass, qMax(1, batchSize), progress, done);
    for (const QString &path : paths) {
        QString error;
        if (!MailSource::forEachMessage(
                path, [&batches](const MailSource::Message &m) { return batches.take(m.text); },
                &error))
            done.unreadable << error;
        if (!done.isStored || done.isStopped)
            break;
    }
    batches.flush();
    return done;
}
