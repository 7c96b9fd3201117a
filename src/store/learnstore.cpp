#include "learnstore.h"

#include "damagedfile.h"
#include "platform/datadir.h"
#include "platform/textfile.h"
#include "services.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Bumped with every change of the tables below; a store of a higher version was written by
// a newer program and is not read.
constexpr int schemaVersion = 1;

// As sqlite_schema keeps them (ordered by name), so that a database of any other layout is
// told apart at opening. The token lists are encoded by encodeTokens().
constexpr std::array schema {
    "CREATE TABLE messages(digest BLOB PRIMARY KEY, class INTEGER NOT NULL, "
    "tokens BLOB NOT NULL) WITHOUT ROWID",
    "CREATE TABLE tokens(token BLOB PRIMARY KEY, spam INTEGER NOT NULL, ham INTEGER NOT NULL) "
    "WITHOUT ROWID",
    "CREATE TABLE totals(class INTEGER PRIMARY KEY, messages INTEGER NOT NULL)",
};

// The class column; the totals table has one row for each.
constexpr int hamNumber = 0;
constexpr int spamNumber = 1;

int classNumber(LearnedClass learnedClass)
{
    return learnedClass == LearnedClass::Spam ? spamNumber : hamNumber;
}

std::optional<LearnedClass> classFromNumber(qint64 number)
{
    if (number == spamNumber)
        return LearnedClass::Spam;
    if (number == hamNumber)
        return LearnedClass::Ham;
    return std::nullopt;
}

