#pragma once
// The emoji page of the user settings: the user's own emoji and, while a server is open, that
// server's emoji (its policy switches for those who manage it), one at a time under a two-way
// switch.
#include <QWidget>

struct SettingsInputs;
class QStackedWidget;
class SegmentedTabs;
class SessionContext;

class EmojiSettingsPage : public QWidget
{
    Q_OBJECT
public:
    EmojiSettingsPage(SessionContext &session, const SettingsInputs &inputs, QWidget *parent = nullptr);

    // The switch between the user's and the server's emoji; null without an open server.
    SegmentedTabs *tabs() const { return m_tabs; }
    QWidget *shownScreen() const;

private:
    SegmentedTabs *m_tabs = nullptr;
    QStackedWidget *m_stack;
};
