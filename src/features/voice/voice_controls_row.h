#pragma once
// The voice room's row of round controls: microphone (with the push-to-talk dot), deafen, the
// video buttons the window's width and the user's rights allow (camera, share with its options,
// or one combined button on a narrow window), and leave. The row keeps no state: setState() paints
// the session's flags, and every press calls one action.
#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "core/soundboard/board_rules.h"
#include "core/voice_view/room_controls.h"
#include "kit/controls/buttons/glyph.h"

class QHBoxLayout;
class QMenu;

// One round control, filled by its state.
class VoiceRoundButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSize = 48;

    explicit VoiceRoundButton(const QString &name, QWidget *parent = nullptr);
    void setLook(const voice_view::ControlLook &look);
    // A wide button with a label (leave on a wide window) or round.
    void setLabel(const QString &label);
    void setFillColour(const QColor &fill, const QColor &ink);
    void setIcons(const QList<Glyph> &icons, bool arrow);
    void setDot(const voice_view::PttDot &dot);
    const voice_view::ControlLook &look() const { return m_look; }
    const voice_view::PttDot &dot() const { return m_dot; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    voice_view::ControlLook m_look;
    voice_view::PttDot m_dot;
    QString m_label;
    QList<Glyph> m_icons;
    bool m_arrow = false;
    std::optional<QColor> m_fill;
    std::optional<QColor> m_ink;
};

struct VoiceControlsActions
{
    std::function<void()> toggleMic;
    std::function<void()> toggleDeafen;
    std::function<void()> toggleCamera;
    std::function<void()> flipCamera;
    std::function<void()> toggleScreenShare;
    std::function<void()> changeShareSource; // none where sources cannot change
    std::function<void()> changeShareQuality;
    std::function<void()> leave;
    // Opens the soundboard's board over its button.
    std::function<void(QWidget *anchor)> openSoundboard;
};

class VoiceControlsRow : public QWidget
{
    Q_OBJECT
public:
    VoiceControlsRow(VoiceControlsActions actions, QWidget *parent = nullptr);

    void setState(const voice_view::OwnVoice &own, bool narrow, bool canFlip = false);
    // The soundboard button: none hides it; a disabled one stays tappable to show why.
    void setSoundboard(const std::optional<soundboard::ButtonLook> &look);
    // Places `widget` after the leave button (the clip indicator).
    void addTrailing(QWidget *widget);

    VoiceRoundButton *mic() const { return m_mic; }
    VoiceRoundButton *deafen() const { return m_deafen; }
    VoiceRoundButton *camera() const { return m_camera; }
    VoiceRoundButton *flip() const { return m_flip; }
    VoiceRoundButton *share() const { return m_share; }
    VoiceRoundButton *shareOptions() const { return m_shareOptions; }
    VoiceRoundButton *combined() const { return m_combined; }
    VoiceRoundButton *leave() const { return m_leave; }
    VoiceRoundButton *soundboard() const { return m_soundboard; }
    // The pet's Tricks button, laid before leave (the row takes it); none removes the one shown.
    void setPetTricks(QWidget *button);
    QWidget *petTricks() const { return m_petTricks; }
    // The share or video menu open now, if any.
    QMenu *menu() const { return m_menu; }
    QMenu *openShareMenu();
    QMenu *openVideoMenu();

private:
    QMenu *openMenu(const QList<voice_view::ControlMenuEntry> &entries, QWidget *anchor);
    void choose(const QString &value);

    VoiceControlsActions m_actions;
    voice_view::OwnVoice m_own;
    QHBoxLayout *m_row = nullptr;
    VoiceRoundButton *m_mic = nullptr;
    VoiceRoundButton *m_deafen = nullptr;
    VoiceRoundButton *m_camera = nullptr;
    VoiceRoundButton *m_flip = nullptr;
    VoiceRoundButton *m_share = nullptr;
    VoiceRoundButton *m_shareOptions = nullptr;
    VoiceRoundButton *m_combined = nullptr;
    VoiceRoundButton *m_leave = nullptr;
    VoiceRoundButton *m_soundboard = nullptr;
    QPointer<QMenu> m_menu; // the open menu; a child, cleared as it goes
    QPointer<QWidget> m_petTricks;
};
