/*
 * Runs one game beside the voice room: it turns the view mode into a catalogue entry, builds the
 * adapter that entry needs from the room's services, and drives a controller and a window link
 * from it. The constructor shows a waiting label and detaches start(), which loads the adapter,
 * creates the controller and the window link, and swaps the label for the surface with the reopen
 * button. From then on setContext() passes room changes on through relink() for the data link and
 * sync() for the players, while pushSpeech() repeats on a timer. All of these need the controller,
 * so a context that comes during the load is just stored and start() reads it later. The
 * destructor stops the sources of callbacks before it disposes the controller.
 */
#include "features/voice/activities/voice_activity_view.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/activities/activity_adapter.h"
#include "core/activities/activity_catalogue.h"
#include "core/activities/activity_speech.h"
#include "core/activities/activity_window.h"
#include "core/activities/chess_adapter.h"
#include "core/activities/kesso_trail_adapter.h"
#include "core/activities/quorin_kingdom_adapter.h"
#include "core/activities/quorin_world_adapter.h"
#include "core/activities/tivro_dash_adapter.h"
#include "core/analytics/analytics.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/bubbles/media_player.h"
#include "core/media/room/data_topics.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/bubble_link.h"
#include "core/voice_view/room_modes.h"
#include "features/voice/activities/quorin_world/quorin_world_rules.h"
#include "features/voice/activities/tivro_dash/tivro_dash_picker.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/toasts/toast_messenger.h"

using voice_view::VoiceViewMode;

namespace {

// A mode that is no game gives null. The constructor then builds no adapter and starts nothing.
const activities::VoiceActivity *activityFor(VoiceViewMode mode)
{
    switch (mode) {
    case VoiceViewMode::chess:
        return activities::voiceActivityById(QStringLiteral("chess"));
    case VoiceViewMode::kessoTrail:
        return activities::voiceActivityById(QStringLiteral("kessotrail"));
    case VoiceViewMode::quorins:
        return activities::voiceActivityById(QStringLiteral("quorin_kingdom"));
    case VoiceViewMode::tivroDash:
        return activities::voiceActivityById(QStringLiteral("tivrodash"));
    case VoiceViewMode::quorinWorld:
        return activities::voiceActivityById(QStringLiteral("quorin_world"));
    default:
        return nullptr;
    }
}

// An identity without an entry in the map, or a missing map, stands for itself, so callers get a
// usable key in either case.
QString activityUserIdOf(const voice_view::MemberInputs &in, const QString &identity)
{
    if (in.identityToUserId)
        if (const auto it = in.identityToUserId->constFind(identity); it != in.identityToUserId->cend())
            return *it;
    return identity;
}

} // namespace

// The link is held by reference and not owned; the view creates it before this widget and passes
// it in.
ActivitySurface::ActivitySurface(const QString &title, activities::ActivityWindowLink &link, QWidget *parent)
    : QWidget(parent), m_link(link)
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *icon = new QLabel(QString(QChar(0xe89e)), this); // open in new
    icon->setFont(glyph::iconFont(32));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
    column->addWidget(icon);
    column->addSpacing(10);
    auto *hint =
        new QLabel(i18n::trArgs(QStringLiteral("activity_window_hint"), {{QStringLiteral("name"), title}}), this);
    hint->setObjectName(QStringLiteral("activity-window-hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
    column->addWidget(hint);
    column->addSpacing(10);
    m_open = new QPushButton(i18n::tr(QStringLiteral("activity_open_window")), this);
    m_open->setObjectName(QStringLiteral("activity-open-window"));
    m_open->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_open, &QPushButton::clicked, this, [this] { m_link.launch(); });
    // The signal tells of changes alone, so the refresh() below sets the button for the state the
    // link is in already.
    connect(&m_link, &activities::ActivityWindowLink::launchedChanged, this, &ActivitySurface::refresh);
    refresh();
}

void ActivitySurface::refresh()
{
    m_open->setVisible(!m_link.launched());
}

