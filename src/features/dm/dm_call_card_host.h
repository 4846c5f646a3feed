#pragma once
// The card of an incoming call over the home window. It shows while the home state names a call
// that still rings for the user, floats centred near the window's top above every pane, and hands
// its answers to the home controller, which opens an accepted call's conversation and joins it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class HomeController;
class QWidget;
class SessionContext;

namespace dm_view {

class IncomingCallCard;

class DmCallCardHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSideInset = 16; // px
    static constexpr int kTopInset = 24;  // px

    // Lives as a child of `window`.
    DmCallCardHost(SessionContext &session, HomeController &controller, QWidget &window);

    IncomingCallCard *card() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void place();
    void dropCard();
    QCoro::Task<> accept(bool video);

    QPointer<SessionContext> m_session;
    QPointer<HomeController> m_controller;
    QWidget &m_window;
    QPointer<IncomingCallCard> m_card;
    QString m_shown; // the call and the texts the card shows
};

} // namespace dm_view
