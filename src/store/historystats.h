#pragma once

#include "historyrecord.h"
#include "verdictkeys.h"

#include <QDate>

#include <array>
#include <cstddef>
#include <iterator>

class History;

// How many messages the history recorded on each of the last days up to today, by status and
// by the reason given, counted in one pass over the records. A record counts on the day of
// its CheckedAt; a record marked deleted from the history, or one whose day, status or reason
// cannot be read, does not count.
class HistoryStats
{
public:
    static constexpr int dayCount = 30;

    // The days today - (dayCount - 1) .. today, nothing counted yet.
    explicit HistoryStats(QDate today);

    // Every record of the history, in memory as it is now.
    static HistoryStats of(const History &history, QDate today);

    // Counts the record when it was checked within the period.
    void add(const HistoryRecord &record);

    QDate firstDay() const { return m_firstDay; }
    // Day 0 is firstDay(), day dayCount - 1 is today.
    QDate day(int index) const { return m_firstDay.addDays(index); }

    int count(int day, MessageStatus status, Reason reason) const
    {
        return m_counts[slot(day, status, reason)];
    }
    // Whatever the reason.
    int count(int day, MessageStatus status) const;
    // Over the whole period.
    int total(MessageStatus status, Reason reason) const;
    int total(Reason reason) const;
    int total(MessageStatus status) const;
    int total() const { return m_total; }

private:
    static constexpr std::size_t statusCount = std::size(allMessageStatuses);
    static constexpr std::size_t reasonCount = std::size(allReasons);

    static std::size_t slot(int day, MessageStatus status, Reason reason)
    {
        return (std::size_t(day) * statusCount + std::size_t(status)) * reasonCount
            + std::size_t(reason);
    }

    QDate m_firstDay;
    qint64 m_firstJulianDay = 0;
    std::array<int, dayCount * statusCount * reasonCount> m_counts {};
    int m_total = 0;
};
