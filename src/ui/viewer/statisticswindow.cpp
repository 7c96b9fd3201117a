#include "statisticswindow.h"

#include "celldirectiondelegate.h"
#include "lang/language.h"
#include "platform/clock.h"
#include "store/historyfilter.h"
#include "store/historystats.h"
#include "store/services.h"
#include "store/verdictkeys.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <utility>

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// Kept in green and waiting in amber, as a traffic light reads; each reason deletes in a
// colour of its own, so that a reason keeps its colour whichever others are shown.
const QColor keptColour(0x5b, 0xa8, 0x5f);
const QColor awaitingColour(0xf0, 0xa3, 0x0a);
const QColor pendingColour(0x9e, 0x9e, 0x9e);
const QColor deletedColours[] = {
    QColor(0x8d, 0x6e, 0x63), // NoRule
    QColor(0x00, 0x83, 0x8f), // FriendSender
    QColor(0xc6, 0x28, 0x28), // BlockedSender
    QColor(0x6a, 0x1b, 0x9a), // BlockedAttachment
    QColor(0xe6, 0x51, 0x00), // SpamWords
    QColor(0x28, 0x35, 0x93), // TooLarge
    QColor(0xad, 0x14, 0x57), // TooOld
    QColor(0x45, 0x5a, 0x64), // Repeated
};
static_assert(std::size(deletedColours) == std::size(allReasons));

QString reasonText(const Services &services, Reason reason)
{
    return services.caption(keyText(reason), englishText(reason));
}

QString statusText(const Services &services, MessageStatus status)
{
    return shownStatus(keyOf(status), services);
}

// A scale of whole numbers from 0 with at most about five steps of 1, 2 or 5 times a power
// of ten, and its top: the counts are messages, never halves.
std::pair<int, int> wholeScale(int highest)
{
    int step = 1;
    for (int power = 1; highest > 5 * step; power *= 10) {
        for (const int factor : {1, 2, 5}) {
            step = factor * power;
            if (highest <= 5 * step)
                break;
        }
    }
    const int top = std::max(1, (highest + step - 1) / step) * step;
    return {top, step};
}

} // namespace

StatisticsWindow::StatisticsWindow(const Services &services, const History &history,
                                   const Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_history(history)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("frmStatistics"));
    auto *chart = new QChart;
    // Beside the bars, one entry a line: a row below would cut the longer reasons short.
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setAnimationOptions(QChart::NoAnimation);
    chartView = new QChartView(chart);
    chartView->setObjectName(QStringLiteral("chartStatistics"));
    chartView->setRenderHint(QPainter::Antialiasing);
    // Days run left to right in every language, like the dates and numbers on them.
    chartView->setLayoutDirection(Qt::LeftToRight);
    const QFontMetrics metrics = fontMetrics();
    chartView->setMinimumHeight(metrics.height() * 22);

    lstTotals = new QTreeWidget;
    lstTotals->setObjectName(QStringLiteral("lstTotals"));
    lstTotals->setRootIsDecorated(false);
    lstTotals->setColumnCount(TotalColumn + 1);
    lstTotals->setSelectionMode(QAbstractItemView::NoSelection);
    lstTotals->setItemDelegate(new CellDirectionDelegate(lstTotals));
    lstTotals->header()->setSectionsMovable(false);
    lstTotals->header()->setStretchLastSection(false);
    lstTotals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    cmdClose = new QPushButton(QStringLiteral("&Close"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chartView, 1);
    auto *totals = new QHBoxLayout;
    totals->addWidget(lstTotals);
    totals->addStretch();
    layout->addLayout(totals);
    layout->addLayout(buttons);
    // Wide enough that each day's column is wider than a line of text: Qt Charts leaves out
    // the label of a first or last column narrower than its label stands.
    resize(metrics.averageCharWidth() * 160, metrics.height() * 46);
    refresh();
}