QList<QByteArray> distinctTokens(QList<QByteArray> tokens)
{
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

// Each token as its length (LEB128) and its bytes.
QByteArray encodeTokens(const QList<QByteArray> &tokens)
{
    QByteArray bytes;
    for (const QByteArray &token : tokens) {
        auto length = quint64(token.size());
        do {
            const char low = char(length & 0x7f);
            length >>= 7;
            bytes.append(length ? char(low | 0x80) : low);
        } while (length);
        bytes.append(token);
    }
    return bytes;
}

std::optional<QList<QByteArray>> decodeTokens(QByteArrayView bytes)
{
    QList<QByteArray> tokens;
    qsizetype at = 0;
    while (at < bytes.size()) {
        quint64 length = 0;
        for (int shift = 0;; shift += 7) {
            if (at == bytes.size() || shift > 28)
                return std::nullopt;
            const auto byte = quint8(bytes[at++]);
            length |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        if (length > quint64(bytes.size() - at))
            return std::nullopt;
        tokens.append(bytes.sliced(at, qsizetype(length)).toByteArray());
        at += qsizetype(length);
    }
    return tokens;
}

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseDeleter
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

// A cached statement in use: bound, stepped, and reset when it goes, so that no statement
// keeps a read snapshot or a lock open after an early return.
class Query
{
public:
    explicit Query(const Statement &statement)
        : m_statement(statement.get())
    {
    }
    ~Query()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, QByteArrayView blob)
    {
        // A zero-length blob, unlike a null pointer, is not NULL.
        sqlite3_bind_blob64(m_statement, index, blob.isEmpty() ? "" : blob.data(),
                            sqlite3_uint64(blob.size()), SQLITE_STATIC);
        return *this;
    }
    Query &bind(int index, qint64 number)
    {
        sqlite3_bind_int64(m_statement, index, number);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int step() { return sqlite3_step(m_statement); }
    qint64 number(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArrayView blob(int column) const
    {
        const void *data = sqlite3_column_blob(m_statement, column);
        return {static_cast<const char *>(data), sqlite3_column_bytes(m_statement, column)};
    }

private:
    sqlite3_stmt *m_statement;
};

bool isDamage(int code)
{
    return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
}

// SQLite makes a new database file with the umask's mode, and its -wal and -shm files with
// the database file's mode: so the file is made private before SQLite first opens it.
void makePrivateDatabaseFile(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        const int handle = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (handle >= 0)
            ::close(handle);
    }
    // A file system without modes refuses this, which must not cost the store.
    (void)makePrivate(path);
}

} // namespace

QByteArray learnDigest(QByteArrayView messageText)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qsizetype end = messageText.size();
    while (end > 0 && (messageText[end - 1] == '\n' || messageText[end - 1] == '\r'))
        --end;
    qsizetype start = 0;
    for (qsizetype at = 0; at < end; ++at) {
        if (messageText[at] != '\r')
            continue;
        hash.addData(messageText.sliced(start, at - start));
        hash.addData(QByteArrayView("\n"));
        if (at + 1 < end && messageText[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    hash.addData(messageText.sliced(start, end - start));
    return hash.result();
}

// The open database with its cached statements.
struct LearnDatabase
{
    // Declared first, so that it is closed after the statements are finalised.
    std::unique_ptr<sqlite3, DatabaseDeleter> db;
    Statement begin;
    Statement beginRead;
    Statement commit;
    Statement rollback;
    Statement findMessage;
    Statement putMessage;
    Statement dropMessage;
    Statement addToken;
    Statement dropEmptyToken;
    Statement findToken;
    Statement allTokens;
    Statement readTotal;
    Statement addTotal;
    // The first error of the current change, as SQLite words it, and its code.
    QString error;
    int errorCode = SQLITE_OK;

    bool prepare(Statement &statement, const char *sql)
    {
        sqlite3_stmt *prepared = nullptr;
        const int code
            = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        statement.reset(prepared);
        return check(code);
    }

    // Those that need no table, so that the tables can be made in a transaction.
    bool prepareTransactions()
    {
        return prepare(begin, "BEGIN IMMEDIATE") && prepare(beginRead, "BEGIN")
            && prepare(commit, "COMMIT") && prepare(rollback, "ROLLBACK");
    }

    bool prepareQueries()
    {
        return prepare(findMessage, "SELECT class, tokens FROM messages WHERE digest = ?1")
            && prepare(putMessage,
                       "INSERT OR REPLACE INTO messages(digest, class, tokens) VALUES(?1, ?2, ?3)")
            && prepare(dropMessage, "DELETE FROM messages WHERE digest = ?1")
            // Counts never go below zero, even in a store damaged in a way quick_check
            // does not see.
            && prepare(addToken,
                       "INSERT INTO tokens(token, spam, ham) VALUES(?1, max(?2, 0), max(?3, 0)) "
                       "ON CONFLICT(token) DO UPDATE SET spam = max(spam + ?2, 0), "
                       "ham = max(ham + ?3, 0)")
            && prepare(dropEmptyToken,
                       "DELETE FROM tokens WHERE token = ?1 AND spam = 0 AND ham = 0")
            && prepare(findToken, "SELECT spam, ham FROM tokens WHERE token = ?1")
            && prepare(allTokens, "SELECT token, spam, ham FROM tokens")
            && prepare(readTotal, "SELECT messages FROM totals WHERE class = ?1")
            && prepare(addTotal,
                       "UPDATE totals SET messages = max(messages + ?2, 0) WHERE class = ?1");
    }

    void forgetError()
    {
        error.clear();
        errorCode = SQLITE_OK;
    }

    // Notes the first error of a change, before a rollback can overwrite SQLite's text.
    bool check(int code)
    {
        if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
            return true;
        if (error.isEmpty()) {
            error = QString::fromUtf8(sqlite3_errmsg(db.get()));
            errorCode = code;
        }
        return false;
    }

    bool run(const Statement &statement) { return check(Query(statement).step()); }

    bool exec(const char *sql)
    {
        return check(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr));
    }

    // The text of every row's first column, or nothing on an error.
    std::optional<QList<QByteArray>> rows(const char *sql)
    {
        sqlite3_stmt *prepared = nullptr;
        if (!check(sqlite3_prepare_v2(db.get(), sql, -1, &prepared, nullptr)))
            return std::nullopt;
        const Statement statement(prepared);
        QList<QByteArray> texts;
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(prepared)) == SQLITE_ROW)
            texts.append(reinterpret_cast<const char *>(sqlite3_column_text(prepared, 0)));
        return check(code) ? std::optional(texts) : std::nullopt;
    }

    struct StoredMessage
    {
        LearnedClass learnedClass;
        QList<QByteArray> tokens;
    };

    // The message as stored, nothing when it is not; false in ok on an error, or when its
    // row cannot be read (which is then the error).
    std::optional<StoredMessage> stored(const QByteArray &digest, bool &ok)
    {
        Query query(findMessage);
        query.bind(1, digest);
        const int code = query.step();
        ok = check(code);
        if (code != SQLITE_ROW)
            return std::nullopt;
        const std::optional<LearnedClass> learnedClass = classFromNumber(query.number(0));
        std::optional<QList<QByteArray>> tokens = decodeTokens(query.blob(1));
        if (!learnedClass || !tokens) {
            ok = false;
            if (error.isEmpty())
                error = QStringLiteral("unreadable record of a learned message");
            return std::nullopt;
        }
        return StoredMessage {*learnedClass, std::move(*tokens)};
    }
};

