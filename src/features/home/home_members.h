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
    // `username` names the user for the mention patterns. A list that arrived reaches the views
    // through the home state (the member pane takes it in place).
    HomeMembers(QPointer<SessionContext> session, HomeController &controller, QString userId,
                std::function<QString()> username, QWidget &window);

    // Loads the list when the state wants another one.
    void sync();
    QCoro::Task<> pickHat();

private:
    QCoro::Task<> load(CommunityTarget server);

    QPointer<SessionContext> m_session;
    HomeController &m_controller;
    QString m_userId;
    std::function<QString()> m_username;
    QWidget &m_window;
    QString m_loadedKey;
};
