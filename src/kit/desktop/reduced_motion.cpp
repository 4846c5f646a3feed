/*
 * Asks the desktop's settings portal once over D-Bus and keeps the answer for the life of the
 * process. reducedMotion returns at once with what is known so far, false at first. The reply
 * handler set up by askPortal writes the shared MotionAnswer later, so callers see the change only
 * when they call again.
 */
#include "kit/desktop/reduced_motion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace desktop {

namespace {

// Process-wide: the desktop's answer is a fact of the session the process runs in.
struct MotionAnswer
{
    std::optional<bool> forced;
    bool asked = false;
    bool reduced = false;
};

MotionAnswer &motionAnswer()
{
    static MotionAnswer answer;
    return answer;
}

QVariant unwrapMotion(QVariant value)
{
    // The portal's Read can nest the setting in more than one variant. A false wrapped twice takes
    // two rounds to become a plain bool; the bound ends the loop after four.
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

void askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!QCoreApplication::instance() || !bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    message << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QVariant value = unwrapMotion(reply.arguments().constFirst());
        if (value.typeId() == QMetaType::Bool)
            motionAnswer().reduced = !value.toBool();
    });
}

} // namespace

bool reducedMotion()
{
    MotionAnswer &answer = motionAnswer();
    if (answer.forced)
        return *answer.forced;
    if (!answer.asked) {
        // Set before asking, and kept when askPortal returns early for want of an application or a
        // bus, so the request is tried only once.
        answer.asked = true;
        askPortal();
    }
    return answer.reduced;
}

void setReducedMotionForTesting(std::optional<bool> reduced)
{
    motionAnswer().forced = reduced;
}

} // namespace desktop
