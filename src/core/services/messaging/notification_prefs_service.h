#pragma once
// The user's push-notification preferences, kept as account settings on the central service;
// every preference is on unless the service holds the text "false" for it.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/base/json.h"

class ApiClients;
class AppModeState;

class NotificationPrefsService
{
public:
    static const QStringList &keys(); // "push_all", "push_direct_messages", ...

    // All of one session but the application's parts; `owner` is the session, whose end stops
    // what still runs.
    NotificationPrefsService(ApiClients &api, const AppModeState &mode, QObject &owner)
        : m_api(api), m_mode(mode), m_owner(owner)
    {}

    // Fills the cache from the central service; false when it could not be read (the cache
    // stays as it was). True in offgrid mode, where there is nothing to read.
    QCoro::Task<bool> load();
    // Reads one "/settings" reply into the cache (replacing it).
    void applySettings(const Json &reply);
    bool isEnabled(const QString &key) const { return m_cache.value(key, true); }
    // True when the central service took the change; on failure the old value comes back.
    QCoro::Task<bool> setEnabled(QString key, bool enabled);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
    QObject &m_owner;
    QHash<QString, bool> m_cache;
};