// m_players takes a callback into this view, and the controller check in it matters because the
// controller does not exist until start() has finished loading.
VoiceActivityView::VoiceActivityView(VoiceViewMode mode, const VoiceModeViewContext &context, QWidget *parent)
    : QWidget(parent), m_activity(activityFor(mode)), m_context(context), m_players([this] {
          // A picture came: the page gets the players again.
          if (m_controller)
              sync();
      })
{
    setObjectName(QStringLiteral("voice_activity_") + QString::fromLatin1(m_activity ? m_activity->id : "none"));
    setAutoFillBackground(true);
    m_stack = new QStackedLayout(this);
    auto *waiting = new QLabel(i18n::tr(QStringLiteral("loading")), this);
    waiting->setObjectName(QStringLiteral("activity-waiting"));
    waiting->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(waiting);
    if (m_activity)
        m_adapter = makeAdapter();
    // A constructor cannot await, so the start runs detached with this view as its owner. The
    // waiting label stays up until start() puts the surface in front.
    if (m_adapter)
        async::detach(this, start(), "activity start");
}

// Chooses by catalogue id and also checks that the services the game depends on are there; if one
// is lacking, no branch matches and the result is null. For example "tivrodash" needs both a
// server request function and the app, while "quorin_kingdom" needs just its saves. The helpers
// called here rely on these checks and use the app without testing it again.
std::unique_ptr<activities::ActivityAdapter> VoiceActivityView::makeAdapter()
{
    const VoiceActivityServices *services = m_context.activity.get();
    if (!services)
        return nullptr;
    const QLatin1String id(m_activity->id);
    if (id == QLatin1String("chess") && services->chessAttested && services->post)
        return std::make_unique<activities::ChessAdapter>(*services->chessAttested, services->channelId,
                                                          services->post);
    if (id == QLatin1String("kessotrail") && services->server.request) {
        activities::KessoTrailAdapter::Options o;
        o.channelId = services->channelId;
        o.channelName = services->channelName;
        o.serverName = services->serverName;
        // Off the grid the drops are turned off here, and showDrop below is left empty to match.
        o.drops = !services->offgrid;
        // The adapter keeps these callbacks, so they hold a guarded pointer and do nothing once
        // the view is gone.
        QPointer<QWidget> anchor(this);
        if (services->invite)
            o.invite = [anchor, f = services->invite] {
                if (anchor)
                    f(anchor);
            };
        if (services->showDrop && !services->offgrid)
            o.showDrop = [anchor, f = services->showDrop] {
                if (anchor)
                    f(anchor);
            };
        return std::make_unique<activities::KessoTrailAdapter>(activities::KessoTrailApi(services->server),
                                                               std::move(o));
    }
    if (id == QLatin1String("tivrodash") && services->server.request && m_context.app)
        return makeTivroDash(*services);
    if (id == QLatin1String("quorin_world") && services->core.request && m_context.app)
        return makeQuorinWorld(*services);
    if (id == QLatin1String("quorin_kingdom") && services->kingdomSaves) {
        // The call is the room whose data the page's players share.
        auto call = [topics = m_context.roomTopics]() -> QObject * {
            // Asked anew at each call, so the adapter gets the room of that moment, or null while
            // there is none.
            media::room::DataTopics *t = topics ? topics() : nullptr;
            return t ? t->dataOwner() : nullptr;
        };
        return std::make_unique<activities::QuorinKingdomAdapter>(*services->kingdomSaves, std::move(call),
                                                                  services->reportKingdom);
    }
    return nullptr;
}

