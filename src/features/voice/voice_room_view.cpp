/*
 * Shows a voice room as one of two faces, a join page or the room with its banner, tiles and
 * controls. State flows one way: setInputs() stores a snapshot and refresh() rewrites every widget
 * from it, so a click only calls the matching action and the look changes when new inputs arrive.
 * The exception is a member's volume, which is written into the held snapshot at once. Moderation
 * runs as a coroutine that can outlive the view and reports only failure.
 */
#include "features/voice/voice_room_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/voice/voice_tile_grid.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace {

constexpr int kControl = 44; // px, a round control
constexpr int kControlGlyph = 22;
constexpr Glyph kVideocamOffGlyph{0xe04c};

QString textOf(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// The button is made without text or colours; present() supplies them on each refresh, so they
// follow the theme and the state.
QToolButton *control(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(kControl, kControl);
    b->setFont(glyph::iconFont(kControlGlyph));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A control's glyph and look: the alert look (red on a red wash) for a closed microphone, a
// deafened ear and the leave button, the raised surface otherwise.
void present(QToolButton *b, Glyph g, bool alert, const QString &tip)
{
    b->setText(QString(QChar(g.code)));
    b->setToolTip(tip);
    // The wash is the alert colour at 0.16 alpha. It is written as HexArgb because the plain
    // name() form drops the alpha.
    QColor wash = AppColors::danger();
    wash.setAlphaF(0.16);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: %3px; }"
                                    "QToolButton:disabled { color: %4; }")
                         .arg(alert ? AppColors::danger().name() : AppColors::onSurface().name(),
                              alert ? wash.name(QColor::HexArgb) : AppColors::inputFill().name(QColor::HexArgb))
                         .arg(kControl / 2)
                         .arg(AppColors::onSurface38().name(QColor::HexArgb)));
}

} // namespace

