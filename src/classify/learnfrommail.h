#pragma once

#include "store/learnstore.h"

#include <QString>
#include <QStringList>

#include <functional>

class Learner;

// What learning the messages of some paths did.
struct LearnedFromMail
{
    int read = 0; // messages read and handed to the store
    TrainResult result; // summed over the batches
    QStringList unreadable; // "path: why", for each path or file that could not be read
    bool isStored = true; // false when the store refused a batch; learning stopped there
    bool isStopped = false; // progress asked to stop
};

// Learns every message of the paths (message files, mboxes, folders, Maildirs) as one class,
// batch by batch, each batch whole or not at all. After each batch progress gets the number
// of messages read so far, and returns false to stop there.
LearnedFromMail learnFromMail(Learner &learner, const QStringList &paths, LearnedClass learnedClass,
                              int batchSize, const std::function<bool(int read)> &progress = {});
