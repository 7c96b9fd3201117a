#pragma once

#include <QLayout>
#include <QWidget>

#include <algorithm>

// A window whose content grew while it is shown (a text that wraps into more lines, a part
// that appears) grows with it, so that nothing is cut; it never shrinks what the user sized.
inline void growToFit(QWidget &window)
{
    if (QLayout *layout = window.layout())
        layout->activate();
    const QSize least = window.minimumSizeHint();
    const int width = std::max(window.width(), least.width());
    const int height
        = window.hasHeightForWidth() ? window.heightForWidth(width) : window.sizeHint().height();
    window.resize(width, std::max({window.height(), height, least.height()}));
}
