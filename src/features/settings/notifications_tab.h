#pragma once
// The notifications tab: which push notifications the account gets (the first switch silences
// them all and locks the others, which keep their values), whether calls ring, how loud the app's
// sounds play on this device, and the call sounds. The account's switches are read from the
// central service; while they could not be read they stay locked, with an error and a retry.
// Every control keeps its value through the tab's save helper.
#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/settings/notification_values.h"

class CallSoundsSection;
class GlyphButton;
class KitText;
class QPushButton;
class QSlider;
class SessionContext;
class SettingsToggleRow;
namespace user_settings {
class SettingSaves;
} // namespace user_settings

class NotificationsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kVolumeSteps = 20; // of the slider, 5 % each

    explicit NotificationsTab(SessionContext &session, QWidget *parent = nullptr);
    ~NotificationsTab() override;

    bool loading() const { return m_loading; }
    bool loadFailed() const { return !m_loading && !m_values.accountLoaded; }
    SettingsToggleRow *pushRow(const QString &key) const { return m_pushRows.value(key); }
    SettingsToggleRow *callsRow() const { return m_calls; }
    QWidget *failure() const { return m_failure; }
    QPushButton *retryButton() const { return m_retry; }
    QSlider *volumeSlider() const { return m_volume; }
    KitText *volumePercent() const { return m_percent; }
    GlyphButton *volumeIcon() const { return m_speaker; }
    CallSoundsSection *callSounds() const { return m_callSounds; }
    user_settings::SettingSaves &saves() const { return *m_saves; }
    const user_settings::NotificationValues &values() const { return m_values; }

    // The slider was let go (or moved by a key or a click) at `volume`: stored, and a sample plays.
    void commitVolume(double volume);

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> retry();
    user_settings::NotificationSources sources() const;
    void takeValues(user_settings::NotificationValues values);
    void bindSaves();
    void showValues();
    void retranslate();
    void setPush(const QString &key, bool on);
    void showVolume(double volume);
    static QCoro::Task<bool> storePush(QPointer<NotificationsTab> self, QString key, bool on);
    static QCoro::Task<bool> storeCalls(QPointer<NotificationsTab> self, bool on);
    static QCoro::Task<bool> storeVolume(QPointer<NotificationsTab> self, double volume);

    QPointer<SessionContext> m_session;
    std::unique_ptr<user_settings::SettingSaves> m_saves;
    user_settings::NotificationValues m_values;
    bool m_loading = true;
    bool m_retrying = false;
    bool m_showing = false;

    KitText *m_whatTitle;
    QWidget *m_failure;
    KitText *m_failureText;
    QPushButton *m_retry;
    QHash<QString, SettingsToggleRow *> m_pushRows;
    SettingsToggleRow *m_calls = nullptr;
    KitText *m_perServerHint;
    KitText *m_soundsTitle;
    KitText *m_volumeLabel;
    GlyphButton *m_speaker;
    QSlider *m_volume;
    KitText *m_percent;
    KitText *m_volumeHint;
    CallSoundsSection *m_callSounds;
};