namespace {

// One write transaction: rolled back when it goes without commit(), so that any failure on
// the way leaves the store as it was.
class Transaction
{
public:
    explicit Transaction(LearnDatabase &connection)
        : m_connection(connection)
        , m_isBegun(connection.run(connection.begin))
    {
    }
    ~Transaction()
    {
        // SQLite rolls some failures back by itself (a full disk, for one); a second
        // ROLLBACK would only fail.
        if (m_isBegun && !m_isCommitted && !sqlite3_get_autocommit(m_connection.db.get()))
            (void)m_connection.run(m_connection.rollback);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isBegun() const { return m_isBegun; }
    bool commit()
    {
        m_isCommitted = m_connection.run(m_connection.commit);
        return m_isCommitted;
    }

private:
    LearnDatabase &m_connection;
    bool m_isBegun;
    bool m_isCommitted = false;
};

// What a change does to the counts, gathered first so that each token is written once.
struct CountChanges
{
    QHash<QByteArray, std::array<qint64, 2>> tokens; // by class number
    std::array<qint64, 2> totals {};

    void add(const QList<QByteArray> &distinct, LearnedClass learnedClass, int sign)
    {
        const int number = classNumber(learnedClass);
        for (const QByteArray &token : distinct)
            tokens[token][number] += sign;
        totals[number] += sign;
    }

    bool write(LearnDatabase &connection) const
    {
        // In key order, the B-tree is walked once instead of jumped about in.
        QList<QByteArray> keys = tokens.keys();
        std::sort(keys.begin(), keys.end());
        for (const QByteArray &token : keys) {
            const std::array<qint64, 2> &change = tokens[token];
            if (change[0] == 0 && change[1] == 0)
                continue;
            if (!connection.check(Query(connection.addToken)
                                      .bind(1, token)
                                      .bind(2, change[spamNumber])
                                      .bind(3, change[hamNumber])
                                      .step()))
                return false;
            // A token in no learned message is not kept.
            if ((change[0] < 0 || change[1] < 0)
                && !connection.check(Query(connection.dropEmptyToken).bind(1, token).step()))
                return false;
        }
        for (const int number : {hamNumber, spamNumber}) {
            if (totals[number] != 0
                && !connection.check(Query(connection.addTotal)
                                         .bind(1, qint64(number))
                                         .bind(2, totals[number])
                                         .step()))
                return false;
        }
        return true;
    }
};

} // namespace

LearnStore::LearnStore(const QString &dataDir, Services &services)
    : m_path(dataPath(dataDir, QStringLiteral("\\Learned.db")))
    , m_services(services)
{
}

LearnStore::~LearnStore() = default;

bool LearnStore::open()
{
    m_connection.reset();
    // Learning from the command line may come before the program's first start.
    makePrivateFolder(QFileInfo(m_path).absolutePath());
    Opened opened = openConnection();
    if (opened == Opened::Damaged || opened == Opened::Newer) {
        setAsideDamaged(
            opened == Opened::Newer
                ? m_services.caption(QStringLiteral("280601"),
                                     QStringLiteral("Learned.db was written by a newer version "
                                                    "of Korvane; the learner starts afresh."))
                : m_services.caption(QStringLiteral("280600"),
                                     QStringLiteral("Learned.db is damaged; the learner starts "
                                                    "afresh and learns again from your "
                                                    "decisions.")));
        opened = openConnection();
    }
    if (opened == Opened::Ok)
        return true;
    reportFailure(QStringLiteral("OpenLearner"));
    m_connection.reset();
    return false;
}

LearnStore::Opened LearnStore::openConnection()
{
    m_connection = std::make_unique<LearnDatabase>();
    LearnDatabase &c = *m_connection;
    makePrivateDatabaseFile(m_path);
    sqlite3 *db = nullptr;
    const int code = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                     SQLITE_OPEN_READWRITE, nullptr);
    c.db.reset(db);
    if (!c.check(code))
        return isDamage(code) ? Opened::Damaged : Opened::Failed;
    sqlite3_extended_result_codes(db, 1);
    // SQLite applies the log to the database file when the last connection closes, and
    // removes it, even the log of a file it then finds damaged: until the file is known to be
    // a store of ours, closing leaves both as they are, so that they go aside as found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A second copy, or a tool reading the file, holds a lock only briefly.
    sqlite3_busy_timeout(db, 5000);