std::unique_ptr<activities::ActivityAdapter> VoiceActivityView::makeTivroDash(const VoiceActivityServices &services)
{
    static const QString kVolumeKey = QStringLiteral("tivroDashMusicVolume");
    const activities::TivroDashApi api(services.server);
    QPointer<VoiceActivityView> self(this);
    AppContext *app = m_context.app;
    activities::TivroDashAdapter::Options o;
    o.channelId = services.channelId;
    // Runs for each opening of the picker and builds fresh dependencies. The api, the app and the
    // player factory are captured by value, because the services reference is good just for the
    // duration of makeTivroDash(). The last field, pickFile, stays empty, which makes the picker
    // use the desktop's file chooser.
    o.pickSong = [self, api, app, players = services.mediaPlayers](activities::TivroDashAdapter::Previewing previewing) {
        tivro_dash_view::PickerDeps deps{api, &app->timers(), {}, {}};
        // The factory is wrapped only when there is one; otherwise makePlayer stays empty instead
        // of calling an empty function.
        if (players)
            deps.makePlayer = [players] { return activities::mediaPreviewPlayer(players()); };
        return tivro_dash_view::showTivroDashPicker(self.data(), std::move(deps), std::move(previewing));
    };
    o.showError = [self](const QString &code) {
        // The code is appended to a translation key, so "upload_failed" looks up
        // "tivrodash_error_upload_failed". That same text is passed as the fallback for codes
        // without a translation of their own.
        ToastMessenger *toasts = self ? ToastMessenger::of(self) : nullptr;
        if (toasts)
            toasts->show(Toast{i18n::trOr(QStringLiteral("tivrodash_error_") + code,
                                          i18n::tr(QStringLiteral("tivrodash_error_upload_failed")))});
    };
    o.loadVolume = [app]() { return app->deviceSettings().get(kVolumeKey); };
    // The value is taken by value because a coroutine keeps its parameters in its frame; a
    // reference could dangle while the store is awaited.
    o.storeVolume = [app](QString value) -> QCoro::Task<> { co_await app->deviceSettings().set(kVolumeKey, value); };
    return std::make_unique<activities::TivroDashAdapter>(api, std::move(o));
}

std::unique_ptr<activities::ActivityAdapter> VoiceActivityView::makeQuorinWorld(const VoiceActivityServices &services)
{
    QPointer<VoiceActivityView> self(this);
    AppContext *app = m_context.app;
    activities::QuorinWorldAdapter::Options o;
    o.core = services.core;
    // A function rather than a flag, so a change of mode is seen without building the adapter
    // again.
    o.offgrid = [app] { return app->mode().offgrid(); };
    o.timers = &app->timers();
    o.listen = services.coreListen;
    o.reconnected = services.coreReconnected;
    // Inactive does not count as hidden: a window that merely lost the focus goes on as before.
    // The state listener further down uses the same two states, and both must agree.
    o.appHidden = [] {
        const Qt::ApplicationState state = QGuiApplication::applicationState();
        return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
    };
    // Hats in the world's tint; weapons as they are. Banners have no picture yet: the page gets null.
    o.draw = [](QString kind, QString id) -> QCoro::Task<std::optional<Json>> {
        std::optional<activities::ActivityCosmetic> art;
        if (kind == QLatin1String("hats"))
            art = renderActivityHat(id, defaultActivityHatTint());
        else if (kind == QLatin1String("weapons"))
            art = renderActivityWeapon(id);
        // A kind other than the two above, or a renderer that returned nothing, ends here as an
        // empty result.
        co_return art ? std::optional<Json>(art->toJson()) : std::nullopt;
    };
    o.openRules = [self] {
        if (self)
            quorin_world_view::showRules(self);
    };
    // Turns an action that needs an anchor widget into one without arguments, with this view as
    // the anchor. If the view is gone or the service gave no action, the task simply finishes.
    const auto clanAction = [self](std::function<QCoro::Task<>(QWidget *)> action) {
        return [self, action]() -> QCoro::Task<> {
            if (self && action)
                co_await action(self);
        };
    };
    o.wearClan = clanAction(services.wearClan);
    o.giveTag = clanAction(services.giveClanTag);
    // Falls back to a function that says no, so the adapter has something to call even without the
    // service.
    o.canGiveTag = services.canGiveTag ? services.canGiveTag : std::function<bool()>([] { return false; });
    std::function<void()> unlistenServers;
    auto adapter = std::make_unique<activities::QuorinWorldAdapter>(std::move(o));
    // Taken before ownership moves to the caller. The server listener is tied to the adapter's
    // dispose and the state connection to this view, which keeps the adapter, so both callbacks
    // use this pointer.
    activities::QuorinWorldAdapter *world = adapter.get();
    // The page hears when a server of the user's can be given a tag, or no longer.
    if (services.serversChanged && services.canGiveTag) {
        // Shared, so that copies of the listener work on one remembered answer. Any change of the
        // server list triggers it, but just a flipped answer is passed on: with false remembered
        // and can() now true, the value becomes true and the page is told; the next change that
        // still gives true returns early.
        auto last = std::make_shared<bool>(services.canGiveTag());
        unlistenServers = services.serversChanged([world, last, can = services.canGiveTag] {
            if (can() == *last)
                return;
            *last = !*last;
            world->canGiveTagChanged();
        });
        world->setOnDispose(unlistenServers);
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [world](Qt::ApplicationState state) {
        world->setHidden(state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended);
    });
    return adapter;
}

