#pragma once
// The desktop's light or dark preference, from the freedesktop settings portal ("color-scheme" in
// "org.freedesktop.appearance") over D-Bus, asked asynchronously and followed through the portal's
// SettingChanged signal. Until the portal answers, and wherever none answers or the desktop states
// no preference, the lightness of the desktop's own palette decides.
#include <QDBusConnection>
#include <QObject>
#include <QPalette>

#include <chrono>

#include "core/base/async.h"
#include "core/theme/theme_state.h"

class QDBusPendingCallWatcher;
class QDBusVariant;

class PortalBrightness : public QObject, public PlatformBrightness
{
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.portal.Desktop";
    static constexpr auto kPath = "/org/freedesktop/portal/desktop";
    static constexpr auto kInterface = "org.freedesktop.portal.Settings";
    static constexpr auto kNamespace = "org.freedesktop.appearance";
    static constexpr auto kKey = "color-scheme";

    // `fallback` is what a desktop without a portal (or without a preference) gets.
    PortalBrightness(QDBusConnection bus, Brightness fallback, QObject *parent = nullptr,
                     std::chrono::milliseconds firstAnswerLimit = std::chrono::milliseconds(400));
    // On the session bus, falling back to the lightness of `desktopPalette`'s window colour.
    explicit PortalBrightness(const QPalette &desktopPalette, QObject *parent = nullptr);

    // Completes when the portal answered, failed, or did not answer within the first-answer limit.
    QCoro::Task<> ready() override;
    bool hasPortalAnswer() const { return m_answered; }

    // 1 prefers dark, 2 prefers light; anything else (0: no preference) gives `fallback`.
    static Brightness fromColorScheme(uint value, Brightness fallback);
    static Brightness fromPalette(const QPalette &palette);

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void onReadFinished(QDBusPendingCallWatcher *call, const QString &method);
    void take(const QVariant &value);

    QDBusConnection m_bus;
    Brightness m_fallback;
    bool m_answered = false;
    async::CompletionSignal m_ready;
};
