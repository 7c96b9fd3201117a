// The statistics window's count over a history of 100,000 records, against one plain pass
// that reads the same fields of the same records.
#include "store/historyrecord.h"
#include "store/historystats.h"
#include "store/verdictkeys.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>

#include <cstdio>
#include <functional>
#include <iterator>

namespace {

constexpr int recordCount = 100000;
const QDate today(2026, 3, 14);

double bestOf(int runs, const std::function<qint64()> &work)
{
    double best = 1e30;
    qint64 checksum = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        checksum += work();
        best = qMin(best, double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("  (checksum %lld)\n", static_cast<long long>(checksum));
    return best;
}

// Checks over the last 60 days, so that half fall before the period; mostly kept mail, a
// reason of every kind, one record in fifty deleted from the history.
QList<HistoryRecord> history()
{
    QList<HistoryRecord> records;
    records.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        HistoryRecord r;
        r.Sender = "someone@example.com";
        r.Subject = "A subject of a usual length here";
        r.SendDate = "Sat, 14 Mar 2026 03:00:00 +0000";
        r.Size = "2048";
        const MessageStatus status = i % 3 == 0 ? MessageStatus::Deleted
            : i % 17 == 0                       ? MessageStatus::AwaitingReview
                                                : MessageStatus::Kept;
        r.Status = keyOf(status);
        r.Reason = keyOf(allReasons[i % std::size(allReasons)]);
        const QDate day = today.addDays(-(i * 7 % 60));
        r.CheckedAt
            = day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + QByteArray(" 09:05:07");
        r.AccountName = i % 50 == 0 ? QByteArray(HistoryRecord::deletedMark) : "Home";
        r.MailNumber = i + 1;
        records << r;
    }
    return records;
}

qint64 bytesOf(const QByteArray &text)
{
    qint64 sum = 0;
    for (const char c : text)
        sum += c;
    return sum;
}

} // namespace

int main()
{
    const QList<HistoryRecord> records = history();
    std::printf("%d records over 60 days\n", recordCount);

    // Every byte of the fields the count looks at: the check time, the status, the reason
    // and the account name.
    const double readTime = bestOf(5, [&] {
        qint64 sum = 0;
        for (const HistoryRecord &r : records)
            sum += bytesOf(r.CheckedAt) + bytesOf(r.Status) + bytesOf(r.Reason)
                + bytesOf(r.AccountName);
        return sum;
    });
    const double statsTime = bestOf(5, [&] {
        HistoryStats stats(today);
        for (const HistoryRecord &r : records)
            stats.add(r);
        return qint64(stats.total());
    });

    // The same count the plain way, untimed: the day through QDate's own parsing.
    HistoryStats stats(today);
    for (const HistoryRecord &r : records)
        stats.add(r);
    int expected = 0;
    for (const HistoryRecord &r : records) {
        const QDate day = QDate::fromString(QString::fromLatin1(r.CheckedAt.left(10)),
                                            QStringLiteral("yyyy-MM-dd"));
        expected += r.AccountName != HistoryRecord::deletedMark && day.daysTo(today) >= 0
            && day.daysTo(today) < HistoryStats::dayCount;
    }
    std::printf("reading the fields %.4f s, counting %.4f s; %d records counted, %d expected\n",
                readTime, statsTime, stats.total(), expected);
    std::printf("figure: historystats_over_field_read = %.2f (target <= 5)\n",
                statsTime / readTime);
    return stats.total() == expected ? 0 : 1;
}
