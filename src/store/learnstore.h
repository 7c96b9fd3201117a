#pragma once

#include "tokencounts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct LearnDatabase;
struct Services;

enum class LearnedClass { Spam, Ham };

// One message as the user decided it: its learnDigest(), the class and its tokens as the
// tokeniser gave them (repeats allowed; a token counts once per message).
struct TrainingItem
{
    QByteArray digest;
    LearnedClass learnedClass = LearnedClass::Spam;
    QList<QByteArray> tokens;
};

// What one train() did with its batch.
struct TrainResult
{
    int trained = 0; // not learned before
    int moved = 0; // learned before in the other class
    int skipped = 0; // learned before in the same class
    friend bool operator==(const TrainResult &, const TrainResult &) = default;
};

// The SHA-256 of a message's text with CR LF and lone CR read as LF and the line ends at its
// end left out, so that a message fetched again, or read from an mbox file, names the same
// learned message.
QByteArray learnDigest(QByteArrayView messageText);

// What the learner has learned from the user's decisions: per token, in how many spam and ham
// messages it occurs, and per message its class and token list, so that a message is taken
// out exactly as it went in even after the tokeniser changes. Kept in the SQLite database
// "Learned.db" in the data folder, private to the user. Every change is one transaction:
// a batch is in the file whole or not at all, also when the program is killed. A file that
// is not such a store is moved aside to ".bad" and reported, and a fresh store begins.
class LearnStore
{
public:
    LearnStore(const QString &dataDir, Services &services);
    ~LearnStore();
    LearnStore(const LearnStore &) = delete;
    LearnStore &operator=(const LearnStore &) = delete;

    // Opens the store, or makes it. False, reported, when there is none to use; the other
    // calls then change nothing and find nothing.
    bool open();
    bool isOpen() const { return m_connection != nullptr; }

    // Learns the batch in one transaction. A message learned before in the same class is
    // skipped; one learned in the other class is taken out with its stored tokens first.
    // Nothing, reported, when the batch could not be stored: the store is then as before.
    [[nodiscard]] std::optional<TrainResult> train(const QList<TrainingItem> &batch);
    // Forgets these messages (unknown ones are passed over), in one transaction.
    [[nodiscard]] bool untrain(const QList<QByteArray> &digests);
    // Forgets everything learned.
    [[nodiscard]] bool forgetAll();

    // The counts of the tokens that occur in a learned message; the others are left out.
    QHash<QByteArray, TokenCounts> counts(const QList<QByteArray> &tokens) const;
    // Every token's counts with the totals, read at once: what a check of many messages
    // looks up in memory instead of asking the file for each message.
    struct Snapshot
    {
        QHash<QByteArray, TokenCounts> counts;
        TokenCounts totals;
    };
    Snapshot snapshot() const;
    int spamCount() const;
    int hamCount() const;
    std::optional<LearnedClass> classOf(const QByteArray &digest) const;

    QString path() const { return m_path; }

private:
    enum class Opened { Ok, Damaged, Newer, Failed };

    Opened openConnection();
    void setAsideDamaged(const QString &message);
    void reportFailure(const QString &procedure);
    int messageCount(LearnedClass learnedClass) const;

    QString m_path;
    Services &m_services;
    std::unique_ptr<LearnDatabase> m_connection; // none while not open
};
