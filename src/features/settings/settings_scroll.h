#pragma once
// A settings tab's page in a frameless scroll area that keeps it at the area's width.
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace user_settings {
inline QScrollArea *scrollingPage(QWidget *page)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

// Fills `tab` edge to edge with `page`, scrolling.
inline void fillWithScrollingPage(QWidget *tab, QWidget *page)
{
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollingPage(page));
}
} // namespace user_settings
