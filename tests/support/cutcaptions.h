#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

// How a failure names a widget: its object name, else its class, and its text.
inline QString describe(const QWidget &w)
{
    const auto *label = qobject_cast<const QLabel *>(&w);
    const auto *button = qobject_cast<const QAbstractButton *>(&w);
    return QStringLiteral("%1 \"%2\"")
        .arg(w.objectName().isEmpty() ? w.metaObject()->className() : w.objectName(),
             label        ? label->text()
                 : button ? button->text()
                          : QString());
}

// The captions of the window's current view that are cut: a label or button smaller than
// its text needs, or reaching out of a widget that holds it, and tabs the bar cannot show.
inline QStringList cutCaptions(QWidget &window)
{
    QApplication::processEvents();
    QStringList cut;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        const auto *label = qobject_cast<const QLabel *>(w);
        const auto *button = qobject_cast<const QAbstractButton *>(w);
        if (!w->isVisibleTo(&window) || (!label && !button)
            || (label ? label->text() : button->text()).isEmpty())
            continue;
        const QSize needed = w->minimumSizeHint();
        bool whole = w->width() >= needed.width() && w->height() >= needed.height();
        if (label && label->wordWrap())
            whole = w->width() >= needed.width() && w->height() >= w->heightForWidth(w->width());
        for (QWidget *holder = w->parentWidget(); whole && holder;
             holder = holder->parentWidget()) {
            whole = holder->rect().contains(QRect(w->mapTo(holder, QPoint(0, 0)), w->size()));
            if (holder == &window)
                break;
        }
        if (!whole)
            cut << describe(*w);
    }
    for (QHeaderView *header : window.findChildren<QHeaderView *>()) {
        for (int i = 0; header->isVisibleTo(&window) && i < header->count(); ++i) {
            if (header->sectionSize(i) < header->sectionSizeHint(i))
                cut << QStringLiteral("column \"%1\"")
                           .arg(header->model()->headerData(i, Qt::Horizontal).toString());
        }
    }
    for (QTabBar *bar : window.findChildren<QTabBar *>()) {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->rect().contains(bar->tabRect(i)))
                cut << QStringLiteral("tab \"%1\"").arg(bar->tabText(i));
        }
    }
    return cut;
}
