#pragma once

#include "store/learnstore.h"

#include <QRandomGenerator>

// The batches that korvane_learn_trainer trains until it is killed, the same in the trainer
// and in the test that checks what it left behind. Batch k brings messagesPerBatch new
// messages "k:i" and moves message 0 of batch k-1 to its other class, with other tokens; then
// message 1 of batch k-2 is forgotten, in a transaction of its own. Message 2 is never touched
// again, so it tells whether its batch is stored.
namespace LearnBatches {

constexpr int messagesPerBatch = 40;
constexpr int vocabulary = 3000;

inline QByteArray digest(int batch, int message)
{
    return QByteArray::number(batch) + ':' + QByteArray::number(message);
}

inline QByteArray token(int n)
{
    return "tok" + QByteArray::number(n);
}

inline LearnedClass firstClass(int batch, int message)
{
    return (batch + message) % 3 == 0 ? LearnedClass::Spam : LearnedClass::Ham;
}

inline LearnedClass otherClass(LearnedClass learnedClass)
{
    return learnedClass == LearnedClass::Spam ? LearnedClass::Ham : LearnedClass::Spam;
}

// A message's tokens, with repeats; version 1 is the retokenised text it is moved with.
inline QList<QByteArray> tokens(int batch, int message, int version)
{
    QRandomGenerator random(quint32(batch * 1000 + message * 10 + version));
    QList<QByteArray> list;
    const int count = 50 + random.bounded(250);
    for (int n = 0; n < count; ++n)
        list << token(random.bounded(vocabulary));
    return list;
}

inline QList<TrainingItem> batch(int k)
{
    QList<TrainingItem> items;
    for (int i = 0; i < messagesPerBatch; ++i)
        items << TrainingItem {digest(k, i), firstClass(k, i), tokens(k, i, 0)};
    if (k > 0)
        items << TrainingItem {digest(k - 1, 0), otherClass(firstClass(k - 1, 0)),
                               tokens(k - 1, 0, 1)};
    return items;
}

// The last batch the store holds, -1 for none.
inline int lastStored(const LearnStore &store)
{
    int k = 0;
    while (store.classOf(digest(k, 2)))
        ++k;
    return k - 1;
}

} // namespace LearnBatches