    // SQLite reads the file first here, so this is where a file of another kind shows.
    // Nothing is written before the file is known to be a store of ours: a damaged file is
    // set aside as it was found.
    const std::optional<QList<QByteArray>> quickCheck = c.rows("PRAGMA quick_check");
    if (!quickCheck)
        return isDamage(c.errorCode) ? Opened::Damaged : Opened::Failed;
    if (*quickCheck != QList<QByteArray> {"ok"})
        return Opened::Damaged;
    const std::optional<QList<QByteArray>> version = c.rows("PRAGMA user_version");
    const std::optional<QList<QByteArray>> tables
        = c.rows("SELECT coalesce(sql, '') FROM sqlite_schema ORDER BY name");
    if (!version || !tables)
        return isDamage(c.errorCode) ? Opened::Damaged : Opened::Failed;
    const int versionNumber = version->value(0).toInt();
    if (versionNumber > schemaVersion)
        return Opened::Newer;
    const bool isNew = versionNumber == 0 && tables->isEmpty();
    if (!isNew) {
        const QList<QByteArray> expected(schema.begin(), schema.end());
        if (versionNumber != schemaVersion || *tables != expected)
            return Opened::Damaged;
        const std::optional<QList<QByteArray>> totals
            = c.rows("SELECT group_concat(class) FROM (SELECT class FROM totals ORDER BY class)");
        if (!totals)
            return isDamage(c.errorCode) ? Opened::Damaged : Opened::Failed;
        if (*totals != QList<QByteArray> {"0,1"})
            return Opened::Damaged;
    }

