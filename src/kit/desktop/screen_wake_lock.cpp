/*
 * Sends Inhibit to the screen saver service when a lock is built and UnInhibit with the returned
 * cookie when it goes. Both calls are asynchronous, so a lock can die before its cookie arrives;
 * the shared State lets release and the reply handler settle which of them sends UnInhibit.
 */
#include "kit/desktop/screen_wake_lock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

void uninhibit(uint cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    message << cookie;
    (void)bus.asyncCall(message);
}

} // namespace

ScreenWakeLock::ScreenWakeLock(QString reason, QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    message << QCoreApplication::applicationName() << reason;
    // The watcher belongs to the application, not to the lock, and its handler holds its own
    // reference to State, so both outlast a destroyed lock.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [state = m_state](QDBusPendingCallWatcher *call) {
                         call->deleteLater();
                         QDBusPendingReply<uint> reply = *call;
                         if (reply.isError())
                             return;
                         // A lock let go before the answer came is let go at once.
                         if (state->released)
                             uninhibit(reply.value());
                         else
                             state->cookie = reply.value();
                     });
}

ScreenWakeLock::~ScreenWakeLock()
{
    release();
}

void ScreenWakeLock::release()
{
    // Marks first, so a second call does nothing. With no cookie yet, the reply handler finds the
    // mark and uninhibits instead.
    if (std::exchange(m_state->released, true))
        return;
    if (m_state->cookie)
        uninhibit(*m_state->cookie);
}
