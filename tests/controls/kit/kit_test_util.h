#pragma once
// Small helpers for the kit's widget tests: the app's style installed, pointer hover as the
// window system would report it, and a shown top-level to put controls in.
#include <QApplication>
#include <QEnterEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "screens.h"

namespace kittest {

inline void installStyle()
{
    testsupport::screensHost();
    testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
}

inline void hover(QWidget *w)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent enter(local, w->mapTo(w->window(), local), w->mapToGlobal(local));
    QApplication::sendEvent(w, &enter);
}

inline void unhover(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// A window holding `child` in a column, shown offscreen at `size`.
inline std::unique_ptr<QWidget> host(QWidget *child, QSize size = {400, 300})
{
    auto window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    column->addWidget(child);
    column->addStretch(1);
    window->resize(size);
    window->show();
    QApplication::processEvents();
    return window;
}

} // namespace kittest
