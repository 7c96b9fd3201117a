#include "store/verdictkeys.h"
#include "support/coretestbed.h"
#include "ui/viewer/frmstat.h"
#include "ui/viewer/statisticswindow.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStackedBarSeries>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The viewer over a data folder with both shipped packs; the clock says 2026-03-14.
struct StatisticsBed : CoreTestbed
{
    explicit StatisticsBed(const char *languageFile)
    {
        QDir().mkpath(dir.file("data/Lang"));
        for (const char *name : {"English.ini", "Arabic.ini", "English.bmp", "Arabic.bmp"})
            QFile::copy(QStringLiteral(TEST_DATA_DIR "/../../lang/") + name,
                        dir.file(QStringLiteral("data/Lang/") + name));
        core->lang.LanguageFile = languageFile;
        viewer.load();
    }
    void add(const char *checkedAt, MessageStatus status, Reason reason,
             const char *account = "Home")
    {
        core->history.append(HistoryRecord {"ann@example.com", "subject", "", "100", keyOf(status),
                                            keyOf(reason), checkedAt, account,
                                            core->history.nextMailNumber()});
    }
    StatisticsWindow &open()
    {
        viewer.mnuStatistics->trigger();
        return *viewer.statisticsWindow();
    }
    void pick(const QString &entry)
    {
        const int index = viewer.ComboLang->findText(entry);
        ASSERT_GE(index, 0);
        viewer.ComboLang->setCurrentIndex(index);
        emit viewer.ComboLang->activated(index);
    }
    frmStat viewer {*core};
};

// Each bar set's label and its non-zero days, as "day=count".
QMap<QString, QStringList> bars(const StatisticsWindow &window)
{
    QMap<QString, QStringList> shown;
    for (const QBarSet *set : window.series()->barSets()) {
        QStringList days;
        for (int day = 0; day < set->count(); ++day) {
            if (set->at(day) != 0)
                days << QStringLiteral("%1=%2").arg(day).arg(set->at(day));
        }
        shown[set->label()] = days;
    }
    return shown;
}

QStringList rows(const QTreeWidget *table)
{
    QStringList texts;
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->topLevelItem(i)->text(column);
        texts << cells.join(QStringLiteral(" | "));
    }
    return texts;
}

} // namespace

TEST(StatisticsWindow, ShowsEachDayStackedByStatusAndReasonAndTheTotalsPerReason)
{
    StatisticsBed bed("English.ini");
    using S = MessageStatus;
    using R = Reason;
    bed.add("2026-02-12 23:59:59", S::Deleted, R::SpamWords); // the day before the 30
    bed.add("2026-02-13 00:00:00", S::Kept, R::FriendSender);
    bed.add("2026-03-13 08:00:00", S::Deleted, R::BlockedSender);
    bed.add("2026-03-13 08:00:01", S::AwaitingReview, R::TooOld);
    bed.add("2026-03-14 09:00:00", S::Kept, R::NoRule);
    bed.add("2026-03-14 09:00:01", S::Kept, R::NoRule);
    bed.add("2026-03-14 09:00:02", S::Deleted, R::SpamWords);
    bed.add("2026-03-14 09:00:03", S::Deleted, R::SpamWords, HistoryRecord::deletedMark);

    const StatisticsWindow &window = bed.open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Korvane - Statistics");
    EXPECT_EQ(bars(window).keys(),
              QStringList(
                  {"Awaiting review", "Deleted: Blocked sender", "Deleted: Spam words", "Exist"}));
    const QMap<QString, QStringList> expectedBars {
        {"Exist", {"0=1", "29=2"}},
        {"Deleted: Blocked sender", {"28=1"}},
        {"Deleted: Spam words", {"29=1"}},
        {"Awaiting review", {"28=1"}},
    };
    EXPECT_EQ(bars(window), expectedBars);
    // Bottom to top: kept, the deletions by reason, then what waits for the user.
    EXPECT_EQ(window.series()->barSets().first()->label(), "Exist");
    EXPECT_EQ(window.series()->barSets().last()->label(), "Awaiting review");
    const auto *days = qobject_cast<QBarCategoryAxis *>(
        window.chartView->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(days);
    EXPECT_EQ(days->count(), 30);
    EXPECT_EQ(days->at(0), "2026-02-13");
    EXPECT_EQ(days->at(29), "2026-03-14");
    // The dates isolated left to right, so that an Arabic title cannot turn them around.
    EXPECT_EQ(window.chartView->chart()->title(),
              QString::fromUtf8("Messages per check day, \u20662026-02-13\u2069 to "
                                "\u20662026-03-14\u2069"));

    EXPECT_EQ(rows(window.lstTotals),
              QStringList({
                  "No rule applied | 2 | 0 | 0 | 0 | 2",
                  "Friend | 1 | 0 | 0 | 0 | 1",
                  "Blocked sender | 0 | 1 | 0 | 0 | 1",
                  "Blocked attachment type | 0 | 0 | 0 | 0 | 0",
                  "Spam words | 0 | 1 | 0 | 0 | 1",
                  "Larger than the size limit | 0 | 0 | 0 | 0 | 0",
                  "Older than the age limit | 0 | 0 | 0 | 1 | 1",
                  "Repeated message | 0 | 0 | 0 | 0 | 0",
                  "Total | 3 | 2 | 0 | 1 | 6",
              }));

    // Opened again, it counts the history as it is now.
    bed.add("2026-03-14 10:00:00", S::DeletionPending, R::Repeated);
    bed.open();
    EXPECT_EQ(bars(window).value("Deletion pending"), QStringList {"29=1"});
    EXPECT_EQ(rows(window.lstTotals).last(), "Total | 3 | 2 | 1 | 1 | 7");

    // Left open, it takes in what a check has just recorded.
    bed.add("2026-03-14 11:00:00", S::Kept, R::NoRule);
    emit bed.core->checkCycle.checkFinished();
    EXPECT_EQ(bars(window).value("Exist"), QStringList({"0=1", "29=3"}));
    EXPECT_EQ(rows(window.lstTotals).last(), "Total | 4 | 2 | 1 | 1 | 8");
}

TEST(StatisticsWindow, FollowsALanguagePickedInTheViewerWithDaysLeftToRight)
{
    StatisticsBed bed("English.ini");
    bed.add("2026-03-14 09:00:02", MessageStatus::Deleted, Reason::SpamWords);
    const StatisticsWindow &window = bed.open();
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);

    bed.pick("Arabic");
    EXPECT_EQ(bed.viewer.mnuStatistics->text(), QString::fromUtf8("إ&حصاءات"));
    EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window.chartView->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Korvane - الإحصاءات"));
    EXPECT_TRUE(bars(window).contains(QString::fromUtf8("محذوفة: كلمات مزعجة")));
    EXPECT_EQ(window.lstTotals->headerItem()->text(StatisticsWindow::ReasonColumn),
              QString::fromUtf8("السبب"));
    EXPECT_EQ(rows(window.lstTotals).last(), QString::fromUtf8("المجموع | 0 | 1 | 0 | 0 | 1"));

    bed.pick("English");
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(window.windowTitle(), "Korvane - Statistics");
}
