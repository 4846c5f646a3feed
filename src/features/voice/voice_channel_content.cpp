/*
 * Shows the member area of a voice room: one body widget drawn by the chosen view mode, under a
 * header with a watch chip per shared screen, the pet's pill and the mode button. New inputs, a
 * new mode or a change in the pet's presence lead to rebuild(), which packs the state into a
 * VoiceModeViewContext and updates the body in place, or swaps it when the mode differs. The
 * header, the pet's place and the bubble chart's link to the media room are then brought in line
 * with that body. Stream watch and frames come from the caller or, without one, from members of
 * this widget.
 */
#include "features/voice/voice_channel_content.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/media/room/data_topics.h"
#include "core/pets/pet_states.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/bubble_link.h"
#include "core/voice_view/bubble_packet.h"
#include "features/pets/pet_in_voice.h"
#include "features/screen_share/share_fullscreen_viewer.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_mode_sheet.h"
#include "features/voice/voice_room_paint.h"
#include "features/voice/voice_wave_view.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/dialogs/overlay_host.h"

using namespace voice_view;

VoiceChannelContent::VoiceChannelContent(AppContext &app, VoiceViewModes *modes, std::shared_ptr<BubbleMemory> bubbles,
                                         QWidget *parent, StreamWatch *streams, ShareFrames *frames)
    : QWidget(parent), m_app(&app), m_modes(modes), m_streams(streams ? streams : &m_ownStreams),
      m_frames(frames ? frames : &m_ownFrames), m_bubbles(std::move(bubbles))
{
    setObjectName(QStringLiteral("voice-member-area"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("voice-member-area-header"));
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setContentsMargins(12, 0, 12, 0);
    m_headerRow->setSpacing(8);
    // The header's order rests on this stretch: chips are inserted before it, while the pet's pill
    // goes between it and the mode button, which stays last.
    m_headerRow->addStretch(1);
    m_modeButton = new QToolButton(m_header);
    m_modeButton->setObjectName(QStringLiteral("voice_view_mode"));
    m_modeButton->setAutoRaise(true);
    m_modeButton->setFont(glyph::iconFont(20));
    m_modeButton->setFixedSize(36, 36);
    m_modeButton->setCursor(Qt::PointingHandCursor);
    connect(m_modeButton, &QToolButton::clicked, this, [this] {
        // The menu of previews where the window has the height for it, else the picker's sheet.
        if (m_touch || !modeMenuFits())
            openModeSheet();
        else
            openModeMenu();
    });
    m_headerRow->addWidget(m_modeButton);
    column->addWidget(m_header);
    if (m_modes) {
        m_mode = m_modes->opening(app.preferences(), app.offgridMode());
        // Called before the connect below, so nothing emitted by this call reaches this view's own
        // handler.
        m_modes->showInCall(m_mode);
        // A mode requested through the shared modes is shown but not written to the preferences;
        // setMode() does that for a choice made here.
        connect(m_modes, &VoiceViewModes::requestedChanged, this, [this](std::optional<VoiceViewMode> mode) {
            if (mode && *mode != m_mode) {
                m_mode = *mode;
                rebuild();
            }
        });
    }
    // The shares' volumes and mutes outlive the room: they are kept in the preferences (the
    // session's watch is kept by its owner).
    if (m_streams == &m_ownStreams)
        keepStreamsIn(app, m_ownStreams);
    // The first body must exist from the start, because setInputs() returns early when the inputs
    // equal the default ones.
    rebuild();
}

void VoiceChannelContent::keepStreamsIn(AppContext &app, StreamWatch &watch)
{
    // The store's callbacks hold only a guarded pointer to the app and nothing of this widget, so
    // the watch can outlive both: once the app is gone a read gives nothing and a write is
    // skipped.
    QPointer<AppContext> prefsOf(&app);
    watch.setStore({[prefsOf]() -> std::optional<QString> {
                        return prefsOf ? prefsOf->preferences().string(StreamWatch::kPrefsKey) : std::nullopt;
                    },
                    [prefsOf](const QString &record) {
                        if (prefsOf)
                            (void)prefsOf->preferences().setValue(StreamWatch::kPrefsKey, Json(record.toStdString()));
                    }});
    // Comes after setStore(), so that loading has a store to read from.
    watch.load();
}

VoiceChannelContent::~VoiceChannelContent()
{
    // The modes object is shared between screens, so the shown mode is cleared only while it still
    // equals this view's; a different mode set by another screen stays.
    if (m_modes && m_modes->shown() == shown())
        m_modes->setShown(std::nullopt);
}

QList<VoiceViewMode> VoiceChannelContent::modes() const
{
    return offeredModes(m_app && m_app->offgridMode(), !m_in.isServerChannel);
}

// Settles the wanted mode against the modes on offer. m_mode itself is left as it was, so the wish
// survives a time in which the room does not offer it.
VoiceViewMode VoiceChannelContent::shown() const
{
    return shownMode(m_mode, modes());
}

void VoiceChannelContent::setInputs(const RoomInputs &inputs, bool narrow, bool touch)
{
    if (inputs == m_in && narrow == m_narrow && touch == m_touch) {
        // Unchanged inputs need no rebuild, but the room's topics are fetched through a callback
        // and may differ by now, so the chart's link is still checked.
        linkChart(false);
        return;
    }
    m_in = inputs;
    m_narrow = narrow;
    m_touch = touch;
    QStringList ids;
    for (const voice::VoiceParticipant &p : std::as_const(m_in.members.participants))
        ids.append(p.identity);
    // The colours and the pet are brought up to date before rebuild(), because context() hands the
    // colours to the body and asks the pet how much room it needs.
    m_colours.sync(ids);
    QStringList sharing;
    for (const voice::VoiceParticipant &p : sharers(m_in.members.participants))
        sharing.append(p.identity);
    if (m_streams == &m_ownStreams) // the session's watch follows its room itself
        m_streams->keepOnly(sharing);
    syncPet();
    rebuild();
}

void VoiceChannelContent::setMenuOpener(std::function<void(const QString &, const QPoint &)> open)
{
    m_openMenu = std::move(open);
    // The body receives the menu callbacks as copies inside its context, so a new one takes effect
    // only through a rebuild; the same holds for setMenuRule().
    rebuild();
}

void VoiceChannelContent::setStreamOpener(std::function<void(const QString &)> open)
{
    // No rebuild is needed: the body's openStream callback goes through openStream(), which reads
    // this member at the moment of the click.
    m_openStream = std::move(open);
}

void VoiceChannelContent::setViewerSource(std::function<screen_share::ShareViewerSource(const QString &)> source)
{
    m_viewerSource = std::move(source);
}

void VoiceChannelContent::openStream(const QString &identity)
{
    if (m_openStream)
        m_openStream(identity);
    else
        openFullscreen(identity);
}

// Starts watching the share and lays the viewer over the window's overlay host. Returns null once
// the app is gone. An identity that is not among the participants is shown under the identity
// itself.
ScreenShareFullscreenScreen *VoiceChannelContent::openFullscreen(const QString &identity)
{
    if (!m_app)
        return nullptr;
    m_streams->watch(identity);
    QString name = identity;
    for (const voice::VoiceParticipant &p : std::as_const(m_in.members.participants))
        if (p.identity == identity)
            name = displayName(m_in.members, p);
    QWidget *host = overlay::hostFor(this);
    // onClose has to be handed over before the screen exists, so it shares this holder, which is
    // filled right after construction. The guarded pointer makes a second close do nothing once
    // the screen is deleted, and deleteLater() lets the screen finish the event that closed it.
    auto page = std::make_shared<QPointer<ScreenShareFullscreenScreen>>();
    ScreenShareFullscreenScreen::Inputs in;
    in.identity = identity;
    in.name = name;
    if (m_viewerSource)
        in.source = m_viewerSource(identity);
    in.onClose = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    auto *screen = new ScreenShareFullscreenScreen(*m_streams, m_frames, m_app->timers(), std::move(in), host);
    *page = screen;
    screen->show();
    screen->raise();
    screen->setFocus();
    return screen;
}

void VoiceChannelContent::setMenuRule(std::function<bool(const QString &)> hasMenu)
{
    m_hasMenu = std::move(hasMenu);
    rebuild();
}

void VoiceChannelContent::setRoomTopics(std::function<media::room::DataTopics *()> topics)
{
    m_roomTopics = std::move(topics);
    // The current chart is linked again only if the topics belong to another room than the one it
    // is linked to.
    linkChart(false);
}

void VoiceChannelContent::setMode(VoiceViewMode mode)
{
    if (m_modes)
        m_modes->showInCall(mode);
    m_mode = mode;
    rebuild();
    if (m_app)
        saveMode(m_app->preferences(), mode);
}

void VoiceChannelContent::setActivityServices(std::shared_ptr<const VoiceActivityServices> services)
{
    // The body gets the services with the next rebuild, through context().
    m_activity = std::move(services);
}

void VoiceChannelContent::setPets(PetStates *pets)
{
    if (pets == m_pets)
        return;
    m_pets = pets;
    // Pet and pill were built on the old states, so both go before syncPet() makes new ones for
    // the current room.
    delete m_pet;
    m_pet = nullptr;
    delete m_petPill;
    m_petPill = nullptr;
    syncPet();
    rebuild();
    Q_EMIT petChanged();
}

// Keeps the pet and its pill matched to the inputs: none without pet states or a pet server,
// otherwise one pair for the current server and channel.
void VoiceChannelContent::syncPet()
{
    const bool wanted = m_app && m_pets && m_in.petServerId;
    // The pet is bound to its server and channel when made, so a move to another channel replaces
    // it. Testing wanted first keeps the empty petServerId from being read.
    if (m_pet && (!wanted || m_pet->serverId() != *m_in.petServerId || m_pet->channelId() != m_in.channelId)) {
        const bool wasPresent = m_pet->present();
        delete m_pet;
        m_pet = nullptr;
        delete m_petPill;
        m_petPill = nullptr;
        // Queued because setInputs() calls this before its rebuild(); listeners hear of the change
        // once the view has settled.
        if (wasPresent)
            QMetaObject::invokeMethod(this, &VoiceChannelContent::petChanged, Qt::QueuedConnection);
    }
    if (!wanted)
        return;
    if (!m_pet) {
        m_pet = new PetInVoice(*m_app, *m_pets, *m_in.petServerId, m_in.channelId, this);
        // The members make room for the kitten as it comes and goes.
        connect(m_pet, &PetInVoice::presenceChanged, this, [this] {
            rebuild();
            Q_EMIT petChanged();
        });
        m_petPill = new PetVoicePill(*m_app, *m_pets, *m_in.petServerId, m_in.channelId, m_header);
        // Places the pill just before the mode button, the last item. With two chips the row holds
        // chip, chip, stretch, button: count is 4, so the pill goes in at 3, after the stretch.
        m_headerRow->insertWidget(m_headerRow->count() - 1, m_petPill);
    }
    // The names the kitten's lines use are by user id.
    QHash<QString, QString> names;
    for (const voice::VoiceParticipant &p : std::as_const(m_in.members.participants)) {
        // An identity without a mapping stands in as its own user id. When two identities map to
        // one user, the later participant's name replaces the earlier.
        const QString userId =
            m_in.members.identityToUserId ? m_in.members.identityToUserId->value(p.identity, p.identity) : p.identity;
        names.insert(userId, displayName(m_in.members, p));
    }
    m_pet->setNames(names);
    // Being deafened by oneself or by the server is enough to silence the pet.
    m_pet->setSilent(m_in.own.deafened || m_in.own.serverDeafened);
    m_pet->setNarrow(m_narrow);
}

void VoiceChannelContent::placePet()
{
    if (m_petPill)
        m_petPill->setShownHere(shown() == VoiceViewMode::waves);
    if (!m_pet || !m_body)
        return;
    // Over the wave view the kitten stands on the legend.
    auto *waves = qobject_cast<VoiceWaveView *>(m_body);
    m_pet->setLift(waves ? waves->legendHeight() : 0);
    // The body is a direct child of this widget, so its geometry is already in this widget's
    // coordinates.
    m_pet->place(m_body->geometry());
}

void VoiceChannelContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePet();
}

