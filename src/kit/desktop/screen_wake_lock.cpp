#include "kit/desktop/screen_wake_lock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

} // namespace

ScreenWakeLock::ScreenWakeLock(QString reason, QObject *parent) : QObject(parent), m_reason(std::move(reason)) {}

ScreenWakeLock::~ScreenWakeLock()
{
    m_wanted = false;
    release();
}

void ScreenWakeLock::setHeld(bool held)
{
    if (held == m_wanted)
        return;
    m_wanted = held;
    if (held)
        inhibit();
    else
        release();
}

void ScreenWakeLock::inhibit()
{
    if (m_cookie || m_asking)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = call(QStringLiteral("Inhibit"));
    message << QCoreApplication::applicationName() << m_reason;
    m_asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return;
        m_cookie = reply.value();
        if (!m_wanted)
            release(); // let go while the answer was on its way
    });
}

void ScreenWakeLock::release()
{
    const std::optional<uint> cookie = std::exchange(m_cookie, std::nullopt);
    if (!cookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = call(QStringLiteral("UnInhibit"));
    message << *cookie;
    bus.asyncCall(message);
}
