/*
 * Shows one conversation's call as header buttons, a join banner, and a call panel or one-line
 * strip. Everything meets in sync(), which reads the call service and the host's voice session
 * afresh and sets the visibility of each piece, so no separate call state is kept here. User
 * actions go the other way, through the host's functions, and come back as a voice state change
 * that runs sync() again. Only that voice state signal is connected here, so a change in the call
 * service shows once the owner calls sync().
 */
#include "features/dm/dm_call_bands.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_service.h"
#include "core/home/voice_room_feed.h"
#include "core/home/voice_session.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/dm/dm_call_views.h"
#include "core/voice_view/room_inputs.h"
#include "features/voice/voice_channel.h"
#include "kit/controls/buttons/glyph_button.h"

namespace dm_view {

namespace {

// Both bands are 12 % opaque, so the view's background shows through the tint.
constexpr double kBannerAlpha = 0.12;

QString trKey(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// A band of a filled colour with a painted fill (the call banner and the in-call strip).
class FilledRow : public QWidget
{
public:
    // The colour is a function called at each paint, so a changed theme colour shows with the next
    // repaint. It must not be empty.
    explicit FilledRow(std::function<QColor()> fill, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill());
    }

private:
    std::function<QColor()> m_fill;
};

} // namespace

// Both bands become children of the view but enter no layout here. The strip has to be in the
// view's layout before a call begins, because sync() finds the panel's place by it.
DmCallBands::DmCallBands(QPointer<SessionContext> session, Conversation conversation, GlyphButton &voice,
                         GlyphButton &video, std::function<void(const QString &)> notice, QWidget &view)
    : QObject(&view), m_session(std::move(session)), m_conversation(std::move(conversation)), m_voice(voice),
      m_video(video), m_notice(std::move(notice)), m_view(view)
{
    m_banner = new FilledRow([] { return colors::withAlpha(AppColors::primary(), kBannerAlpha); }, &m_view);
    m_banner->setObjectName(QStringLiteral("dm_call_join_banner"));
    {
        auto *row = new QHBoxLayout(m_banner);
        row->setContentsMargins(16, 10, 16, 10);
        m_bannerText = new QLabel(m_banner);
        QFont f = m_bannerText->font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        m_bannerText->setFont(f);
        auto *join = new GlyphButton(trKey("dm_call_join"), kCallGlyph, 16, ButtonVariant::filled, m_banner);
        join->setObjectName(QStringLiteral("dm_call_join"));
        // Joining takes the same path as placing a voice call; the host gets the conversation and
        // no video.
        connect(join, &QPushButton::clicked, this, [this] { start(false); });
        row->addWidget(m_bannerText, 1);
        row->addWidget(join);
    }
    m_strip = new FilledRow([] { return colors::withAlpha(AppColors::primary(), kBannerAlpha); }, &m_view);
    m_strip->setObjectName(QStringLiteral("dm_call_strip"));
    {
        auto *row = new QHBoxLayout(m_strip);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(new QLabel(trKey("dm_call_ongoing"), m_strip), 1);
    }
}

// The old voice session's signal is cut before the host is replaced, otherwise it would go on
// driving sync(). The first call disconnects an empty connection, which does nothing. The closing
// sync() also covers a host without a voice session: the buttons hide and an open panel goes.
void DmCallBands::setHost(DmCallHost host)
{
    disconnect(m_voiceChanged);
    m_host = std::move(host);
    if (m_host.voice)
        m_voiceChanged =
            connect(&m_host.voice->voiceState(), &voice::VoiceStateRecord::changed, this, &DmCallBands::sync);
    sync();
}

// True only for this conversation's call. A session busy in some other call counts as not being in
// this one, so the join controls can still show.
bool DmCallBands::inCall() const
{
    return m_host.voice && m_host.voice->voiceState().state().isCallOf(m_conversation.id());
}

void DmCallBands::sync()
{
    if (!m_session)
        return;
    dm::DmCallService &calls = m_session->dmCalls();
    const bool canCall = m_host.voice && calls.enabled() && !m_conversation.isSelf();
    const std::optional<dm::DmCall> ongoing = calls.callIn(m_conversation.id());
    const bool in = inCall();
    // The voice button doubles as the join button. With a call going on that the user is not in,
    // it stays with the join tooltip, the video button hides and the banner shows; with no call,
    // both buttons show.
    m_voice.setVisible(canCall && !in);
    m_voice.setToolTip(ongoing ? trKey("dm_call_join") : trKey("dm_call_start"));
    m_video.setVisible(canCall && !in && !ongoing);
    if (!in && m_panel) {
        // Gone from the screen now; deleted once the click that ended the call has returned.
        m_panel->hide();
        // Both pointers are cleared now, not when the deletion happens, so that a sync() in
        // between neither feeds the dying room nor mistakes it for a live one. The room is the
        // panel's child and goes with it.
        m_panel->deleteLater();
        m_panel = nullptr;
        m_room = nullptr;
    }
    if (in) {
        // The panel is built once per call; later passes only resize and refill it, which keeps
        // the room view alive.
        if (!m_panel) {
            VoiceChannelActions actions;
            actions.join = [this] { start(false); };
            actions.leave = [this] { leave(); };
            // Wraps a session method so that the session is looked up at the click and a host
            // without one makes the click do nothing.
            const auto forward = [this](void (VoiceSession::*toggle)()) {
                return [this, toggle] {
                    if (m_host.voice)
                        (m_host.voice->*toggle)();
                };
            };
            actions.toggleMic = forward(&VoiceSession::toggleMic);
            actions.toggleDeafen = forward(&VoiceSession::toggleDeafen);
            actions.toggleCamera = forward(&VoiceSession::toggleCamera);
            actions.resumeAudio = forward(&VoiceSession::resumeAudioPlayback);
            actions.setUserVolume = [this](const QString &userId, double volume) {
                if (m_host.voice)
                    m_host.voice->setUserVolume(userId, volume);
            };
            actions.notice = m_notice;
            // The panel shows only while the session is in this call.
            actions.roomTopics = [this]() -> media::room::DataTopics * {
                return m_host.voice ? m_host.voice->roomTopics() : nullptr;
            };
            // These two pointers are taken without a check because inCall() has just shown that
            // the voice session is there.
            actions.streams = &m_host.voice->streamWatch();
            actions.frames = &m_host.voice->shareFrames();
            actions.viewerSource = [this](const QString &identity) {
                return m_host.voice ? m_host.voice->viewerSource(identity) : screen_share::ShareViewerSource{};
            };
            m_room = new VoiceChannel(m_session->app(), &m_host.voice->viewModes(), std::move(actions));
            m_room->setObjectName(QStringLiteral("dm-call-") + m_conversation.id());
            m_panel = new DmCallPanel(m_room, &m_view);
            // Inserting at the strip's index puts the panel directly above it. The cast relies on
            // the view's layout being a QVBoxLayout.
            static_cast<QVBoxLayout *>(m_view.layout())->insertWidget(m_view.layout()->indexOf(m_strip), m_panel);
        }
        // No height means the window is too low for the panel. It is then hidden, not deleted, and
        // the strip stands in until a later sync() finds room.
        const std::optional<int> h = dm::callPanelHeight(m_view.window()->height(), m_view.height());
        m_panel->setVisible(h.has_value());
        if (h)
            m_panel->setFixedHeight(*h);
        m_strip->setVisible(!h);
        const QString me = m_session->dms().ownUserId().value_or(QString());
        QStringList ringing;
        for (const Participant &p : dm::ringingParticipants(m_conversation, ongoing, me))
            ringing.append(dm::participantCallName(p));
        m_panel->setRinging(ringing);
        syncRoom();
        m_banner->hide();
        return;
    }
    m_strip->hide();
    m_banner->setVisible(canCall && ongoing.has_value());
    if (ongoing) {
        const int count = int(ongoing->inRoomIds().size());
        // The number is of those in the room: none gives the plain text, two gives the text
        // followed by " · 2".
        m_bannerText->setText(count == 0 ? trKey("dm_call_ongoing")
                                         : trKey("dm_call_ongoing") + QStringLiteral(" · ") + QString::number(count));
    }
}

// Rebuilds the room's inputs from the conversation and the voice state, with nothing carried over
// from the last pass. Without a panel there is no room to feed.
void DmCallBands::syncRoom()
{
    if (!m_room || !m_host.voice || !m_session)
        return;
    voice_room::CallRoom room;
    room.conversationId = m_conversation.id();
    room.selfUserId = m_session->dms().ownUserId().value_or(QString());
    for (const Participant &p : m_conversation.participants()) {
        if (p.avatarUrl() && !p.avatarUrl()->isEmpty())
            room.avatars.insert(p.userId(), *p.avatarUrl());
        room.names.insert(p.userId(), dm::participantCallName(p));
    }
    const voice::VoiceSessionState &state = m_host.voice->voiceState().state();
    room.title = state.target ? state.target->title : QString();
    // View modes are tied to a room only while connected; during connecting or after a drop they
    // are set to none.
    m_host.voice->viewModes().setRoom(state.connected && state.target ? std::optional(state.target->joinKey())
                                                                      : std::nullopt);
    m_room->setInputs(voice_view::callRoomInputs(state, room));
}

// Only asks the host. The panel appears later, when the voice state reports this call.
void DmCallBands::start(bool video)
{
    if (m_host.start)
        m_host.start(m_conversation, video);
}

void DmCallBands::leave()
{
    if (m_host.leave)
        m_host.leave();
}

} // namespace dm_view
