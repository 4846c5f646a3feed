#pragma once
// The members of the selected server, as the home window needs them: loaded into the home state
// whenever the server opens (and again when the state asks for a reload), with the user's own
// mention patterns; and the hat the user wears there (offgrid), picked among those its roles grant.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "core/api/community_target.h"

class HomeController;
class QWidget;
class SessionContext;

class HomeMembers : public QObject
{
    Q_OBJECT
public:
    // `username` names the user for the mention patterns; `onLoaded` runs after each list arrived.
    HomeMembers(QPointer<SessionContext> session, HomeController &controller, QString userId,
                std::function<QString()> username, std::function<void()> onLoaded, QWidget &window);

    // Loads the list when the state wants another one.
    void sync();
    QCoro::Task<> pickHat();

private:
    QCoro::Task<> load(CommunityTarget server);

    QPointer<SessionContext> m_session;
    HomeController &m_controller;
    QString m_userId;
    std::function<QString()> m_username;
    std::function<void()> m_onLoaded;
    QWidget &m_window;
    QString m_loadedKey;
};
