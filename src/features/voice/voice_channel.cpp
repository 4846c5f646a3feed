/*
 * Shows a voice channel as one of two faces stacked in a column: an invitation to join over a
 * slowly moving colour wash, or the room with its header, warning strips, content and controls.
 * New inputs, a resize, a show, a chat button and a change of language or palette all lead to
 * refresh(), which writes the stored inputs into the widgets again. What the user does goes the
 * other way, through the callbacks in m_actions. Menu requests are worked out from the same stored
 * inputs, and moderation calls run as coroutines that report a failure as a notice.
 */
#include "features/voice/voice_channel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/member_video.h"
#include "core/voice_view/room_screen.h"
#include "features/pets/pet_in_voice.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_controls_row.h"
#include "features/voice/voice_member_menu.h"
#include "features/voice/voice_room_paint.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/toasts/toast_messenger.h"

using namespace voice_view;

namespace {

// The time of one sweep in one direction; there and back takes twice this, 12 seconds.
constexpr std::chrono::milliseconds kWashPeriod{6000};
const QColor kOrange(0xFFF59E0B);
const QColor kGreen(0xFF10B981);

QString vcText(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// Sets a style sheet only when it changed: a new one restyles the widget's whole subtree.
void restyle(QWidget *w, const QString &sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

// The icon is one character drawn in the icon font, so it takes its colour as text does, from a
// palette or style sheet. A QChar holds one UTF-16 unit, which limits the codes to 0xFFFF.
QLabel *glyphLabel(Glyph g, int size, QWidget *parent)
{
    auto *l = new QLabel(QString(QChar(g.code)), parent);
    l->setFont(glyph::iconFont(size));
    return l;
}

// A full-width strip of one colour with its icon and text.
QWidget *banner(const QString &name, Glyph icon, QLabel *&text, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    // The name doubles as the selector of the style sheet the constructor sets, so the ground
    // colours this strip and not the labels inside it.
    strip->setObjectName(name);
    strip->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    QLabel *glyphBox = glyphLabel(icon, 18, strip);
    glyphBox->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(glyphBox);
    // Handed back through the reference, because refresh() writes the wording again while the
    // strip stays the same.
    text = new QLabel(strip);
    text->setObjectName(name + QStringLiteral("-text"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    row->addWidget(text, 1);
    return strip;
}

} // namespace

// Both faces are built once here and afterwards are shown, hidden and refilled. Some actions are
// looked at during construction (share source, soundboard, clip indicator, viewer source), so
// whether they exist has to be settled before the page is made.
VoiceChannel::VoiceChannel(AppContext &app, VoiceViewModes *modes, VoiceChannelActions actions, QWidget *parent)
    : QWidget(parent), m_app(&app), m_modes(modes), m_actions(std::move(actions)),
      m_bubbles(std::make_shared<voice_view::BubbleMemory>())
{
    setObjectName(QStringLiteral("voice-room"));
    m_wash.setStartValue(0.0);
    m_wash.setEndValue(1.0);
    m_wash.setDuration(int(kWashPeriod.count()));
    m_wash.setEasingCurve(QEasingCurve::InOutSine);
    connect(&m_wash, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Turns the sweep round at its end, 0 to 1 and then 1 to 0, so the colours drift back without
    // a jump. The animation has already stopped when this signal comes, so syncWash() starts it
    // again, or leaves it still if the wash is no longer on show.
    connect(&m_wash, &QVariantAnimation::finished, this, [this] {
        m_wash.setDirection(m_wash.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                              : QAbstractAnimation::Forward);
        syncWash();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Outside the room.
    m_joinFace = new QWidget(this);
    m_joinFace->setObjectName(QStringLiteral("voice-room-join-face"));
    {
        auto *face = new QVBoxLayout(m_joinFace);
        face->setContentsMargins(24, 24, 24, 24);
        face->setSpacing(12);
        face->addStretch(1);
        QLabel *speaker = glyphLabel(voice_paint::kSpeakerGlyph, 64, m_joinFace);
        speaker->setAlignment(Qt::AlignHCenter);
        face->addWidget(speaker);
        // Made without a parent: addWidget() gives it to m_joinFace, which owns the layout.
        m_joinTitle = new KitText(QString(), TextStyleSpec{26, 800}, [] { return AppColors::onSurface(); });
        m_joinTitle->setObjectName(QStringLiteral("voice-room-join-title"));
        m_joinTitle->setAlignment(Qt::AlignHCenter);
        face->addWidget(m_joinTitle);
        m_presence = new QLabel(m_joinFace);
        m_presence->setObjectName(QStringLiteral("voice-room-presence"));
        m_presence->setAlignment(Qt::AlignHCenter);
        m_presence->setWordWrap(true);
        face->addWidget(m_presence);
        m_warning = new QWidget(m_joinFace);
        m_warning->setObjectName(QStringLiteral("voice-room-already-here"));
        m_warning->setAttribute(Qt::WA_StyledBackground);
        m_warning->setFixedWidth(440);
        {
            auto *row = new QHBoxLayout(m_warning);
            row->setContentsMargins(12, 10, 12, 10);
            row->addWidget(glyphLabel(voice_paint::kWarningGlyph, 20, m_warning), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            auto *first = new QLabel(vcText("voice_already_connected_warning"), m_warning);
            first->setWordWrap(true);
            first->setStyleSheet(QStringLiteral("font-weight: 600;"));
            auto *second = new QLabel(vcText("voice_switch_session"), m_warning);
            second->setWordWrap(true);
            second->setStyleSheet(QStringLiteral("font-size: 12px;"));
            texts->addWidget(first);
            texts->addWidget(second);
            row->addLayout(texts, 1);
        }
        face->addWidget(m_warning, 0, Qt::AlignHCenter);
        m_join = new GlyphButton(vcText("join_voice"), voice_paint::kCallGlyph, 20, ButtonVariant::filled, m_joinFace);
        m_join->setObjectName(QStringLiteral("voice-room-join"));
        m_join->setCursor(Qt::PointingHandCursor);
        m_join->setMinimumHeight(44);
        face->addWidget(m_join, 0, Qt::AlignHCenter);
        // One share of the free height went above the column and two go below: of 300 spare
        // pixels, 100 are above and 200 below, so the group sits higher than the middle.
        face->addStretch(2);
        connect(m_join, &QPushButton::clicked, this, [this] {
            if (m_actions.join)
                m_actions.join();
        });
    }
    column->addWidget(m_joinFace, 1);

    // In the room.
    m_roomFace = new QWidget(this);
    m_roomFace->setObjectName(QStringLiteral("voice-room-face"));
    {
        auto *face = new QVBoxLayout(m_roomFace);
        face->setContentsMargins(0, 0, 0, 0);
        face->setSpacing(0);
        m_header = new QWidget(m_roomFace);
        m_header->setObjectName(QStringLiteral("voice-room-header"));
        m_headerRow = new QHBoxLayout(m_header);
        m_headerRow->setContentsMargins(16, 10, 16, 10);
        m_headerRow->setSpacing(8);
        m_headerRow->addWidget(glyphLabel(voice_paint::kSpeakerGlyph, 20, m_header));
        m_title = new KitText(
            QString(), TextStyleSpec{17, 700}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
        m_title->setObjectName(QStringLiteral("voice-room-title"));
        m_headerRow->addWidget(m_title, 1);
        m_chip = new QLabel(m_header);
        m_chip->setObjectName(QStringLiteral("voice-room-status"));
        m_headerRow->addWidget(m_chip);
        face->addWidget(m_header);
        // The order is a contract: m_banners, m_bannerTexts, the colour choice by i < 2, the
        // clickable strip at index 2 and the two arrays in refresh() all count on it.
        const std::array<std::pair<const char *, Glyph>, 4> strips{
            {{"voice-room-connecting", voice_paint::kRefreshGlyph},
             {"voice-room-reconnecting", voice_paint::kRefreshGlyph},
             {"voice-room-audio-blocked", voice_paint::kSpeakerOffGlyph},
             {"voice-room-poor-connection", voice_paint::kNoSignalGlyph}}};
        for (size_t i = 0; i < strips.size(); ++i) {
            m_banners[i] = banner(QString::fromLatin1(strips[i].first), strips[i].second, m_bannerTexts[i], m_roomFace);
            m_banners[i]->setStyleSheet(
                QStringLiteral("QWidget#%1 { background: %2; }")
                    .arg(m_banners[i]->objectName(), (i < 2 ? kOrange : voice_paint::danger()).name()));
            face->addWidget(m_banners[i]);
        }
        m_banners[2]->setCursor(Qt::PointingHandCursor);
        // The strip is a plain widget with no clicked signal, so its mouse release is caught in
        // eventFilter(). A release on its icon or text is ignored by the label and passes up to
        // the strip, so the whole strip works as a button.
        m_banners[2]->installEventFilter(this);
        m_content = new VoiceChannelContent(app, modes, m_bubbles, m_roomFace, m_actions.streams, m_actions.frames);
        m_content->setMenuOpener([this](const QString &id, const QPoint &at) { openMemberMenu(id, at); });
        // The rule and the opener both ask menuRequest(), so the content's answer to whether a
        // member has a menu agrees with what opening it would do.
        m_content->setMenuRule([this](const QString &id) { return menuRequest(id).has_value(); });
        m_content->setRoomTopics(m_actions.roomTopics);
        m_content->setActivityServices(m_actions.activity);
        m_content->setPets(m_actions.pets);
        // The pet can change without new inputs reaching the page, so the Tricks button follows
        // this signal as well as refresh().
        connect(m_content, &VoiceChannelContent::petChanged, this, &VoiceChannel::syncPetTricks);
        if (m_actions.viewerSource)
            m_content->setViewerSource(m_actions.viewerSource);
        face->addWidget(m_content, 1);
        VoiceControlsActions controls;
        // The callbacks look in m_actions when pressed, so a control whose action was not supplied
        // does nothing instead of calling an empty std::function, which would throw.
        controls.toggleMic = [this] {
            if (m_actions.toggleMic)
                m_actions.toggleMic();
        };
        controls.toggleDeafen = [this] {
            if (m_actions.toggleDeafen)
                m_actions.toggleDeafen();
        };
        controls.toggleCamera = [this] {
            if (m_actions.toggleCamera)
                m_actions.toggleCamera();
        };
        controls.flipCamera = [this] {
            if (m_actions.flipCamera)
                m_actions.flipCamera();
        };
        controls.toggleScreenShare = [this] {
            if (m_actions.toggleScreenShare)
                m_actions.toggleScreenShare();
        };
        // Left empty when there is no such action, as openSoundboard is below, so the row can tell
        // that the feature is absent. The other callbacks here are set regardless.
        if (m_actions.changeShareSource)
            controls.changeShareSource = [this] {
                if (m_actions.changeShareSource)
                    m_actions.changeShareSource();
            };
        controls.changeShareQuality = [this] {
            if (m_actions.changeShareQuality)
                m_actions.changeShareQuality();
        };
        controls.leave = [this] {
            if (m_actions.leave)
                m_actions.leave();
        };
        if (m_actions.openSoundboard)
            controls.openSoundboard = [this](QWidget *anchor) {
                if (m_actions.openSoundboard)
                    m_actions.openSoundboard(anchor);
            };
        m_controls = new VoiceControlsRow(std::move(controls), m_roomFace);
        // The action is a factory: it is given the row as the parent to build on, so the row has
        // to exist first.
        if (m_actions.clipIndicator)
            m_controls->addTrailing(m_actions.clipIndicator(m_controls));
        // A QWidget subclass that does not paint its own ground shows a style sheet's background
        // only with this attribute; refresh() sets the row's ground and top line through such a
        // sheet.
        m_controls->setAttribute(Qt::WA_StyledBackground);
        face->addWidget(m_controls);
    }
    column->addWidget(m_roomFace, 1);
    // Comes last because refresh() uses the faces, strips, content and controls without null
    // checks.
    refresh();
}

VoiceChannel::~VoiceChannel()
{
    // Stops the ticks while the page is still whole, since the animation's handlers reach into
    // other members.
    m_wash.stop();
}

// Equal inputs are dropped before any widget is touched. The comparison is with the stored copy,
// into which a volume moved in the member menu is also written, so inputs that still carry the old
// volume count as new and put it back.
void VoiceChannel::setInputs(const RoomInputs &inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    refresh();
}

// Null is accepted and means no button. A button given here is reparented by refresh() to the
// header or to the page, so it belongs to whichever holds it.
void VoiceChannel::setChatButton(QWidget *button)
{
    m_chatButton = button;
    refresh();
}

// Measured on the window, not on this widget: a side panel that squeezes the page does not by
// itself switch it to the narrow layout.
bool VoiceChannel::narrow() const
{
    return isNarrow(window()->width());
}

void VoiceChannel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A full refresh, because the narrow layout depends on the window's width and the chat button
    // over the join face lies in no layout, so it has to be placed by hand for the new width.
    refresh();
}

void VoiceChannel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Cleared before refresh(), whose syncWash() reads it; the other way round the wash would stay
    // still after a show.
    m_hidden = false;
    refresh();
}

void VoiceChannel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Kept beside isVisible() because Qt still calls the widgets of a minimised window visible,
    // although they are sent a hide event. Without the flag the wash would go on animating there.
    m_hidden = true;
    syncWash();
}

void VoiceChannel::changeEvent(QEvent *event)
{
    // The controls row's ground is a style sheet of the theme's colours: a new palette restyles it.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

bool VoiceChannel::eventFilter(QObject *watched, QEvent *event)
{
    // A release of any mouse button counts, and it is swallowed even with no resume action set.
    // Other events go on to the base class.
    if (watched == m_banners[2] && event->type() == QEvent::MouseButtonRelease) {
        if (m_actions.resumeAudio)
            m_actions.resumeAudio();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the animation in line with the page and may be called at any time, as a wash already in
// the wanted state is left alone. During construction the page is not yet visible, so the first
// start comes from showEvent(). A wash stopped midway begins its current sweep again when
// restarted.
void VoiceChannel::syncWash()
{
    const bool run = !m_inputs.roomFace() && !m_hidden && isVisible();
    if (run && m_wash.state() != QAbstractAnimation::Running)
        m_wash.start();
    else if (!run && m_wash.state() == QAbstractAnimation::Running)
        m_wash.stop();
}

void VoiceChannel::paintEvent(QPaintEvent *)
{
    // This test and the one in syncWash() have to agree with the face refresh() picks, since the
    // wash is the ground of the join face; in the room the page paints nothing of its own.
    if (m_inputs.roomFace())
        return;
    // The wash: from the panel's ground to the primary and secondary colours, drifting with t.
    QPainter p(this);
    const double t = m_wash.currentValue().isValid() ? m_wash.currentValue().toDouble() : 0.0;
    const bool dark = !AppColors::palette().isLight();
    // Scales down both tints on a light theme: the middle stop's share of the primary colour runs
    // from 0.30 to 0.44 when dark, but from 0.048 to about 0.07 when light.
    const double k = dark ? 1.0 : 0.16;
    const QColor ground = dark ? AppColors::deepBackground() : AppColors::background();
    // The end point slides along the bottom edge from the middle to the right corner, turning the
    // gradient's direction: on a page 800 wide it goes from x 400 to x 800.
    QLinearGradient g(QPointF(0, 0), QPointF(width() * (0.5 * t + 0.5), height()));
    QColor first = dark ? AppColors::panelBackground() : AppColors::background();
    // The first stop moves with t on a dark theme alone, from the panel's colour to the input
    // fill; on a light one it stays at the background.
    if (dark) {
        const QColor to = AppColors::inputFill();
        first = QColor::fromRgbF(float(first.redF() + (to.redF() - first.redF()) * t),
                                 float(first.greenF() + (to.greenF() - first.greenF()) * t),
                                 float(first.blueF() + (to.blueF() - first.blueF()) * t));
    }
    // Mixes the colour into the ground by hand, channel by channel, so that the stops are opaque
    // and nothing behind the page shows through. With a at 0.25, a ground channel of 0.2 and a
    // colour channel of 1.0 give 0.15 + 0.25 = 0.4.
    const auto over = [&ground](const QColor &c, double a) {
        return QColor::fromRgbF(float(ground.redF() * (1 - a) + c.redF() * a),
                                float(ground.greenF() * (1 - a) + c.greenF() * a),
                                float(ground.blueF() * (1 - a) + c.blueF() * a));
    };
    g.setColorAt(0, first);
    g.setColorAt(0.5, over(AppColors::primary(), (0.14 * t + 0.3) * k));
    g.setColorAt(1, over(AppColors::secondary(), (0.1 * t + 0.2) * k));
    p.fillRect(rect(), g);
}

// Writes the state into the widgets from m_inputs and the window's width, holding nothing over
// from the last call, so it can be run again at will. Whatever must follow a change of theme,
// language or size belongs here and not in the constructor.
void VoiceChannel::refresh()
{
    const RoomInputs &in = m_inputs;
    const bool isNarrowWindow = narrow();
    // One set of flags feeds the choice of face, the header, the chip and the banners, so they
    // cannot disagree within a refresh.
    RoomFlags flags;
    flags.connecting = in.isConnecting;
    flags.connected = in.isConnected;
    flags.reconnecting = in.isReconnecting;
    flags.audioBlocked = in.audioBlocked;
    flags.attempt = in.connectAttempt;
    flags.maxAttempts = in.maxConnectAttempts;
    flags.showHeader = in.showHeader;
    flags.narrow = isNarrowWindow;
    flags.localQualityPoor = localQualityPoor(in.members.connectionQualities, in.members.participants);
    const bool room = roomFaceShown(flags);
    // Both faces have the same stretch and a hidden widget takes no room in a layout, so the one
    // shown fills the page.
    m_joinFace->setVisible(!room);
    m_roomFace->setVisible(room);

    // The join face.
    m_joinTitle->setText(in.channelName);
    m_joinTitle->setVisible(!isNarrowWindow);
    m_presence->setText(presenceSubtitle(in.presence));
    // The colour goes to the label's own palette. Changing the page's palette here would send it a
    // PaletteChange, and changeEvent() would call refresh() again.
    QPalette subtitle = m_presence->palette();
    subtitle.setColor(QPalette::WindowText, AppColors::voiceWashSubtitle());
    m_presence->setPalette(subtitle);
    m_warning->setVisible(currentUserInPresence(in.presence, in.currentUserId));
    restyle(m_warning, QStringLiteral("QWidget#voice-room-already-here { background: %1; border-radius: 10px; }")
                           .arg(voice_paint::alpha(kOrange, 0.18).name(QColor::HexArgb)));
    m_join->setText(vcText("join_voice"));

    // The chat button: in the header in the room, over the join face's top end corner outside.
    if (m_chatButton) {
        if (room) {
            // Moved only when it comes from elsewhere, so that an ordinary refresh does not take
            // it out of the row and put it back. Index 2 is after the speaker icon and the title,
            // and before the status chip.
            if (m_chatButton->parent() != m_header) {
                m_chatButton->setParent(m_header);
                m_headerRow->insertWidget(2, m_chatButton);
            }
            // Needed after a move, because setParent() hides a widget.
            m_chatButton->show();
        } else {
            if (m_chatButton->parent() != this) {
                // Taken out of the header's row first, so that the row no longer lays out a widget
                // that is now placed by hand.
                m_headerRow->removeWidget(m_chatButton);
                m_chatButton->setParent(this);
            }
            const QSize s = m_chatButton->sizeHint();
            // Twelve pixels from the end edge: on a page 900 wide a button 36 wide goes to x 852,
            // or to x 12 when the layout runs right to left.
            const int x = layoutDirection() == Qt::RightToLeft ? 12 : width() - s.width() - 12;
            m_chatButton->setGeometry(x, 12, s.width(), s.height());
            m_chatButton->show();
            // The join face covers the whole page and is a sibling of the button, so the button
            // has to be above it to be seen and clicked.
            m_chatButton->raise();
        }
    }

    // The header and its chip.
    m_header->setVisible(headerShown(flags));
    m_title->setText(in.channelName);
    const StatusChip chip = voice_view::statusChip(flags);
    const QColor tone = chip.tone == StatusChip::Tone::green ? kGreen : kOrange;
    m_chip->setText((chip.spinner ? QStringLiteral("⟳ ") : QStringLiteral("✓ ")) + chip.text);
    // HexArgb keeps the alpha in the colour's name; the plain name() drops it and would turn the
    // 16 % tint into a solid block.
    restyle(m_chip, QStringLiteral("QLabel { color: %1; background: %2; border-radius: 11px; padding: 3px 10px;"
                                   " font-weight: 600; }")
                        .arg(AppColors::statusText(tone).name(), voice_paint::alpha(tone, 0.16).name(QColor::HexArgb)));

    // The banners.
    const RoomBanners banners = bannersOf(flags);
    // In the order of the strips in the constructor. The four are independent here, so more than
    // one can be up at once.
    const std::array<bool, 4> shown{banners.connecting, banners.reconnecting, banners.audioBlocked,
                                    banners.poorConnection};
    const std::array<QString, 4> texts{connectingLabel(in.connectAttempt, in.maxConnectAttempts),
                                       vcText("reconnecting"), vcText("voice_audio_blocked_tap"),
                                       vcText("connection_poor")};
    for (size_t i = 0; i < shown.size(); ++i) {
        m_banners[i]->setVisible(shown[i]);
        m_bannerTexts[i]->setText(texts[i]);
    }

    m_content->setInputs(in, isNarrowWindow, isTouch(window()->width()));
    m_controls->setState(in.own, isNarrowWindow);
    // The soundboard's state is asked for afresh at each refresh, and only when connected to a
    // room with a soundboard server; otherwise the row is given no value.
    m_controls->setSoundboard(in.isConnected && in.soundboardServerId && m_actions.soundboardButton
                                  ? m_actions.soundboardButton()
                                  : std::nullopt);
    // Follows the content's setInputs(), since the pet is asked of the content and should be the
    // one for the new inputs.
    syncPetTricks();
    restyle(m_controls, QStringLiteral("QWidget#voice-controls { background: %1; border-top: 1px solid %2; }")
                            .arg(AppColors::cardBackground().name(), AppColors::divider().name()));
    syncWash();
    // The wash depends on the inputs and the theme too, and while its animation is stopped no tick
    // would repaint it.
    update();
}

void VoiceChannel::syncPetTricks()
{
    // The Tricks button while the kitten sits here and something opens the panel.
    const PetInVoice *pet = m_content ? m_content->petInVoice() : nullptr;
    const bool wanted = m_app && pet && pet->present() && petHooks(*m_app).tricks;
    // The cast gives null both for no button and for a widget of another class; either way a new
    // button is made below if one is wanted.
    auto *shown = qobject_cast<PetTricksButton *>(m_controls ? m_controls->petTricks() : nullptr);
    if (!wanted) {
        if (m_controls)
            m_controls->setPetTricks(nullptr);
        return;
    }
    // For the same server the button is kept and just resized, so a refresh does not destroy it
    // under the pointer or while its panel is anchored to it. Another server gets a new button, as
    // the id is given at construction.
    if (shown && shown->serverId() == pet->serverId()) {
        shown->setCompact(narrow());
        return;
    }
    auto *button = new PetTricksButton(pet->serverId(), narrow());
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        if (m_app)
            showPetTricks(petHooks(*m_app), button, button->serverId());
    });
    m_controls->setPetTricks(button);
}

// Joins the rights from the inputs with the per-user test from the actions. It is built for each
// request, so a menu opened after a change of rights follows the new ones.
RoomModeration VoiceChannel::moderation() const
{
    RoomModeration mod;
    mod.canDisconnectMembers = m_inputs.canDisconnectMembers;
    mod.canMuteMembers = m_inputs.canMuteMembers;
    mod.canDeafenMembers = m_inputs.canDeafenMembers;
    mod.canBlockSoundboard = m_inputs.canBlockSoundboard;
    mod.isServerOwner = m_inputs.isServerOwner;
    mod.soundboardServerId = m_inputs.soundboardServerId;
    mod.canModerateUser = m_actions.canModerateUser;
    return mod;
}

// Looks the member up by identity in the current list, so someone who has left gives no value and
// no menu.
std::optional<MemberMenuRequest> VoiceChannel::menuRequest(const QString &identity) const
{
    for (const voice::VoiceParticipant &p : std::as_const(m_inputs.members.participants))
        if (p.identity == identity)
            return memberMenuFor(m_inputs.members, moderation(), p);
    return std::nullopt;
}

// Returns null when the member has no menu, and then leaves a menu already open as it is. The
// dialog returned deletes itself on closing, so callers must not keep the bare pointer.
VoiceMemberMenu *VoiceChannel::openMemberMenu(const QString &identity, const QPoint &globalPos)
{
    const std::optional<MemberMenuRequest> request = menuRequest(identity);
    if (!request)
        return nullptr;
    if (m_menu)
        m_menu->close();
    // A copy of the state at opening: inputs that reach the page later do not change these values.
    MemberMenuInputs menu;
    menu.userId = request->userId;
    menu.displayName = request->displayName;
    menu.volume = request->volume;
    menu.hasVolume = request->hasVolume;
    menu.hasWatch = request->watch;
    menu.canDisconnect = request->canDisconnect;
    menu.canMute = request->canMute;
    menu.canDeafen = request->canDeafen;
    menu.canBlockSoundboard = request->canBlockSoundboard;
    menu.isServerMuted = request->isServerMuted;
    menu.isServerDeafened = request->isServerDeafened;
    menu.soundboardServerId = request->soundboardServerId;
    menu.currentUserId = m_inputs.currentUserId;
    menu.serverOwnerId = m_inputs.serverOwnerId;
    VoiceMemberMenuActions actions;
    // Copied out for the callbacks, which run long after the local request is gone. Volume and
    // moderation go by user id, while watching a stream goes by identity.
    const QString userId = request->userId;
    if (request->hasVolume)
        actions.volumeChanged = [this, userId](double volume) {
            // Stored in the page's inputs as well, so a menu reopened before the next inputs
            // arrive is built from the new volume.
            m_inputs.members.userVolumes.insert(userId, volume);
            if (m_actions.setUserVolume)
                m_actions.setUserVolume(userId, volume);
        };
    if (request->watch)
        actions.watchStream = [this, identity] {
            if (m_content)
                watchAndFocus(m_content->streams(), identity, true);
        };
    actions.serverMute = [this, userId](bool on) {
        // Started without waiting: the menu's callback returns at once, and runModeration() deals
        // with a refusal or an exception.
        if (m_actions.serverMute)
            async::detach(this, runModeration(m_actions.serverMute(userId, on)), "voice moderation");
    };
    actions.serverDeafen = [this, userId](bool on) {
        if (m_actions.serverDeafen)
            async::detach(this, runModeration(m_actions.serverDeafen(userId, on)), "voice moderation");
    };
    actions.disconnect = [this, userId] {
        if (m_actions.disconnect)
            async::detach(this, runModeration(m_actions.disconnect(userId)), "voice moderation");
    };
    // Holds a copy of the action rather than the page, and returns its result to the menu, so a
    // failure here does not pass through runModeration().
    if (m_actions.setSoundboardBlocked)
        actions.setSoundboardBlocked = [set = m_actions.setSoundboardBlocked, userId](bool blocked) {
            return set(userId, blocked);
        };
    actions.soundboardBlockedUsers = m_actions.soundboardBlockedUsers;
    actions.notice = [this](const QString &key) { showNotice(i18n::tr(key)); };
    auto *dialog = new VoiceMemberMenu(*m_app, menu, std::move(actions), this);
    // A null point, which for QPoint is (0, 0), stands for no position given.
    overlay::inWindow(dialog, this, globalPos.isNull() ? std::nullopt : std::optional<QPoint>(globalPos));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = dialog;
    // open() does not block, so the method returns while the menu is still on screen.
    dialog->open();
    return dialog;
}

// The task is taken by value, so it lives in the coroutine's frame across the wait; a reference to
// the caller's temporary would dangle.
QCoro::Task<> VoiceChannel::runModeration(QCoro::Task<bool> request)
{
    // Made before the wait, since the page may be destroyed while the request runs.
    async::OwnerGuard guard(this);
    bool taken = false;
    try {
        taken = co_await std::move(request);
    } catch (const std::exception &) {
        // An exception is treated like an answer of false, so both end in the same notice.
        taken = false;
    }
    // Has to come before anything that touches the page; if it is gone, the result is dropped
    // without a word.
    if (!guard)
        co_return;
    if (!taken)
        showNotice(vcText("action_failed"));
}

// The supplied notice action comes first and the window's toasts second; with neither, the text is
// not shown.
void VoiceChannel::showNotice(const QString &text)
{
    if (m_actions.notice) {
        m_actions.notice(text);
        return;
    }
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{text});
}