// Watches the body without ever consuming its events. A filter runs before the body has handled
// the event, and an added child may still be under construction, so the placing is queued until
// the new layout can be measured.
bool VoiceChannelContent::eventFilter(QObject *watched, QEvent *event)
{
    // The body moved, changed size or its legend changed: the kitten follows.
    if (watched == m_body && m_pet &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::ChildAdded ||
         event->type() == QEvent::ChildRemoved || event->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, &VoiceChannelContent::placePet, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Gathers what a mode's view needs. It carries pointers to members of this widget and a callback
// that captures it, so it must not be used after the widget is gone.
VoiceModeViewContext VoiceChannelContent::context() const
{
    VoiceModeViewContext c;
    c.app = m_app;
    c.members = m_in.members;
    for (const voice::VoiceParticipant &p : std::as_const(m_in.members.participants))
        if (p.local && c.localIdentity.isEmpty())
            c.localIdentity = p.identity;
    for (const voice::VoiceParticipant &p : sharers(m_in.members.participants))
        c.sharers.append(p.identity);
    c.waveSilenced = waveSilenced(m_in.members);
    c.colours = const_cast<MemberColors *>(&m_colours);
    c.streams = m_streams;
    c.frames = m_frames;
    c.bubbles = m_bubbles;
    c.narrow = m_narrow;
    c.hasMenu = m_hasMenu;
    c.openMenu = m_openMenu;
    c.openStream = [self = const_cast<VoiceChannelContent *>(this)](const QString &id) { self->openStream(id); };
    c.roomTopics = m_roomTopics;
    c.activity = m_activity;
    c.bottomRoom = m_pet ? m_pet->room() : 0;
    return c;
}

// Brings the body, header and pet in line with the current state, and does nothing once the app is
// gone. In the same mode the body is kept and updated, so it is not torn down at each change of
// the inputs.
void VoiceChannelContent::rebuild()
{
    if (!m_app)
        return;
    const VoiceViewMode mode = shown();
    const VoiceModeViewContext ctx = context();
    if (m_body && m_bodyMode == mode) {
        updateVoiceModeView(m_body, mode, ctx);
        linkChart(false);
    } else {
        QWidget *body = makeVoiceModeView(mode, ctx, this);
        if (m_body) {
            delete layout()->replaceWidget(m_body, body); // the replaced layout item is ours
            delete m_body;
        } else {
            // The first body takes all the height the header leaves; later ones inherit its place
            // through replaceWidget().
            static_cast<QVBoxLayout *>(layout())->addWidget(body, 1);
        }
        m_body = body;
        m_body->installEventFilter(this);
        m_bodyMode = mode;
        // A fresh chart has no link yet, so it is linked even if the room is the same as before.
        linkChart(true);
    }
    rebuildHeader();
    placePet();
    // Reports only a real change, so the many rebuilds within one mode do not set the shared value
    // again.
    if (m_modes && m_modes->shown() != mode)
        m_modes->setShown(mode);
}

void VoiceChannelContent::rebuildHeader()
{
    const VoiceViewMode mode = shown();
    // A game gets the whole area while nobody shares; the first share brings the header back with
    // its chip.
    const bool game = isGame(mode) && sharers(m_in.members.participants).isEmpty();
    m_header->setVisible(!game);
    // The chips are made again only when who shares, their names or the mode changed.
    QStringList key{modeName(mode)};
    // One sharer in the wave view gives three entries: mode name, identity, display name. A
    // rebuild caused by a mute leaves them equal, so the chips stay and a press on one is not
    // lost. The mode is part of the key because the list view has no chips, and leaving it must
    // create them.
    for (const voice::VoiceParticipant &p : sharers(m_in.members.participants))
        key << p.identity << displayName(m_in.members, p);
    const bool chipsChanged = key != m_chipKey;
    m_chipKey = key;
    if (chipsChanged) {
        qDeleteAll(m_chips);
        m_chips.clear();
    }
    if (chipsChanged && mode != VoiceViewMode::list) {
        int at = 0;
        for (const voice::VoiceParticipant &p : sharers(m_in.members.participants)) {
            QString label = displayName(m_in.members, p);
            if (p.local)
                label += QLatin1Char(' ') + i18n::tr(QStringLiteral("you_suffix"));
            auto *chip = new QPushButton(QString(QChar(voice_paint::kShareGlyph.code)) + QLatin1Char(' ') + label +
                                             QStringLiteral(" · ") + i18n::tr(QStringLiteral("watch_stream")),
                                         m_header);
            chip->setObjectName(QStringLiteral("voice-watch-chip-") + p.identity);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 6px 12px; background: %1;"
                                               " color: %2; font-size: 12px; font-weight: 600; }")
                                    .arg(voice_paint::alpha(voice_paint::watchBlue(), 0.15).name(QColor::HexArgb),
                                         voice_paint::watchBlue().name()));
            connect(chip, &QPushButton::clicked, this, [this, id = p.identity] {
                // The current view gets the first go at showing the stream; only a false answer
                // opens it through openStream().
                if (!watchAndFocus(*m_streams, id, shown() == VoiceViewMode::list))
                    openStream(id);
            });
            // Counting up from 0 keeps the chips in the sharers' order, ahead of the stretch.
            m_headerRow->insertWidget(at++, chip);
            m_chips.append(chip);
        }
    }
    // A mode without an icon code gets a substitute character, drawn in the widget's own font
    // instead of the icon font; both lines must test the same condition.
    m_modeButton->setFont(modeIcon(mode) ? glyph::iconFont(20) : font());
    m_modeButton->setText(QString(QChar(modeIcon(mode) ? modeIcon(mode) : char16_t(0x265E))));
    m_modeButton->setToolTip(i18n::tr(modeLabelKey(mode)));
}