// The order matters. Pictures and the speech timer stop first, since both call back into the
// controller, and then the window link goes. The adapter is disposed directly only when no
// controller was made, as when the view closes during the load.
VoiceActivityView::~VoiceActivityView()
{
    m_players.dispose();
    if (m_speechTimer)
        m_speechTimer->cancel();
    m_window.reset();
    if (m_controller)
        m_controller->dispose();
    else if (m_adapter)
        m_adapter->dispose();
}

QCoro::Task<> VoiceActivityView::start()
{
    async::OwnerGuard guard(this);
    co_await m_adapter->load();
    // The view may have been destroyed while the adapter loaded, so no member may be touched
    // before this check. There is no further await below, so the rest runs in one go.
    if (!guard)
        co_return;
    activities::ActivityController::Options o;
    o.activity = QString::fromLatin1(m_activity->id);
    o.strings = i18n::trWithPrefix(m_activity->stringPrefix());
    o.speech = m_activity->speech;
    o.language = [] { return i18n::currentLanguage(); };
    if (AppContext *app = m_context.app)
        o.track = [app](const QString &name, const Json &props) {
            async::detach(app->analytics().capture(name, props), "activity event");
        };
    m_controller = std::make_unique<activities::ActivityController>(std::move(o), *m_adapter, m_port);
    // Set here because setContext() returns early as long as there is no controller; a change
    // during the load is in m_context by now.
    m_controller->setDeafened(m_context.members.deafened);
    activities::ActivityWindowConfig config{i18n::tr(QString::fromLatin1(m_activity->titleKey)),
                                            QString::fromLatin1(m_activity->assetDir)};
    // The rhythm ride plays its songs and lobby music from the call's server.
    if (QLatin1String(m_activity->id) == QLatin1String("tivrodash") && m_context.activity &&
        m_context.activity->server.baseUrl)
        if (const QString base = m_context.activity->server.baseUrl(); !base.isEmpty())
            config.mediaPrefixes << base + QStringLiteral("/tivro-dash/");
    activities::ActivityWindowHost *host = m_context.activity ? m_context.activity->windowHost.get() : nullptr;
    m_window = std::make_unique<activities::ActivityWindowLink>(host, m_context.app->timers(), m_port, config);
    m_surface = new ActivitySurface(config.title, *m_window, this);
    m_stack->addWidget(m_surface);
    m_stack->setCurrentWidget(m_surface);
    relink();
    sync();
    // Launched last, when the surface is in front and the controller already has its link and its
    // players.
    m_window->launch();
    if (m_activity->speech)
        pushSpeech();
    Q_EMIT started();
}

// Each run starts the timer for the next one, about 30 times a second, and m_speechTimer holds the
// newest handle for the destructor to cancel. The level is passed as 0.0, so the local and
// speaking flags are what tells members apart.
void VoiceActivityView::pushSpeech()
{
    // Every 33 ms; the controller thins it out for the page.
    QList<QPair<QString, voice_view::SpeechSignals>> members;
    for (const voice::VoiceParticipant &p : m_context.members.participants)
        members.append({p.identity, voice_view::SpeechSignals{p.local, p.speaking, 0.0}});
    m_controller->setSpeech(activities::activitySpeechLevels(members, false));
    m_speechTimer = m_context.app->timers().start(this, std::chrono::milliseconds(33), [this] { pushSpeech(); });
}