void StatisticsWindow::refresh()
{
    setLayoutDirection(m_services.lang.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(m_services.caption("280161", "Korvane - Statistics"));
    cmdClose->setText(m_services.caption("280166", "&Close"));
    const HistoryStats stats = HistoryStats::of(m_history, m_clock.now().date());
    fillChart(stats);
    fillTotals(stats);
}

void StatisticsWindow::fillChart(const HistoryStats &stats)
{
    const auto c = [this](const char *key, const char *text) {
        return m_services.caption(key, text);
    };
    QChart *chart = chartView->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    m_series = new QStackedBarSeries;
    m_series->setObjectName(QStringLiteral("seriesDays"));
    const auto addSet
        = [this, &stats](const QString &label, const QColor &colour, auto countOfDay) {
              auto *set = new QBarSet(label);
              set->setColor(colour);
              set->setBorderColor(colour);
              for (int day = 0; day < HistoryStats::dayCount; ++day)
                  *set << countOfDay(day);
              m_series->append(set);
          };
    addSet(statusText(m_services, MessageStatus::Kept), keptColour,
           [&stats](int day) { return stats.count(day, MessageStatus::Kept); });
    const QString deletedBy = c("280163", "Deleted: %1");
    for (const Reason reason : allReasons) {
        if (stats.total(MessageStatus::Deleted, reason) == 0)
            continue;
        addSet(
            deletedBy.arg(reasonText(m_services, reason)), deletedColours[std::size_t(reason)],
            [&stats, reason](int day) { return stats.count(day, MessageStatus::Deleted, reason); });
    }
    if (stats.total(MessageStatus::DeletionPending) > 0)
        addSet(statusText(m_services, MessageStatus::DeletionPending), pendingColour,
               [&stats](int day) { return stats.count(day, MessageStatus::DeletionPending); });
    if (stats.total(MessageStatus::AwaitingReview) > 0)
        addSet(statusText(m_services, MessageStatus::AwaitingReview), awaitingColour,
               [&stats](int day) { return stats.count(day, MessageStatus::AwaitingReview); });
    m_series->setBarWidth(0.7);
    chart->addSeries(m_series);

    QStringList days;
    int highest = 0;
    for (int day = 0; day < HistoryStats::dayCount; ++day) {
        days << stats.day(day).toString(dateFormat);
        int sum = 0;
        for (const MessageStatus status : allMessageStatuses)
            sum += stats.count(day, status);
        highest = std::max(highest, sum);
    }
    auto *dayAxis = new QBarCategoryAxis;
    dayAxis->append(days);
    dayAxis->setLabelsAngle(-90);
    dayAxis->setTruncateLabels(false);
    dayAxis->setGridLineVisible(false);
    chart->addAxis(dayAxis, Qt::AlignBottom);
    m_series->attachAxis(dayAxis);
    auto *countAxis = new QValueAxis;
    const auto [top, step] = wholeScale(highest);
    countAxis->setRange(0, top);
    countAxis->setTickCount(top / step + 1);
    countAxis->setLabelFormat(QStringLiteral("%d"));
    countAxis->setTitleText(c("280165", "Messages"));
    chart->addAxis(countAxis, Qt::AlignLeft);
    m_series->attachAxis(countAxis);
    // Each date isolated left to right: after Arabic words the bidirectional algorithm would
    // otherwise show 2026-02-13 as 13-02-2026.
    const auto isolatedDate = [](const QDate &date) {
        return QChar(0x2066) + date.toString(dateFormat) + QChar(0x2069);
    };
    chart->setTitle(c("280162", "Messages per check day, %1 to %2")
                        .arg(isolatedDate(stats.firstDay()),
                             isolatedDate(stats.day(HistoryStats::dayCount - 1))));
}

void StatisticsWindow::fillTotals(const HistoryStats &stats)
{
    const auto c = [this](const char *key, const char *text) {
        return m_services.caption(key, text);
    };
    lstTotals->clear();
    const QString total = c("280164", "Total");
    lstTotals->setHeaderLabels({c("10130", "Reason"), statusText(m_services, MessageStatus::Kept),
                                statusText(m_services, MessageStatus::Deleted),
                                statusText(m_services, MessageStatus::DeletionPending),
                                statusText(m_services, MessageStatus::AwaitingReview), total});
    const MessageStatus statusOfColumn[]
        = {MessageStatus::Kept, MessageStatus::Deleted, MessageStatus::DeletionPending,
           MessageStatus::AwaitingReview};
    const auto addRow = [this](const QString &label, auto countOf) {
        auto *row = new QTreeWidgetItem(lstTotals);
        row->setText(ReasonColumn, label);
        for (int column = KeptColumn; column <= TotalColumn; ++column) {
            row->setText(column, QString::number(countOf(column)));
            // Numbers line up at their ends, the way figures are read and added.
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        return row;
    };
    for (const Reason reason : allReasons) {
        addRow(reasonText(m_services, reason), [&](int column) {
            return column == TotalColumn ? stats.total(reason)
                                         : stats.total(statusOfColumn[column - KeptColumn], reason);
        });
    }
    QTreeWidgetItem *sums = addRow(total, [&](int column) {
        return column == TotalColumn ? stats.total()
                                     : stats.total(statusOfColumn[column - KeptColumn]);
    });
    QFont bold = sums->font(ReasonColumn);
    bold.setBold(true);
    for (int column = ReasonColumn; column <= TotalColumn; ++column)
        sums->setFont(column, bold);

    for (int column = ReasonColumn; column <= TotalColumn; ++column)
        lstTotals->resizeColumnToContents(column);
    // Every cell in sight without scrolling, and no empty room beside or below them.
    int width = 2 * lstTotals->frameWidth();
    for (int column = ReasonColumn; column <= TotalColumn; ++column)
        width += lstTotals->columnWidth(column);
    const int rows = lstTotals->topLevelItemCount();
    lstTotals->setFixedSize(width,
                            lstTotals->header()->sizeHint().height()
                                + lstTotals->sizeHintForRow(0) * rows
                                + 2 * lstTotals->frameWidth());
}