// Builds both faces once and keeps them; later changes only show, hide or relabel widgets. Actions
// may be left empty, since each click checks its own before calling it. The closing refresh()
// works on default inputs, so that texts and visibility are settled before the first setInputs().
VoiceRoomView::VoiceRoomView(AppContext &app, VoiceRoomActions actions, QWidget *parent)
    : QWidget(parent), m_app(&app), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("voice-room"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    m_headerRow = new QWidget(this);
    m_headerLayout = new QHBoxLayout(m_headerRow);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_title = new KitText(
        QString(), TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
    m_title->setObjectName(QStringLiteral("voice-room-title"));
    m_headerLayout->addWidget(m_title, 1);
    column->addWidget(m_headerRow);

    // Outside the room: its name and the join button.
    m_joinFace = new QWidget(this);
    m_joinFace->setObjectName(QStringLiteral("voice-room-join-face"));
    {
        auto *face = new QVBoxLayout(m_joinFace);
        // One part of the free height goes above and two below, so the title and button sit above
        // the middle.
        face->addStretch(1);
        m_joinTitle = new KitText(QString(), TextStyleSpec{22, 900}, [] { return AppColors::onSurface(); });
        m_joinTitle->setAlignment(Qt::AlignHCenter);
        face->addWidget(m_joinTitle);
        m_join = new QPushButton(m_joinFace);
        m_join->setObjectName(QStringLiteral("voice-room-join"));
        m_join->setCursor(Qt::PointingHandCursor);
        face->addWidget(m_join, 0, Qt::AlignHCenter);
        face->addStretch(2);
        connect(m_join, &QPushButton::clicked, this, [this] {
            if (m_actions.join)
                m_actions.join();
        });
    }
    column->addWidget(m_joinFace, 1);

    // In the room: the banner, the tiles, the controls.
    m_roomFace = new QWidget(this);
    m_roomFace->setObjectName(QStringLiteral("voice-room-face"));
    {
        auto *face = new QVBoxLayout(m_roomFace);
        face->setContentsMargins(0, 0, 0, 0);
        face->setSpacing(12);
        m_bannerRow = new QWidget(m_roomFace);
        m_bannerRow->setObjectName(QStringLiteral("voice-room-banner"));
        auto *banner = new QHBoxLayout(m_bannerRow);
        banner->setContentsMargins(12, 8, 12, 8);
        m_banner = new QLabel(m_bannerRow);
        m_banner->setObjectName(QStringLiteral("voice-room-banner-text"));
        m_banner->setWordWrap(true);
        banner->addWidget(m_banner, 1);
        m_resume = new QPushButton(m_bannerRow);
        m_resume->setObjectName(QStringLiteral("voice-room-resume-audio"));
        banner->addWidget(m_resume);
        connect(m_resume, &QPushButton::clicked, this, [this] {
            if (m_actions.resumeAudio)
                m_actions.resumeAudio();
        });
        face->addWidget(m_bannerRow);

        auto *scroll = new QScrollArea(m_roomFace);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        m_grid = new VoiceTileGrid(app);
        scroll->setWidget(m_grid);
        // The viewport is watched rather than the grid, because a resizable scroll area may let
        // the grid grow taller than what is visible.
        scroll->viewport()->installEventFilter(this);
        m_gridView = scroll->viewport();
        face->addWidget(scroll, 1);
        connect(m_grid, &VoiceTileGrid::tileClicked, this,
                [this](const QString &identity, const QPoint &at) { openMemberMenu(identity, at); });

        auto *controls = new QHBoxLayout;
        controls->setSpacing(12);
        controls->addStretch(1);
        m_mic = control(QStringLiteral("voice-room-mic"), m_roomFace);
        m_deafen = control(QStringLiteral("voice-room-deafen"), m_roomFace);
        m_camera = control(QStringLiteral("voice-room-camera"), m_roomFace);
        m_leave = control(QStringLiteral("voice-room-leave"), m_roomFace);
        for (QToolButton *b : {m_mic, m_deafen, m_camera, m_leave})
            controls->addWidget(b);
        controls->addStretch(1);
        face->addLayout(controls);
        // Takes a pointer to a member of the actions and looks it up at the click, so one lambda
        // serves all four buttons and an empty action does nothing.
        const auto forward = [this](std::function<void()> VoiceRoomActions::*action) {
            return [this, action] {
                if (m_actions.*action)
                    (m_actions.*action)();
            };
        };
        connect(m_mic, &QToolButton::clicked, this, forward(&VoiceRoomActions::toggleMic));
        connect(m_deafen, &QToolButton::clicked, this, forward(&VoiceRoomActions::toggleDeafen));
        connect(m_camera, &QToolButton::clicked, this, forward(&VoiceRoomActions::toggleCamera));
        connect(m_leave, &QToolButton::clicked, this, forward(&VoiceRoomActions::leave));
    }
    column->addWidget(m_roomFace, 1);
    refresh();
}

// Inputs equal to those held are dropped, which spares the style sheets and tiles a rebuild when
// nothing changed.
void VoiceRoomView::setInputs(const voice_room::RoomInputs &inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    refresh();
}

// The widget goes after the title, at the end of the row, and the row becomes its parent and so
// deletes it. It is hidden along with the row when the inputs ask for no header.
void VoiceRoomView::setHeaderWidget(QWidget *widget)
{
    widget->setParent(m_headerRow);
    m_headerLayout->addWidget(widget);
}

bool VoiceRoomView::eventFilter(QObject *watched, QEvent *event)
{
    // Passes the visible height on to the grid and lets the event continue, as the scroll area
    // still needs it for its own layout.
    if (watched == m_gridView && event->type() == QEvent::Resize)
        m_grid->setAvailableHeight(m_gridView->height());
    return QWidget::eventFilter(watched, event);
}

void VoiceRoomView::changeEvent(QEvent *event)
{
    // Texts are looked up only in refresh(), so running it again is enough to translate the whole
    // view.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

// Rewrites everything from the held inputs and keeps no memory of the previous state, so it can be
// called at any time after construction.
void VoiceRoomView::refresh()
{
    const voice_room::RoomInputs &in = m_inputs;
    m_title->setText(in.roomName);
    m_headerRow->setVisible(in.header);
    const bool inRoom = in.inRoom();
    m_joinFace->setVisible(!inRoom);
    m_roomFace->setVisible(inRoom);
    m_joinTitle->setText(in.roomName);
    m_join->setText(textOf(in.serverChannel ? "voice_join" : "dm_call_join"));

    // One banner at a time: the join under way, then a lost link, then sound that cannot play.
    QString banner;
    if (in.connecting) {
        banner = textOf("voice_connecting");
        // The count is added only once an attempt is numbered: attempt 0 shows the plain
        // connecting text, while attempt 2 of 5 adds both figures after the dot.
        if (in.attempt > 0)
            banner += QStringLiteral(" · ") + i18n::trArgs(QStringLiteral("voice_attempt"),
                                                           {{QStringLiteral("n"), QString::number(in.attempt)},
                                                            {QStringLiteral("total"), QString::number(in.attempts)}});
    } else if (in.reconnecting) {
        banner = textOf("voice_reconnecting");
    } else if (in.audioBlocked) {
        banner = textOf("voice_audio_blocked");
    }
    m_banner->setText(banner);
    m_bannerRow->setVisible(!banner.isEmpty());
    m_resume->setText(textOf("voice_resume_audio"));
    // The button follows the same order as the banner, so it appears only beside the blocked sound
    // text and not while a link is being made or restored.
    m_resume->setVisible(!in.connecting && !in.reconnecting && in.audioBlocked);
    QPalette ink = m_banner->palette();
    ink.setColor(QPalette::WindowText,
                 in.reconnecting || in.audioBlocked ? AppColors::danger() : AppColors::onSurface70());
    m_banner->setPalette(ink);

    m_grid->setTiles(in.tiles);

    // With push to talk an idle microphone is normal, so it does not count as closed and gets no
    // alert look.
    const bool micClosed = !in.pushToTalk && !in.micOn;
    const bool mayTalk = in.maySpeak && !in.serverMuted;
    // A member who may not speak sees the closed microphone whatever their own switch says. The
    // tip still names push to talk or the member's own switch, not the ban.
    present(m_mic, micClosed || !mayTalk ? glyphs::micOff : glyphs::mic, micClosed || !mayTalk,
            textOf(in.pushToTalk ? "push_to_talk"
                   : micClosed   ? "unmute"
                                 : "mute"));
    m_mic->setEnabled(mayTalk && in.connected);
    // Deafening by the server looks the same as the member's own, but the tip follows the member's
    // own switch alone.
    present(m_deafen, in.deafened || in.serverDeafened ? glyphs::headsetOff : glyphs::headset,
            in.deafened || in.serverDeafened, textOf(in.deafened ? "unmute_all_sound" : "mute_all_sound"));
    // The member cannot lift a server's deafening here, so the button is disabled for as long as
    // it lasts.
    m_deafen->setEnabled(in.connected && !in.serverDeafened);
    present(m_camera, in.cameraOn ? glyphs::videocam : kVideocamOffGlyph, false,
            textOf(in.cameraOn ? "voice_camera_off" : "voice_camera_on"));
    // Without permission the camera button disappears; with permission but no connection it stays
    // visible and disabled.
    m_camera->setVisible(in.mayUseCamera);
    m_camera->setEnabled(in.connected);
    // Leave is not disabled without a connection, unlike the other three, so a member can get out
    // while the room is still connecting or has lost its link.
    present(m_leave, glyphs::callEnd, true, textOf("disconnect"));
}

// Opens the volume and moderation menu for one member and returns it, or null for an unknown
// identity, the local participant, a bot or a tile without a user id. The returned menu deletes
// itself on closing, so a caller must not hold a plain pointer to it beyond that.
VoiceMemberMenu *VoiceRoomView::openMemberMenu(const QString &identity, const QPoint &globalPos)
{
    const auto tile = std::find_if(m_inputs.tiles.cbegin(), m_inputs.tiles.cend(),
                                   [&identity](const voice_room::Tile &t) { return t.identity == identity; });
    if (tile == m_inputs.tiles.cend() || tile->local || tile->bot || tile->userId.isEmpty())
        return nullptr;
    // A menu still open is closed first, so that there is one at a time.
    if (m_menu)
        m_menu->close();
    auto *menu = new VoiceMemberMenu(m_inputs, *tile, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &VoiceMemberMenu::volumeChanged, this, [this](const QString &userId, int percent) {
        // The held inputs are updated along with the action, so a menu opened again before new
        // inputs arrive is built from the volume just chosen.
        m_inputs.volumes.insert(userId, percent);
        if (m_actions.setVolume)
            m_actions.setVolume(userId, percent);
    });
    connect(menu, &VoiceMemberMenu::moderationRequested, this, &VoiceRoomView::moderate);
    m_menu = menu;
    menu->popup(globalPos);
    return menu;
}

void VoiceRoomView::moderate(const QString &userId, VoiceMemberMenu::Action action, bool on)
{
    // The click handler returns at once and the request goes on by itself; its outcome comes back
    // only as a notice.
    async::detach(this, runModeration(userId, action, on), "voice moderation");
}

// `userId` is taken by value because the coroutine keeps running after its caller's reference may
// be gone.
QCoro::Task<> VoiceRoomView::runModeration(QString userId, VoiceMemberMenu::Action action, bool on)
{
    // Set up before the first suspension, while the view surely exists, so that it can tell
    // afterwards whether the view is still there.
    async::OwnerGuard guard(this);
    // Stays empty when the matching action is not set, and that ends in the failure notice just
    // like a refused request.
    std::optional<QCoro::Task<bool>> request;
    switch (action) {
    case VoiceMemberMenu::Action::serverMute:
        if (m_actions.serverMute)
            request.emplace(m_actions.serverMute(userId, on));
        break;
    case VoiceMemberMenu::Action::serverDeafen:
        if (m_actions.serverDeafen)
            request.emplace(m_actions.serverDeafen(userId, on));
        break;
    case VoiceMemberMenu::Action::disconnect:
        if (m_actions.disconnect)
            request.emplace(m_actions.disconnect(userId));
        break;
    }
    bool taken = false;
    if (request) {
        try {
            // An exception counts as a refusal, so the member gets the same notice for a failed
            // request as for a false answer.
            taken = co_await std::move(*request);
        } catch (const std::exception &) {
            taken = false;
        }
    }
    // The view may have been destroyed during the wait, so no member is touched before this check.
    if (!guard)
        co_return;
    if (!taken)
        showNotice(textOf("action_failed"));
}

// The host's own notice action comes first and the toast is the fallback. When no messenger is
// found for this view, the text is dropped.
void VoiceRoomView::showNotice(const QString &text)
{
    if (m_actions.notice) {
        m_actions.notice(text);
        return;
    }
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{text});
}
