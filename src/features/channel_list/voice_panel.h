#pragma once
// The own voice panel at the foot of the channel list while the user is in a voice channel: the
// channel's name in the connected green, the microphone and deafen buttons, a camera mark and the
// disconnect button. A session without media (presence only) has no microphone to switch: its
// buttons are off and a mark says so. In push-to-talk mode a dot on the microphone says whether the
// key is held (green) or not (red); a push-to-talk mute shows none.
#include <QWidget>

#include <functional>

#include "core/voice_view/room_controls.h"

class QLabel;
class QToolButton;

struct VoicePanelState
{
    QString channelName;
    bool hasMedia = false; // a session with audio; presence alone otherwise
    bool micEnabled = false;
    bool deafened = false;
    bool pushToTalk = false;
    bool pttMuted = false;  // push-to-talk muted with the button: the key opens nothing
    bool pttActive = false; // the push-to-talk key is held
    bool cameraEnabled = false;
    friend bool operator==(const VoicePanelState &, const VoicePanelState &) = default;
};

class VoicePanel : public QWidget
{
    Q_OBJECT
public:
    explicit VoicePanel(QWidget *parent = nullptr);

    void setState(const VoicePanelState &state);
    const VoicePanelState &state() const { return m_state; }
    // The microphone button shows the crossed microphone: muted, or push-to-talk muted.
    bool showsMicOff() const;
    // The push-to-talk dot on the microphone button, as the voice room's controls draw it.
    voice_view::PttDot pttDot() const;
    void setOnToggleMic(std::function<void()> fn) { m_onToggleMic = std::move(fn); }
    void setOnToggleDeafen(std::function<void()> fn) { m_onToggleDeafen = std::move(fn); }
    void setOnLeave(std::function<void()> fn) { m_onLeave = std::move(fn); }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void placeDot();

    VoicePanelState m_state;
    QLabel *m_name = nullptr;
    QLabel *m_presenceOnly = nullptr;
    QLabel *m_camera = nullptr;
    QToolButton *m_mic = nullptr;
    QWidget *m_pttDot = nullptr;
    QToolButton *m_deafen = nullptr;
    QToolButton *m_leave = nullptr;
    std::function<void()> m_onToggleMic;
    std::function<void()> m_onToggleDeafen;
    std::function<void()> m_onLeave;
};
