/*
 * Asks the desktop's settings portal over D-Bus for the colour scheme and reports it as light or
 * dark. The constructor reports a fallback, subscribes to changes and sends an asynchronous read;
 * the reply and later change signals both go through take, which unwraps the number and reports
 * the result. ready() waits for the first answer, but an error, a missing bus or the time limit
 * also ends the wait.
 */
#include "kit/theme/portal_brightness.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace {

constexpr auto kReadOne = "ReadOne";
constexpr auto kReadLegacy = "Read";

// Replies wrap the value in one or two variants (the older Read adds one); unwrap them all.
QVariant unwrap(QVariant value)
{
    // Each pass removes one layer, so a doubly wrapped number takes two passes and the third
    // leaves the loop. The bound stops endless nesting.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
            continue;
        }
        if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument arg = value.value<QDBusArgument>();
            if (arg.currentType() == QDBusArgument::VariantType) {
                value = qdbus_cast<QDBusVariant>(arg).variant();
                continue;
            }
        }
        break;
    }
    return value;
}

} // namespace

PortalBrightness::PortalBrightness(QDBusConnection bus, Brightness fallback, QObject *parent,
                                   std::chrono::milliseconds firstAnswerLimit)
    : QObject(parent), m_bus(std::move(bus)), m_fallback(fallback)
{
    // Reported before any bus work, so the fallback holds until an answer comes, or for good
    // without a bus.
    report(fallback);
    if (!m_bus.isConnected()) {
        m_ready.complete();
        return;
    }
    // Subscribing before the read means a change made while the read is under way is not missed.
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                  QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Ends the wait only; a reply that comes later is still taken.
    QTimer::singleShot(firstAnswerLimit, this, [this] { m_ready.complete(); });
    read(QString::fromLatin1(kReadOne));
}

// The palette is sampled once, so later changes to it do not move the fallback.
PortalBrightness::PortalBrightness(const QPalette &desktopPalette, QObject *parent)
    : PortalBrightness(QDBusConnection::sessionBus(), fromPalette(desktopPalette), parent)
{}

QCoro::Task<> PortalBrightness::ready()
{
    co_await m_ready.wait();
}

Brightness PortalBrightness::fromColorScheme(uint value, Brightness fallback)
{
    if (value == 1)
        return Brightness::dark;
    if (value == 2)
        return Brightness::light;
    return fallback;
}

Brightness PortalBrightness::fromPalette(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // A window of #202020 has lightness 0.125 and counts as dark; exactly 0.5 is dark too.
    return window.lightnessF() > 0.5 ? Brightness::light : Brightness::dark;
}

void PortalBrightness::read(const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface), method);
    message << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *call) { onReadFinished(call, method); });
}

void PortalBrightness::onReadFinished(QDBusPendingCallWatcher *call, const QString &method)
{
    // Deferred, because this runs inside the watcher's own finished signal.
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Portals older than version 2 of the settings interface only have Read.
        if (method == QLatin1String(kReadOne) &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            // m_ready stays open for the second attempt. That one carries the legacy name, so its
            // failure cannot start another retry.
            read(QString::fromLatin1(kReadLegacy));
            return;
        }
        m_ready.complete();
        return;
    }
    // The value is reported before m_ready completes, so waiters resume with the answer in force.
    if (!reply.arguments().isEmpty())
        take(reply.arguments().constFirst());
    m_ready.complete();
}

void PortalBrightness::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The signal covers other settings as well, so both names must match.
    if (ns == QLatin1String(kNamespace) && key == QLatin1String(kKey))
        take(value.variant());
}

void PortalBrightness::take(const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is not a number leaves the last report standing.
    if (!ok)
        return;
    m_answered = true;
    // A number other than 1 or 2 reports the fallback, not the previous value: going from 1 to 0
    // with a light fallback turns dark into light.
    report(fromColorScheme(scheme, m_fallback));
}
