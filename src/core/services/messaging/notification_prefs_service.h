#pragma once
// The user's push-notification preferences, kept as account settings on the central service;
// every preference is on unless the service holds the text "false" for it.
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/base/json.h"

class SessionContext;

class NotificationPrefsService
{
public:
    static const QStringList &keys(); // "push_all", "push_direct_messages", ...

    explicit NotificationPrefsService(SessionContext &session) : m_session(session) {}

    QCoro::Task<> load();
    // Reads one "/settings" reply into the cache (replacing it).
    void applySettings(const Json &reply);
    bool isEnabled(const QString &key) const { return m_cache.value(key, true); }
    // True when the central service took the change; on failure the old value comes back.
    QCoro::Task<bool> setEnabled(QString key, bool enabled);

private:
    SessionContext &m_session;
    QHash<QString, bool> m_cache;
};
