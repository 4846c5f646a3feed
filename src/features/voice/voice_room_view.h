#pragma once
// The voice room pane of a voice channel, and the room inside the call panel of a conversation.
// Outside the room it shows the room's name and a join button; connecting, connected or
// reconnecting it shows the banners (connecting with "attempt n of 3", reconnecting, sound
// blocked with its resume button), a grid of the people in the room (VoiceTileGrid) and the
// controls: microphone, deafen, camera, leave. A click on somebody's tile opens their menu
// (VoiceMemberMenu). What it shows comes in as voice_room::RoomInputs; what the user does goes out
// through VoiceRoomActions. It takes the app context it was given for its timers and pictures.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/home/voice_room_feed.h"
#include "features/voice/voice_member_menu.h"

class AppContext;
class KitText;
class QLabel;
class QPushButton;
class QHBoxLayout;
class QToolButton;
class VoiceTileGrid;

struct VoiceRoomActions
{
    std::function<void()> join;
    std::function<void()> leave;
    std::function<void()> toggleMic;
    std::function<void()> toggleDeafen;
    std::function<void()> toggleCamera;
    std::function<void()> resumeAudio;
    std::function<void(const QString &userId, int percent)> setVolume;
    // Moderation answers whether the server took it; a refusal shows "action_failed".
    std::function<QCoro::Task<bool>(QString userId, bool muted)> serverMute;
    std::function<QCoro::Task<bool>(QString userId, bool deafened)> serverDeafen;
    std::function<QCoro::Task<bool>(QString userId)> disconnect;
    // Where the view's notices go; the window's toasts without one.
    std::function<void(const QString &text)> notice;
};

class VoiceRoomView : public QWidget
{
    Q_OBJECT
public:
    VoiceRoomView(AppContext &app, VoiceRoomActions actions, QWidget *parent = nullptr);

    void setInputs(const voice_room::RoomInputs &inputs);
    const voice_room::RoomInputs &inputs() const { return m_inputs; }
    // A widget at the end of the header (the channel's chat button); the view takes it.
    void setHeaderWidget(QWidget *widget);

    QWidget *joinFace() const { return m_joinFace; }
    QWidget *roomFace() const { return m_roomFace; }
    QLabel *statusBanner() const { return m_banner; }
    QPushButton *resumeButton() const { return m_resume; }
    QPushButton *joinButton() const { return m_join; }
    QToolButton *micButton() const { return m_mic; }
    QToolButton *deafenButton() const { return m_deafen; }
    QToolButton *cameraButton() const { return m_camera; }
    QToolButton *leaveButton() const { return m_leave; }
    VoiceTileGrid *grid() const { return m_grid; }
    // The member menu open now, if any.
    VoiceMemberMenu *memberMenu() const { return m_menu; }
    // Opens the menu of the person with `identity` at `globalPos` (a click on their tile does);
    // none for oneself, a bot or an unknown identity.
    VoiceMemberMenu *openMemberMenu(const QString &identity, const QPoint &globalPos);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void moderate(const QString &userId, VoiceMemberMenu::Action action, bool on);
    QCoro::Task<> runModeration(QString userId, VoiceMemberMenu::Action action, bool on);
    void showNotice(const QString &text);

    QPointer<AppContext> m_app;
    VoiceRoomActions m_actions;
    voice_room::RoomInputs m_inputs;
    QWidget *m_headerRow = nullptr;
    QHBoxLayout *m_headerLayout = nullptr;
    KitText *m_title = nullptr;
    QWidget *m_joinFace = nullptr;
    KitText *m_joinTitle = nullptr;
    QPushButton *m_join = nullptr;
    QWidget *m_roomFace = nullptr;
    QWidget *m_bannerRow = nullptr;
    QLabel *m_banner = nullptr;
    QPushButton *m_resume = nullptr;
    VoiceTileGrid *m_grid = nullptr;
    QWidget *m_gridView = nullptr;
    QToolButton *m_mic = nullptr;
    QToolButton *m_deafen = nullptr;
    QToolButton *m_camera = nullptr;
    QToolButton *m_leave = nullptr;
    QPointer<VoiceMemberMenu> m_menu;
};
