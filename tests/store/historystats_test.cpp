#include "store/history.h"
#include "store/historystats.h"
#include "store/verdictkeys.h"
#include "support/historysample.h"
#include "support/servicesbed.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

HistoryRecord checked(const char *checkedAt, MessageStatus status, Reason reason,
                      const char *account = "home")
{
    HistoryRecord r = historyRecord("subject", 1, status);
    r.Reason = keyOf(reason);
    r.CheckedAt = checkedAt;
    r.AccountName = account;
    return r;
}

struct Cell
{
    int day;
    MessageStatus status;
    Reason reason;
    int count;
};

} // namespace

TEST(HistoryStats, CountsEachRecordOnItsCheckDayWithinTheThirtyDays)
{
    using S = MessageStatus;
    using R = Reason;
    const struct
    {
        const char *name;
        QDate today;
        QList<HistoryRecord> records;
        QList<Cell> expected; // every other cell is 0
    } cases[] = {
        {"the first day and the last moment of today count",
         QDate(2026, 3, 14),
         {checked("2026-02-13 00:00:00", S::Kept, R::NoRule),
          checked("2026-03-14 23:59:59", S::Deleted, R::SpamWords)},
         {{0, S::Kept, R::NoRule, 1}, {29, S::Deleted, R::SpamWords, 1}}},
        {"the day before the period and the day after today do not",
         QDate(2026, 3, 14),
         {checked("2026-02-12 23:59:59", S::Kept, R::NoRule),
          checked("2026-03-15 00:00:00", S::Kept, R::NoRule)},
         {}},
        {"each status and reason counts apart, the same one adds up",
         QDate(2026, 3, 14),
         {checked("2026-03-10 08:00:00", S::Deleted, R::SpamWords),
          checked("2026-03-10 19:30:00", S::Deleted, R::SpamWords),
          checked("2026-03-10 19:30:01", S::Deleted, R::BlockedSender),
          checked("2026-03-10 19:30:02", S::AwaitingReview, R::TooOld),
          checked("2026-03-10 19:30:03", S::DeletionPending, R::Repeated),
          checked("2026-03-11 07:00:00", S::Kept, R::FriendSender)},
         {{25, S::Deleted, R::SpamWords, 2},
          {25, S::Deleted, R::BlockedSender, 1},
          {25, S::AwaitingReview, R::TooOld, 1},
          {25, S::DeletionPending, R::Repeated, 1},
          {26, S::Kept, R::FriendSender, 1}}},
        {"records deleted from the history do not count",
         QDate(2026, 3, 14),
         {checked("2026-03-14 09:00:00", S::Deleted, R::SpamWords, HistoryRecord::deletedMark),
          checked("2026-03-14 09:00:00", S::Kept, R::NoRule, "-10")},
         {{29, S::Kept, R::NoRule, 1}}},
        {"a check time whose day cannot be read does not count; a bare day does",
         QDate(2026, 3, 14),
         {checked("", S::Kept, R::NoRule), checked("2026-3-14 09:00:00", S::Kept, R::NoRule),
          checked("14.03.2026 09:00:00", S::Kept, R::NoRule),
          checked("2026-02-30 09:00:00", S::Kept, R::NoRule),
          checked("2026-03-14T09:00:00", S::Kept, R::NoRule),
          checked("2026-03-1a 09:00:00", S::Kept, R::NoRule),
          checked("2026-03-14", S::Kept, R::TooLarge)},
         {{29, S::Kept, R::TooLarge, 1}}},
        {"a period across a year end",
         QDate(2025, 1, 20),
         {checked("2024-12-22 00:00:00", S::Kept, R::NoRule),
          checked("2024-12-31 23:59:59", S::Deleted, R::BlockedAttachment)},
         {{0, S::Kept, R::NoRule, 1}, {9, S::Deleted, R::BlockedAttachment, 1}}},
        {"the leap day itself",
         QDate(2024, 3, 1),
         {checked("2024-02-29 12:00:00", S::Kept, R::NoRule)},
         {{28, S::Kept, R::NoRule, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HistoryStats stats(c.today);
        for (const HistoryRecord &r : c.records)
            stats.add(r);
        EXPECT_EQ(stats.day(HistoryStats::dayCount - 1), c.today);
        int expectedTotal = 0;
        for (int day = 0; day < HistoryStats::dayCount; ++day) {
            for (const MessageStatus status : allMessageStatuses) {
                for (const Reason reason : allReasons) {
                    int expected = 0;
                    for (const Cell &cell : c.expected) {
                        if (cell.day == day && cell.status == status && cell.reason == reason)
                            expected = cell.count;
                    }
                    expectedTotal += expected;
                    EXPECT_EQ(stats.count(day, status, reason), expected)
                        << "day " << day << " status " << keyText(status) << " reason "
                        << keyText(reason);
                }
            }
        }
        EXPECT_EQ(stats.total(), expectedTotal);
    }
}

TEST(HistoryStats, RecordsWithAStatusOrReasonItDoesNotKnowDoNotCount)
{
    HistoryStats stats(QDate(2026, 3, 14));
    HistoryRecord unknownStatus
        = checked("2026-03-14 09:00:00", MessageStatus::Kept, Reason::NoRule);
    unknownStatus.Status = "99999";
    HistoryRecord unknownReason = unknownStatus;
    unknownReason.Status = keyOf(MessageStatus::Kept);
    unknownReason.Reason = "";
    stats.add(unknownStatus);
    stats.add(unknownReason);
    EXPECT_EQ(stats.total(), 0);
}

TEST(HistoryStats, SumsByDayByStatusAndByReasonOverTheWholeHistory)
{
    ServicesBed bed;
    History history(bed.dir.path(), bed.services, bed.clock);
    using S = MessageStatus;
    using R = Reason;
    for (const HistoryRecord &r : {
             checked("2026-03-01 10:00:00", S::Deleted, R::SpamWords),
             checked("2026-03-01 11:00:00", S::Deleted, R::BlockedSender),
             checked("2026-03-01 12:00:00", S::AwaitingReview, R::SpamWords),
             checked("2026-03-02 10:00:00", S::Deleted, R::SpamWords),
             checked("2026-03-02 10:00:00", S::Kept, R::NoRule),
             checked("2026-03-02 10:00:00", S::Kept, R::NoRule, HistoryRecord::deletedMark),
             checked("2026-01-02 10:00:00", S::Deleted, R::SpamWords),
         })
        history.append(r);
    const HistoryStats stats = HistoryStats::of(history, QDate(2026, 3, 14));
    const int march1 = 16;
    EXPECT_EQ(stats.day(march1), QDate(2026, 3, 1));
    EXPECT_EQ(stats.count(march1, S::Deleted), 2);
    EXPECT_EQ(stats.count(march1, S::AwaitingReview), 1);
    EXPECT_EQ(stats.count(march1 + 1, S::Deleted), 1);
    EXPECT_EQ(stats.count(march1 + 1, S::Kept), 1);
    EXPECT_EQ(stats.total(S::Deleted, R::SpamWords), 2);
    EXPECT_EQ(stats.total(R::SpamWords), 3);
    EXPECT_EQ(stats.total(R::NoRule), 1);
    EXPECT_EQ(stats.total(R::TooOld), 0);
    EXPECT_EQ(stats.total(S::Deleted), 3);
    EXPECT_EQ(stats.total(), 5);
}
