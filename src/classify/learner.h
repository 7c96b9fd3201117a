#pragma once

#include "securitylevel.h"
#include "spamprobability.h"
#include "store/learnstore.h"

#include <QByteArray>
#include <QList>

#include <optional>

class CMessage;

// The learner as the rest of the program uses it: learns whole messages into its store and
// scores a parsed message against what it has learned. It decides nothing until it has
// learned enough of both classes.
class Learner
{
public:
    explicit Learner(LearnStore &store);

    // Below this many learned messages of either class the scores say little.
    static constexpr int minimumPerClass = 20;
    bool isReady() const;

    // Learns these message texts (whole messages, headers included) as one class, all in one
    // batch: whole or not at all. A text learned before in the same class counts once; one
    // learned in the other class moves. Nothing when the store refused the batch (reported).
    std::optional<TrainResult> learn(const QList<QByteArray> &texts, LearnedClass learnedClass);

    // The message's score against what is learned, banded by the cutoffs: against the
    // snapshot while one is held, else against the store as it is now.
    LearnedScore score(const CMessage &message, LearnedCutoffs cutoffs) const;
    // Reads everything learned into memory for the many scores of a check, until release();
    // learning releases it too, so that a score never lags behind what was learned.
    void holdSnapshot();
    void release() { m_snapshot.reset(); }

    // Where the bands begin at each security level: the stricter the level, the lower the
    // probability it takes for spam and the narrower the band of ham.
    static LearnedCutoffs cutoffsFor(SecurityLevel level);

private:
    LearnStore &m_store;
    std::optional<LearnStore::Snapshot> m_snapshot;
};
