#pragma once
// The screen of one voice room: a server's voice channel, or the call of a conversation. Outside
// the room it invites to join over a slowly moving wash (who is in the room now, a warning when
// the user is in it from another session, the join button); connecting, connected or reconnecting
// it shows the header with its status chip (wide windows), the banners that stack (connecting,
// reconnecting, sound blocked, a poor link), the member area and the controls row. It keeps no
// session state: what it shows comes in as voice_view::RoomInputs, what the user does leaves
// through VoiceChannelActions. A member's menu opens as VoiceMemberMenu.
#include <QPointer>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/screen_share/viewer_sampler.h"
#include "core/soundboard/board_rules.h"
#include "core/voice_view/member_video.h"
#include "core/voice_view/room_inputs.h"
#include "core/voice_view/room_modes.h"
#include "features/voice/voice_member_menu.h"

class AppContext;
class KitText;
class PetStates;
class QLabel;
class QPushButton;
class QHBoxLayout;
class VoiceChannelContent;
struct VoiceActivityServices;
class VoiceControlsRow;
class VoiceMemberMenu;
namespace media::room {
class DataTopics;
}

namespace voice_view {
struct BubbleMemory;
class ShareFrames;
class StreamWatch;
} // namespace voice_view


struct VoiceChannelActions
{
    std::function<void()> join;
    std::function<void()> leave;
    std::function<void()> resumeAudio;
    std::function<void()> toggleMic;
    std::function<void()> toggleDeafen;
    std::function<void()> toggleCamera;
    std::function<void()> flipCamera;
    std::function<void()> toggleScreenShare;
    std::function<void()> changeShareSource;
    std::function<void()> changeShareQuality;
    std::function<void(const QString &userId, double volume)> setUserVolume;
    // Whether the user may act on that user; moderation shows only on a true answer.
    std::function<std::optional<bool>(const QString &userId)> canModerateUser;
    // Moderation answers whether the server took it; a refusal shows "action_failed".
    std::function<QCoro::Task<bool>(QString userId, bool muted)> serverMute;
    std::function<QCoro::Task<bool>(QString userId, bool deafened)> serverDeafen;
    std::function<QCoro::Task<bool>(QString userId)> disconnect;
    // The soundboard block of a member on the room's server (throws ApiException when refused),
    // and the server's blocked users.
    std::function<QCoro::Task<>(QString userId, bool blocked)> setSoundboardBlocked;
    std::function<QCoro::Task<std::optional<QSet<QString>>>()> soundboardBlockedUsers;
    // Where the screen's notices go; the window's toasts without one.
    std::function<void(const QString &text)> notice;
    // The data topics of the media room this screen shows, none outside it: the bubble chart's
    // swings go out on and come in from them. Asked again at every change of the inputs.
    std::function<media::room::DataTopics *()> roomTopics;
    // What the in-voice games need of the room's server and the session (none: no games start).
    std::shared_ptr<const VoiceActivityServices> activity;
    // The voice session's watched shares and their pictures (none: the screen keeps its own), and
    // what the full-screen viewer reads of a share's receiver.
    voice_view::StreamWatch *streams = nullptr;
    voice_view::ShareFrames *frames = nullptr;
    std::function<screen_share::ShareViewerSource(const QString &identity)> viewerSource;
    // The soundboard of the room's server while connected: the button's look (none: no button)
    // and opening the board over the button.
    std::function<std::optional<soundboard::ButtonLook>()> soundboardButton;
    std::function<void(QWidget *anchor)> openSoundboard;
    // The session's pets: the room's server's kitten, its pill and its Tricks button (none: no pet).
    QPointer<PetStates> pets;
    // Makes the clip indicator for the controls row (none: no indicator).
    std::function<QWidget *(QWidget *parent)> clipIndicator;
};

class VoiceChannel : public QWidget
{
    Q_OBJECT
public:
    // `modes` (may be null): the voice session's view modes, shared by its screens.
    VoiceChannel(AppContext &app, voice_view::VoiceViewModes *modes, VoiceChannelActions actions,
                 QWidget *parent = nullptr);
    ~VoiceChannel() override;

    void setInputs(const voice_view::RoomInputs &inputs);
    const voice_view::RoomInputs &inputs() const { return m_inputs; }
    // The side chat's button at the end of the header (and over the join face); the view takes it.
    void setChatButton(QWidget *button);

    QWidget *joinFace() const { return m_joinFace; }
    QWidget *roomFace() const { return m_roomFace; }
    QWidget *header() const { return m_header; }
    QLabel *statusChip() const { return m_chip; }
    QWidget *connectingBanner() const { return m_banners[0]; }
    QWidget *reconnectingBanner() const { return m_banners[1]; }
    QWidget *audioBlockedBanner() const { return m_banners[2]; }
    QWidget *poorConnectionBanner() const { return m_banners[3]; }
    QLabel *presenceLine() const { return m_presence; }
    QWidget *alreadyHereWarning() const { return m_warning; }
    QPushButton *joinButton() const { return m_join; }
    VoiceControlsRow *controls() const { return m_controls; }
    VoiceChannelContent *content() const { return m_content; }
    bool washRunning() const { return m_wash.state() == QAbstractAnimation::Running; }
    bool narrow() const;
    VoiceMemberMenu *memberMenu() const { return m_menu; }
    // Opens the menu of `identity` (a click on their row, tile, bubble or wave does); none when
    // the member has no menu.
    VoiceMemberMenu *openMemberMenu(const QString &identity, const QPoint &globalPos = {});

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void syncPetTricks();
    void syncWash();
    voice_view::RoomModeration moderation() const;
    std::optional<voice_view::MemberMenuRequest> menuRequest(const QString &identity) const;
    QCoro::Task<> runModeration(QCoro::Task<bool> request);
    void showNotice(const QString &text);

    QPointer<AppContext> m_app;
    QPointer<voice_view::VoiceViewModes> m_modes;
    VoiceChannelActions m_actions;
    voice_view::RoomInputs m_inputs;
    // Where the room's bubbles are, kept while the room is on screen (across mode switches).
    std::shared_ptr<voice_view::BubbleMemory> m_bubbles;
    QVariantAnimation m_wash;
    bool m_hidden = false;
    QWidget *m_chatButton = nullptr;
    QWidget *m_joinFace = nullptr;
    KitText *m_joinTitle = nullptr;
    QLabel *m_presence = nullptr;
    QWidget *m_warning = nullptr;
    QPushButton *m_join = nullptr;
    QWidget *m_roomFace = nullptr;
    QWidget *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    KitText *m_title = nullptr;
    QLabel *m_chip = nullptr;
    std::array<QWidget *, 4> m_banners{};
    std::array<QLabel *, 4> m_bannerTexts{};
    VoiceChannelContent *m_content = nullptr;
    VoiceControlsRow *m_controls = nullptr;
    QPointer<VoiceMemberMenu> m_menu;
};
