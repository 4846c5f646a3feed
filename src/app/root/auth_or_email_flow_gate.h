#pragma once
// The first screen: where the user lands. Offgrid mode opens the offgrid gate; a pending join
// link opens its join preview; everything else opens the sign-in gate. The choice is made when
// the screen is built; later changes arrive by navigation (mode switch, deep links).
#include <QWidget>

class AppContext;

enum class FirstScreen { offgridGate, joinPreview, authGate };

FirstScreen chooseFirstScreen(bool offgrid, bool pendingJoin);

class AuthOrEmailFlowGate : public QWidget
{
    Q_OBJECT

public:
    explicit AuthOrEmailFlowGate(AppContext &app, QWidget *parent = nullptr);

    FirstScreen choice() const { return m_choice; }
    QWidget *content() const { return m_content; }

private:
    FirstScreen m_choice;
    QWidget *m_content;
};