void VoiceActivityView::setContext(const VoiceModeViewContext &context)
{
    // Stored before anything else, because relink() and sync() read the context from the member.
    // The game itself stays the one chosen at construction.
    m_context = context;
    if (!m_controller)
        return;
    m_controller->setDeafened(context.members.deafened);
    relink();
    sync();
}

// Gives the controller a new data link when the room has changed, and leaves it alone otherwise,
// so a mere change of members does not replace a working link.
void VoiceActivityView::relink()
{
    media::room::DataTopics *topics = m_context.roomTopics ? m_context.roomTopics() : nullptr;
    QObject *room = topics ? topics->dataOwner() : nullptr;
    // m_linkedRoom is a guarded pointer that turns null when its room is destroyed, so a new room
    // at the same address is not mistaken for the old one.
    if (m_controller->hasLink() && m_linkedRoom.data() == room && room)
        return;
    // No room and no link: nothing to take away. With a link still held the code goes on, and if
    // the topics are gone too, the controller gets null in its place.
    if (!room && !m_controller->hasLink())
        return;
    m_linkedRoom = room;
    m_controller->setLink(
        topics ? std::make_unique<voice_view::LiveKitActivityLink>(*topics, QString::fromLatin1(m_activity->topic))
               : nullptr,
        m_context.localIdentity);
}

// Rebuilds the whole player list from the context on each call, so it can be repeated at any time
// once the controller exists. It runs after the start, on a new context and when a picture has
// come.
void VoiceActivityView::sync()
{
    const voice_view::MemberInputs &in = m_context.members;
    QList<ActivityPerson> persons;
    QStringList ids;
    // Bots are left out here and again in the loop below; the two filters must match, or a bot
    // would take a colour or a place among the players.
    for (const voice::VoiceParticipant &p : in.participants)
        if (!p.identity.startsWith(QLatin1String("bot:")))
            ids << p.identity;
    voice_view::MemberColors colours;
    colours.sync(ids);
    WornCosmetics *worn = m_context.activity ? m_context.activity->cosmetics : nullptr;
    for (const voice::VoiceParticipant &p : in.participants) {
        if (p.identity.startsWith(QLatin1String("bot:")))
            continue;
        ActivityPerson person;
        person.id = p.identity;
        person.name = voice_view::displayName(in, p);
        if (person.name.isEmpty())
            person.name = p.identity;
        // The room's own colours win; the local set built above serves when the context has none.
        person.color = QColor::fromRgba(m_context.colours ? m_context.colours->of(p.identity) : colours.of(p.identity));
        // Worn items are looked up by user id, whereas colours and hats go by the identity in the
        // call.
        const QString userId = activityUserIdOf(in, p.identity);
        person.tint = defaultActivityHatTint();
        if (const QString hat = in.hatsByIdentity.value(p.identity); !hat.isEmpty())
            person.hatId = hat;
        if (worn) {
            // A stored tint replaces the default set above; without one the default stays.
            if (const auto tint = worn->storedHatTint(userId))
                person.tint = *tint;
            person.weaponId = worn->weaponOf(userId);
            person.vehicleId = worn->vehicleOf(userId);
        }
        persons.append(person);
    }
    const QList<activities::ActivityPlayer> players = m_players.build(persons);
    const QString me = m_context.localIdentity;
    if (!me.isEmpty()) {
        auto self = std::find_if(persons.cbegin(), persons.cend(), [&](const ActivityPerson &p) { return p.id == me; });
        ActivityPerson mine;
        if (self != persons.cend()) {
            mine = *self;
        } else {
            // The local member may not be among the participants. The identity then serves as both
            // id and name, with the default tint and no hat, weapon or vehicle.
            mine.id = me;
            mine.name = me;
            mine.color = QColor::fromRgba(colours.of(me));
            mine.tint = defaultActivityHatTint();
        }
        // This can give nothing, in which case setSelf() is skipped and a later sync() tries
        // again.
        if (auto player = m_players.player(mine))
            m_controller->setSelf(*player);
    }
    m_controller->setPlayers(players);
}
