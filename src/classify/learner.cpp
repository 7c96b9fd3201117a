#include "learner.h"

#include "learntokens.h"
#include "message/cmessage.h"

Learner::Learner(LearnStore &store)
    : m_store(store)
{
}

bool Learner::isReady() const
{
    return m_store.spamCount() >= minimumPerClass && m_store.hamCount() >= minimumPerClass;
}

std::optional<TrainResult> Learner::learn(const QList<QByteArray> &texts, LearnedClass learnedClass)
{
    QList<TrainingItem> batch;
    batch.reserve(texts.size());
    for (const QByteArray &text : texts) {
        CMessage message;
        message.ParseMessage(text);
        batch << TrainingItem {learnDigest(text), learnedClass, learnTokens(message)};
    }
    release();
    return m_store.train(batch);
}

LearnedScore Learner::score(const CMessage &message, LearnedCutoffs cutoffs) const
{
    const QList<QByteArray> tokens = learnTokens(message);
    if (m_snapshot)
        return learnedScore(tokens, m_snapshot->counts, m_snapshot->totals, cutoffs);
    return learnedScore(tokens, m_store.counts(tokens),
                        TokenCounts {m_store.spamCount(), m_store.hamCount()}, cutoffs);
}

void Learner::holdSnapshot()
{
    m_snapshot = m_store.snapshot();
}

LearnedCutoffs Learner::cutoffsFor(SecurityLevel level)
{
    // Normal's pair leaves no wanted message of the public SpamAssassin corpus in the spam
    // band and misses fewer spam than bogofilter there (bench_learning).
    switch (level) {
    case SecurityLevel::VeryHigh:
        return {0.05, 0.98};
    case SecurityLevel::High:
        return {0.08, 0.99};
    case SecurityLevel::Normal:
        return {0.10, 0.995};
    case SecurityLevel::Low:
        return {0.15, 0.998};
    case SecurityLevel::VeryLow:
        return {0.20, 0.999};
    }
    return {0.10, 0.995};
}
