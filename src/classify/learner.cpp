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
    return m_store.train(batch);
}

LearnedScore Learner::score(const CMessage &message, LearnedCutoffs cutoffs) const
{
    const QList<QByteArray> tokens = learnTokens(message);
    return learnedScore(tokens, m_store.counts(tokens),
                        TokenCounts {m_store.spamCount(), m_store.hamCount()}, cutoffs);
}

LearnedCutoffs Learner::cutoffsFor(SecurityLevel level)
{
    switch (level) {
    case SecurityLevel::VeryHigh:
        return {0.10, 0.80};
    case SecurityLevel::High:
        return {0.15, 0.85};
    case SecurityLevel::Normal:
        return {0.20, 0.90};
    case SecurityLevel::Low:
        return {0.25, 0.95};
    case SecurityLevel::VeryLow:
        return {0.30, 0.99};
    }
    return {0.20, 0.90};
}
