#include "historystats.h"

#include "history.h"

#include <optional>

static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(allMessageStatuses); ++i) {
            if (allMessageStatuses[i] != MessageStatus(i))
                return false;
        }
        return true;
    }(),
    "the counts are indexed by MessageStatus: allMessageStatuses lists them in order");

namespace {

// The Julian day of CheckedAt's "yyyy-MM-dd", read by hand: QDate::fromString with a format
// costs more than the rest of the count together, and the viewer opens this over the whole
// history. Anything but ten such characters, alone or before a blank, is no day.
std::optional<qint64> checkJulianDay(const QByteArray &checkedAt)
{
    if (checkedAt.size() < 10 || (checkedAt.size() > 10 && checkedAt.at(10) != ' ')
        || checkedAt.at(4) != '-' || checkedAt.at(7) != '-')
        return std::nullopt;
    const auto number = [&checkedAt](int from, int length) -> int {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char digit = checkedAt.at(i);
            if (digit < '0' || digit > '9')
                return -1;
            value = value * 10 + (digit - '0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    if (!date.isValid())
        return std::nullopt;
    return date.toJulianDay();
}

} // namespace

HistoryStats::HistoryStats(QDate today)
    : m_firstDay(today.addDays(-(dayCount - 1)))
    , m_firstJulianDay(m_firstDay.toJulianDay())
{
}

HistoryStats HistoryStats::of(const History &history, QDate today)
{
    HistoryStats stats(today);
    for (int i = 1; i <= history.count(); ++i)
        stats.add(history.at(i));
    return stats;
}

void HistoryStats::add(const HistoryRecord &record)
{
    if (record.AccountName == HistoryRecord::deletedMark)
        return;
    const std::optional<qint64> julianDay = checkJulianDay(record.CheckedAt);
    if (!julianDay)
        return;
    const qint64 day = *julianDay - m_firstJulianDay;
    if (day < 0 || day >= dayCount)
        return;
    const std::optional<MessageStatus> status = statusOf(record.Status);
    const std::optional<Reason> reason = reasonOf(record.Reason);
    if (!status || !reason)
        return;
    ++m_counts[slot(int(day), *status, *reason)];
    ++m_total;
}

int HistoryStats::count(int day, MessageStatus status) const
{
    int sum = 0;
    for (const Reason reason : allReasons)
        sum += count(day, status, reason);
    return sum;
}

int HistoryStats::total(MessageStatus status, Reason reason) const
{
    int sum = 0;
    for (int day = 0; day < dayCount; ++day)
        sum += count(day, status, reason);
    return sum;
}

int HistoryStats::total(Reason reason) const
{
    int sum = 0;
    for (const MessageStatus status : allMessageStatuses)
        sum += total(status, reason);
    return sum;
}

int HistoryStats::total(MessageStatus status) const
{
    int sum = 0;
    for (const Reason reason : allReasons)
        sum += total(status, reason);
    return sum;
}