    // WAL: a commit is one append to the log, and a killed program leaves the log's
    // uncommitted end behind, which the next opening ignores. synchronous=FULL syncs the log
    // at every commit, so that a batch the user was told is learned survives a power cut
    // too; a batch is one commit, so the sync costs once per batch, not once per message.
    if (!c.rows("PRAGMA journal_mode = WAL") || !c.exec("PRAGMA synchronous = FULL")
        || !c.exec("PRAGMA foreign_keys = ON") || !c.prepareTransactions())
        return Opened::Failed;
    if (isNew) {
        Transaction transaction(c);
        bool made = transaction.isBegun();
        for (const char *sql : schema)
            made = made && c.exec(sql);
        made = made && c.exec("INSERT INTO totals(class, messages) VALUES(0, 0), (1, 0)")
            && c.exec(QByteArray("PRAGMA user_version = " + QByteArray::number(schemaVersion))
                          .constData())
            && transaction.commit();
        if (!made)
            return Opened::Failed;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // Left behind with another mode by an older file of the same name.
    for (const char *companion : {"-wal", "-shm"}) {
        if (QFileInfo::exists(m_path + QLatin1String(companion)))
            (void)makePrivate(m_path + QLatin1String(companion));
    }
    return c.prepareQueries() ? Opened::Ok : Opened::Failed;
}

void LearnStore::setAsideDamaged(const QString &message)
{
    m_connection.reset();
    // The log belongs to the damaged file: left in place, its pages would be read into the
    // fresh store. It goes aside with it; the shared-memory index holds nothing of its own.
    (void)TextFile::moveAside(m_path + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    keepDamagedFile(m_services, m_path, message, std::nullopt, QStringLiteral("OpenLearner"));
}

void LearnStore::reportFailure(const QString &procedure)
{
    const QString why = m_connection && !m_connection->error.isEmpty() ? m_connection->error
                                                                       : QStringLiteral("?");
    m_services.ErrorReport(
        m_services
            .caption(QStringLiteral("280602"),
                     QStringLiteral("%1 could not be used (%2); it holds what it held before."))
            .arg(QDir::toNativeSeparators(m_path), why),
        procedure);
}

std::optional<TrainResult> LearnStore::train(const QList<TrainingItem> &batch)
{
    if (!m_connection)
        return std::nullopt;
    LearnDatabase &c = *m_connection;
    c.forgetError();
    TrainResult result;
    CountChanges changes;
    bool ok = false;
    {
        Transaction transaction(c);
        ok = transaction.isBegun();
        for (const TrainingItem &item : batch) {
            if (!ok)
                break;
            // Read inside the transaction, so that a message twice in one batch is seen as
            // stored the second time.
            const std::optional<LearnDatabase::StoredMessage> stored = c.stored(item.digest, ok);
            if (!ok)
                break;
            if (stored && stored->learnedClass == item.learnedClass) {
                ++result.skipped;
                continue;
            }
            if (stored) {
                changes.add(stored->tokens, stored->learnedClass, -1);
                ++result.moved;
            } else {
                ++result.trained;
            }
            const QList<QByteArray> tokens = distinctTokens(item.tokens);
            changes.add(tokens, item.learnedClass, +1);
            ok = c.check(Query(c.putMessage)
                             .bind(1, item.digest)
                             .bind(2, qint64(classNumber(item.learnedClass)))
                             .bind(3, encodeTokens(tokens))
                             .step());
        }
        ok = ok && changes.write(c) && transaction.commit();
    }
    if (!ok) {
        reportFailure(QStringLiteral("TrainLearner"));
        return std::nullopt;
    }
    return result;
}

bool LearnStore::untrain(const QList<QByteArray> &digests)
{
    if (!m_connection)
        return false;
    LearnDatabase &c = *m_connection;
    c.forgetError();
    CountChanges changes;
    bool ok = false;
    {
        Transaction transaction(c);
        ok = transaction.isBegun();
        for (const QByteArray &digest : digests) {
            if (!ok)
                break;
            const std::optional<LearnDatabase::StoredMessage> stored = c.stored(digest, ok);
            if (!ok || !stored)
                continue;
            changes.add(stored->tokens, stored->learnedClass, -1);
            ok = c.check(Query(c.dropMessage).bind(1, digest).step());
        }
        ok = ok && changes.write(c) && transaction.commit();
    }
    if (!ok)
        reportFailure(QStringLiteral("UntrainLearner"));
    return ok;
}

bool LearnStore::forgetAll()
{
    if (!m_connection)
        return false;
    LearnDatabase &c = *m_connection;
    c.forgetError();
    bool ok = false;
    {
        Transaction transaction(c);
        ok = transaction.isBegun() && c.exec("DELETE FROM tokens") && c.exec("DELETE FROM messages")
            && c.exec("UPDATE totals SET messages = 0") && transaction.commit();
    }
    if (!ok) {
        reportFailure(QStringLiteral("ForgetLearned"));
        return false;
    }
    // What was forgotten should not linger in free pages or in the log either. Forgetting
    // has happened by now; a full disk only leaves the old pages a while longer.
    (void)c.exec("VACUUM");
    (void)c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

QHash<QByteArray, TokenCounts> LearnStore::counts(const QList<QByteArray> &tokens) const
{
    QHash<QByteArray, TokenCounts> found;
    if (!m_connection)
        return found;
    LearnDatabase &c = *m_connection;
    // One read transaction: one snapshot for all the lookups, taken once.
    const bool isInTransaction = c.run(c.beginRead);
    for (const QByteArray &token : tokens) {
        Query query(c.findToken);
        query.bind(1, token);
        if (query.step() == SQLITE_ROW)
            found.insert(token, TokenCounts {query.number(0), query.number(1)});
    }
    if (isInTransaction)
        (void)c.run(c.commit);
    return found;
}

LearnStore::Snapshot LearnStore::snapshot() const
{
    Snapshot taken;
    if (!m_connection)
        return taken;
    LearnDatabase &c = *m_connection;
    // One read transaction: the counts and the totals of one and the same state.
    const bool isInTransaction = c.run(c.beginRead);
    Query query(c.allTokens);
    while (query.step() == SQLITE_ROW)
        taken.counts.insert(query.blob(0).toByteArray(),
                            TokenCounts {query.number(1), query.number(2)});
    taken.totals = TokenCounts {spamCount(), hamCount()};
    if (isInTransaction)
        (void)c.run(c.commit);
    return taken;
}

int LearnStore::messageCount(LearnedClass learnedClass) const
{
    if (!m_connection)
        return 0;
    Query query(m_connection->readTotal);
    query.bind(1, qint64(classNumber(learnedClass)));
    return query.step() == SQLITE_ROW ? int(query.number(0)) : 0;
}

int LearnStore::spamCount() const
{
    return messageCount(LearnedClass::Spam);
}

int LearnStore::hamCount() const
{
    return messageCount(LearnedClass::Ham);
}

std::optional<LearnedClass> LearnStore::classOf(const QByteArray &digest) const
{
    if (!m_connection)
        return std::nullopt;
    Query query(m_connection->findMessage);
    query.bind(1, digest);
    return query.step() == SQLITE_ROW ? classFromNumber(query.number(0)) : std::nullopt;
}
