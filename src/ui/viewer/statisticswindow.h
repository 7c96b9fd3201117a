#pragma once

#include <QDialog>

class Clock;
class History;
class HistoryStats;
class QChartView;
class QPushButton;
class QStackedBarSeries;
class QTreeWidget;
struct Services;

// A picture of the last 30 days of the history: a stacked bar per check day of the messages
// kept, deleted (one colour per reason), deletion pending and awaiting review, and below it
// the totals of each reason over those days. Non-modal; it shows the history as it was at
// the last refresh().
class StatisticsWindow : public QDialog
{
    Q_OBJECT

public:
    // The rows of lstTotals are the reasons in the order of allReasons, then the total row.
    enum Column {
        ReasonColumn,
        KeptColumn,
        DeletedColumn,
        PendingColumn,
        AwaitingColumn,
        TotalColumn
    };

    StatisticsWindow(const Services &services, const History &history, const Clock &clock,
                     QWidget *parent = nullptr);

    // Counts the history again up to today and shows it with the captions and the direction
    // of the active language.
    void refresh();

    // The bar sets, bottom to top: kept, deleted by each reason that deleted anything in
    // these days, deletion pending and awaiting review when there are any.
    QStackedBarSeries *series() const { return m_series; }

    QChartView *chartView;
    QTreeWidget *lstTotals;
    QPushButton *cmdClose;

private:
    void fillChart(const HistoryStats &stats);
    void fillTotals(const HistoryStats &stats);

    const Services &m_services;
    const History &m_history;
    const Clock &m_clock;
    QStackedBarSeries *m_series = nullptr;
};
