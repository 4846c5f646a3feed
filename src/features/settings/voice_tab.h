/*
 * Holds the working state of one settings page in a single widget: the current values, the save
 * helper, the session link and pointers to the controls. Loading, rebinding, unbinding and
 * resetting are coroutines, so the event loop can run, and members can change, while one of them
 * is suspended. The static store functions are coroutines too, but they get the tab as a guarded
 * pointer and yield a bool instead of relying on a live object. The accessors expose the controls
 * and state without giving up ownership.
 */
#pragma once
// The voice tab: microphone and speaker, their volumes, the microphone test with its meter and
// self-monitoring, the input profiles, the push-to-talk beeps and mode, the global keys, and the
// reset of the audio settings. Every change is stored at once through the tab's save helper (a
// store that refuses puts the control back and says so) and then handed to a live call through
// the window's voice callbacks.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/settings/voice_callbacks.h"
#include "core/settings/voice_devices.h"
#include "core/settings/voice_values.h"
#include "features/settings/voice_widgets.h"
#include "kit/hotkeys/ptt_hook_native.h"

class GlyphButton;
class KitText;
class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class SessionContext;
class SettingsToggleRow;
class TimerHandle;
struct SettingsInputs;
namespace user_settings {
class LevelTap;
class MicTest;
class SettingSaves;
} // namespace user_settings

class VoiceTab : public QWidget
{
    Q_OBJECT
public:
    VoiceTab(SessionContext &session, const SettingsInputs &inputs, QWidget *parent = nullptr);
    // Must be defined where SettingSaves is a complete type: the unique_ptr member deletes it, and
    // here the class is only forward declared.
    ~VoiceTab() override;

    // True from construction, because m_loading starts that way; controls read before it turns
    // false may still be null.
    bool loading() const { return m_loading; }
    QComboBox *inputDevices() const { return m_input; }
    QComboBox *outputDevices() const { return m_output; }
    QSlider *inputVolume() const { return m_inputVolume; }
    QSlider *outputVolume() const { return m_outputVolume; }
    KitText *inputPercent() const { return m_inputPercent; }
    KitText *outputPercent() const { return m_outputPercent; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *stopTestButton() const { return m_stopTest; }
    GlyphButton *monitorButton() const { return m_monitor; }
    LevelMeter *meter() const { return m_meter; }
    ChoiceTile *profileTile(const QString &profile) const;
    SettingsToggleRow *beepsRow() const { return m_beeps; }
    SettingsToggleRow *pushToTalkRow() const { return m_ptt; }
    SettingsToggleRow *clipConsentRow() const { return m_clip; }
    QWidget *keyRow(hotkeys::HotkeyAction action) const;
    QString keyChip(hotkeys::HotkeyAction action) const;
    QAbstractButton *rebindButton(hotkeys::HotkeyAction action) const;
    QAbstractButton *unbindButton(hotkeys::HotkeyAction action) const;
    QPushButton *resetButton() const { return m_reset; }
    user_settings::MicTest &micTest() const { return *m_micTest; }
    user_settings::SettingSaves &saves() const { return *m_saves; }
    // A reference into the tab, not a snapshot: it shows later changes and must not outlive the
    // widget. Copy it to compare before and after.
    const user_settings::VoiceValues &values() const { return m_values; }

    // The actions behind the controls (the controls call them).
    void chooseInput(const QString &deviceId);
    void chooseOutput(const QString &deviceId);
    void chooseProfile(const QString &profile);
    // The action is passed by value, so it stays valid in the coroutine frame after a suspension.
    // Members read after a co_await may differ from those read before it.
    QCoro::Task<> rebind(hotkeys::HotkeyAction action);
    QCoro::Task<> unbind(hotkeys::HotkeyAction action);
    QCoro::Task<> resetAudioDefaults();

protected:
    void changeEvent(QEvent *event) override;

private:
    // Plain pointers to the widgets of one key row, all null until the row is built. The struct
    // deletes nothing, so copying or dropping it leaves the widgets alone.
    struct KeyRowParts
    {
        QWidget *row = nullptr;
        KitText *label = nullptr;
        QLabel *chip = nullptr;
        QPushButton *rebind = nullptr;
        QPushButton *unbind = nullptr;
    };
    QCoro::Task<> load();
    QWidget *buildContent();
    void bindSaves();
    void showValues();
    void refreshTest();
    void refreshKeys();
    void retranslate();
    void status(const QString &key, bool isError);
    // Returns the optional itself by reference, so assigning through the result changes the stored
    // key in place; an empty optional stands for no key.
    std::optional<qint64> &keyOf(hotkeys::HotkeyAction action);
    void tellKey(hotkeys::HotkeyAction action, std::optional<qint64> keyId);

    // Static with a QPointer because the tab can be destroyed while the coroutine is suspended:
    // self then turns null and has to be tested again after each co_await. The string is taken by
    // value for the same reason, since a reference could dangle once the caller returns.
    static QCoro::Task<bool> storeInput(QPointer<VoiceTab> self, QString deviceId);
    static QCoro::Task<bool> storeOutput(QPointer<VoiceTab> self, QString deviceId);
    static QCoro::Task<bool> storeInputVolume(QPointer<VoiceTab> self, double volume);
    static QCoro::Task<bool> storeOutputVolume(QPointer<VoiceTab> self, double volume);
    static QCoro::Task<bool> storeProfile(QPointer<VoiceTab> self, QString profile);
    static QCoro::Task<bool> storeBeeps(QPointer<VoiceTab> self, bool on);
    static QCoro::Task<bool> storePushToTalk(QPointer<VoiceTab> self, bool on);
    void restartMicTest();

    // Does not keep the session alive; it turns null when the session is destroyed, so test it
    // before use, also after a suspension.
    QPointer<SessionContext> m_session;
    user_settings::VoiceCallbacks m_voice;
    std::shared_ptr<user_settings::VoiceDevices> m_devices;
    std::unique_ptr<user_settings::SettingSaves> m_saves;
    // Has no initializer, unlike most pointers here, so the constructor must set it before
    // micTest() dereferences it. The raw pointer does not delete the object.
    user_settings::MicTest *m_micTest;
    user_settings::VoiceValues m_values;
    bool m_loading = true;
    bool m_showing = false;
    std::shared_ptr<TimerHandle> m_restart; // controls are being filled: their signals are not user changes

    // Also without an initializer: it holds an indeterminate value until the constructor assigns
    // it.
    QStackedWidget *m_stack;
    QComboBox *m_input = nullptr;
    QComboBox *m_output = nullptr;
    KitText *m_inputLabel = nullptr;
    KitText *m_outputLabel = nullptr;
    KitText *m_inputVolumeLabel = nullptr;
    KitText *m_outputVolumeLabel = nullptr;
    KitText *m_profileTitle = nullptr;
    QSlider *m_inputVolume = nullptr;
    QSlider *m_outputVolume = nullptr;
    KitText *m_inputPercent = nullptr;
    KitText *m_outputPercent = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_stopTest = nullptr;
    GlyphButton *m_monitor = nullptr;
    LevelMeter *m_meter = nullptr;
    QList<ChoiceTile *> m_tiles;
    QPushButton *m_reset = nullptr;
    SettingsToggleRow *m_beeps = nullptr;
    SettingsToggleRow *m_ptt = nullptr;
    SettingsToggleRow *m_clip = nullptr;
    // Fixed at three rows, so a further action with its own row needs a larger array as well as a
    // valid index.
    KeyRowParts m_keys[3];
};