// Gives the bubble chart a link to the media room's data topics. Nothing happens while the same
// room is still linked, unless newBody says the chart itself is new.
void VoiceChannelContent::linkChart(bool newBody)
{
    auto *chart = qobject_cast<VoiceBubbleChart *>(m_body);
    media::room::DataTopics *topics = chart && m_roomTopics ? m_roomTopics() : nullptr;
    QObject *room = topics ? topics->dataOwner() : nullptr;
    // A room that went reads as none: a new room at its address is still another room.
    if (!chart || (!newBody && m_linkedRoom.data() == room)) {
        // With another view as the body no chart holds a link, so the room is forgotten.
        if (!chart)
            m_linkedRoom = nullptr;
        return;
    }
    m_linkedRoom = room;
    chart->setLink(topics ? std::make_unique<voice_view::LiveKitActivityLink>(
                                *topics, QString::fromLatin1(voice_view::kBubbleTopic))
                          : nullptr);
}

VoiceModeSheet *VoiceChannelContent::openModeSheet()
{
    if (m_sheet)
        m_sheet->close();
    auto *sheet = new VoiceModeSheet(modes(), shown(), m_app && m_app->offgridMode(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::accepted, this, [this, sheet] {
        // Deletion on close is deferred by Qt, so the sheet can still be asked here. Accepting
        // without a choice leaves the mode alone.
        if (const std::optional<VoiceViewMode> chosen = sheet->choice())
            setMode(*chosen);
    });
    m_sheet = sheet;
    // A window of 360 by 800 limits the sheet to 360 by 680; a wider one stops at 420.
    sheet->setMaximumSize(std::min(420, window()->width()), int(window()->height() * 0.85));
    overlay::inWindow(sheet, this);
    // open() returns at once, which is why the answer arrives through the accepted signal.
    sheet->open();
    return sheet;
}

QMenu *VoiceChannelContent::openModeMenu()
{
    if (m_modeMenu)
        m_modeMenu->close();
    QMenu *menu = voiceModeMenu(
        modes(), shown(), m_app && m_app->offgridMode(), [this](VoiceViewMode mode) { setMode(mode); }, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_modeMenu = menu;
    overlay::popupInside(menu, m_modeButton);
    return menu;
}

// Measures a throwaway menu with the same entries and a callback that does nothing. It is built at
// each click, so the answer follows the window's present height; an exact fit counts as fitting.
bool VoiceChannelContent::modeMenuFits() const
{
    std::unique_ptr<QMenu> probe(voiceModeMenu(modes(), shown(), m_app && m_app->offgridMode(), [](VoiceViewMode) {}, nullptr));
    return probe->sizeHint().height() <= window()->height();
}

void VoiceChannelContent::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The key holds no translated text, so a new language alone would leave the old chips in
        // place. An empty key never matches, as a real one has at least the mode name.
        m_chipKey.clear();
        rebuildHeader();
    }
    QWidget::changeEvent(event);
}
