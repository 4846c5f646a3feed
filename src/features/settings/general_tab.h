#pragma once
// The "Desktop app" tab: the game library (which games are detected, sharing the activity).
#include <QWidget>

class SessionContext;

class GeneralTab : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralTab(SessionContext &session, QWidget *parent = nullptr);
    QWidget *gameLibrary() const { return m_games; }

private:
    QWidget *m_games;
};
