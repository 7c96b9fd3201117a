// Trains the LearnBatches into the learner's store of a data folder, from the first batch the
// store lacks, until it is killed:
//
//   korvane_learn_trainer DATA_DIR
//
// It tells "trained K" on the standard output after each batch; it ends with 1 when the store
// cannot be opened or a batch fails, 2 on wrong arguments.

#include "learnbatches.h"
#include "support/servicesbed.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ServicesBed bed;
    LearnStore store(QString::fromLocal8Bit(argv[1]), bed.services);
    if (!store.open())
        return 1;
    const int last = LearnBatches::lastStored(store);
    // The forgetting that follows the last batch may have been cut off.
    if (last >= 2 && !store.untrain({LearnBatches::digest(last - 2, 1)}))
        return 1;
    for (int k = last + 1;; ++k) {
        if (!store.train(LearnBatches::batch(k)))
            return 1;
        if (k >= 2 && !store.untrain({LearnBatches::digest(k - 2, 1)}))
            return 1;
        std::printf("trained %d\n", k);
        std::fflush(stdout);
    }
}
