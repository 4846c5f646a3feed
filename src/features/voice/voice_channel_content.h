#pragma once
// The voice room's member area: a header row (the watch chips of those who share, outside the
// list mode, and the mode button) over the body of the mode on screen, made by
// makeVoiceModeView(). The mode a new area opens with, choosing and requesting a mode and the mode
// on screen go through the account's voice_view::VoiceViewModes.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/screen_share/viewer_sampler.h"
#include "core/voice_view/member_video.h"
#include "core/voice_view/room_inputs.h"
#include "core/voice_view/room_modes.h"
#include "core/voice_view/share_frames.h"
#include "features/voice/voice_mode_views.h"

class AppContext;
class PetInVoice;
class PetStates;
class PetVoicePill;
class QHBoxLayout;
class ScreenShareFullscreenScreen;
class QMenu;
class QToolButton;
class VoiceModeSheet;
namespace media::room {
class DataTopics;
}

class VoiceChannelContent : public QWidget
{
    Q_OBJECT
public:
    // `bubbles`: the room's bubble places, kept by the room screen across the charts it shows.
    // `streams`, `frames`: the voice session's watch and pictures (none: the area keeps its own).
    VoiceChannelContent(AppContext &app, voice_view::VoiceViewModes *modes,
                        std::shared_ptr<voice_view::BubbleMemory> bubbles, QWidget *parent = nullptr,
                        voice_view::StreamWatch *streams = nullptr, voice_view::ShareFrames *frames = nullptr);
    ~VoiceChannelContent() override;

    void setInputs(const voice_view::RoomInputs &inputs, bool narrow, bool touch);
    // Opening a member's menu (the room screen owns it).
    void setMenuOpener(std::function<void(const QString &identity, const QPoint &globalPos)> open);
    // Opening a share large; without one the share opens in the full-screen viewer over the
    // session's root.
    void setStreamOpener(std::function<void(const QString &identity)> open);
    // What the full-screen viewer reads of a share's receiver (none: it shows no badge).
    void setViewerSource(std::function<screen_share::ShareViewerSource(const QString &identity)> source);
    // Watches the share and opens it full screen; the page closes itself.
    ScreenShareFullscreenScreen *openFullscreen(const QString &identity);
    // Whether a member has a menu.
    void setMenuRule(std::function<bool(const QString &identity)> hasMenu);
    // The data topics of the room on screen (none outside it), asked at every change of the
    // inputs: the bubble chart's link stands on them, made again when the room is another.
    void setRoomTopics(std::function<media::room::DataTopics *()> topics);
    void setActivityServices(std::shared_ptr<const VoiceActivityServices> services);
    // The session's pets: while the room's server has its pet in this channel, the kitten sits at
    // the area's bottom end corner (the members keep room for it) and the wave view shows its pill.
    void setPets(PetStates *pets);
    PetInVoice *petInVoice() const { return m_pet; }
    PetVoicePill *petPill() const { return m_petPill; }

Q_SIGNALS:
    // The kitten came into the room or left it.
    void petChanged();

public:
    voice_view::VoiceViewMode mode() const { return m_mode; }
    voice_view::VoiceViewMode shown() const;
    QList<voice_view::VoiceViewMode> modes() const;
    void setMode(voice_view::VoiceViewMode mode);
    QWidget *body() const { return m_body; }
    QToolButton *modeButton() const { return m_modeButton; }
    QWidget *header() const { return m_header; }
    QList<QWidget *> watchChips() const { return m_chips; }
    voice_view::StreamWatch &streams() { return *m_streams; }
    // The shares' pictures, fed by whoever holds their renderers.
    voice_view::ShareFrames &frames() { return *m_frames; }
    // Keeps a watch's volumes and mutes in the app's preferences and reads them once.
    static void keepStreamsIn(AppContext &app, voice_view::StreamWatch &watch);
    // Opens the mode sheet (the touch layout's mode button does).
    VoiceModeSheet *openModeSheet();
    QMenu *openModeMenu();
    // Whether the menu of the view's modes fits the window's height.
    bool modeMenuFits() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildHeader();
    void openStream(const QString &identity);
    void linkChart(bool newBody);
    VoiceModeViewContext context() const;
    void syncPet();
    void placePet();

    QPointer<AppContext> m_app;
    QPointer<voice_view::VoiceViewModes> m_modes;
    voice_view::RoomInputs m_in;
    bool m_narrow = false;
    bool m_touch = false;
    voice_view::VoiceViewMode m_mode = voice_view::VoiceViewMode::bubbles;
    std::optional<voice_view::VoiceViewMode> m_bodyMode;
    voice_view::StreamWatch m_ownStreams;
    voice_view::ShareFrames m_ownFrames;
    voice_view::StreamWatch *m_streams;
    voice_view::ShareFrames *m_frames;
    voice_view::MemberColors m_colours;
    std::shared_ptr<voice_view::BubbleMemory> m_bubbles;
    std::function<void(const QString &, const QPoint &)> m_openMenu;
    std::function<void(const QString &)> m_openStream;
    std::function<screen_share::ShareViewerSource(const QString &)> m_viewerSource;
    std::function<bool(const QString &)> m_hasMenu;
    std::function<media::room::DataTopics *()> m_roomTopics;
    std::shared_ptr<const VoiceActivityServices> m_activity;
    QPointer<QObject> m_linkedRoom; // the room the chart's link stands on
    QWidget *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QList<QWidget *> m_chips;
    QStringList m_chipKey;
    QToolButton *m_modeButton = nullptr;
    QWidget *m_body = nullptr;
    QPointer<QMenu> m_modeMenu;
    QPointer<VoiceModeSheet> m_sheet;
    QPointer<PetStates> m_pets;
    PetInVoice *m_pet = nullptr;       // child
    PetVoicePill *m_petPill = nullptr; // in the header
};
