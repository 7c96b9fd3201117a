#pragma once

#include "classify/securitylevel.h"

#include <QString>
#include <QStringList>

class QTextStream;

// The learning commands of the command line, run by the program alone, without a window:
// learn the messages of message files, mboxes or Maildirs as spam or as ham, or classify
// them. out gets the results (for scripts), err the progress and the problems.
enum class LearnMode { Spam, Ham, Classify };

struct LearnCommand
{
    LearnMode mode = LearnMode::Classify;
    QStringList paths;
    QString dataDir;
    SecurityLevel level = SecurityLevel::Normal; // the bands of --classify
    int batchSize = 500; // messages learned per transaction, and per progress line
};

// Gives the exit code: 0 when every path was read and every batch stored, 1 otherwise (what
// was learned before a failure stays learned).
int runLearnCommand(const LearnCommand &command, QTextStream &out, QTextStream &err);
