/*
 * Assembles the home window and keeps it in step with the controller's state. A change in the
 * controller runs sync(), which shows either the first-load page or the full frame, and then has
 * the side pane, centre, end pane, header, app bar and members follow. The centre is picked as a
 * pane kind plus a text key, and its widget is built on demand for that key. User actions go the
 * other way: to the controller or a helper, and back here as a state change. Longer work runs in
 * detached tasks, mostly tied to an owner that may go first.
 */
#include "features/home/home_screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/analytics/analytics.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/member_snapshot.h"
#include "core/home/link_rules.h"
#include "core/servers/join_flow.h"
#include "core/servers/server_entry.h"
#include "core/home/voice_session.h"
#include "core/utils/links/internal_links.h"
#include "core/l10n/translations.h"
#include "core/services/community/member_service.h"
#include "core/services/mention_patterns.h"
#include "core/services/profile_service.h"
#include "core/shell/core_health.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "core/voice_view/wave_origins.h"
#include "features/auth/offgrid/offgrid_session_ui.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/channel_list/channel_list_pane.h"
#include "features/channel_list/channel_list_view.h"
#include "features/chat/chat_view.h"
#include "features/dm/dm_call_card_host.h"
#include "features/dm/dm_sidebar_home.h"
#include "features/dm/dm_view.h"
#include "features/home/add_server_menu.h"
#include "features/home/centre_switcher.h"
#include "features/home/global_voice_keys.h"
#include "features/home/home_channel_header.h"
#include "features/home/home_end_panes.h"
#include "features/home/home_frame.h"
#include "features/home/home_members.h"
#include "features/home/discover_pane.h"
#include "features/home/home_panes.h"
#include "features/home/home_prompts.h"
#include "features/home/home_search.h"
#include "features/home/home_side_pane.h"
#include "features/home/home_skeletons.h"
#include "features/home/home_titles.h"
#include "features/home/home_voice_room.h"
#include "features/home/home_window_watcher.h"
#include "features/home/kept_drawer_panel.h"
#include "features/home/server_rail.h"
#include "features/home/server_status_panes.h"
#include "features/home/side_drawer.h"
#include "features/home/user_panel.h"
#include "features/home/wear_hat_dialog.h"
#include "features/home/welcome_landing.h"
#include "features/servers/screen_link_context.h"
#include "features/settings/settings_window.h"
#include "features/shell/shell_hooks.h"
#include "core/voice_view/wave_origins.h"
#include "features/voice/voice_wave_stage.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "kit/theme/style_roles.h"

namespace {
constexpr int kBannerCloseIcon = 22; // px
constexpr Glyph kHomeScreenCloseGlyph{0xe5cd};

// The home button's count: the unread messages of the conversations that are not muted.
QCoro::Task<std::optional<int>> pingingUnreadOf(std::weak_ptr<home::ConversationsSource> weak)
{
    // Holds the source for the length of the coroutine, so it survives both waits although the
    // caller keeps only a weak pointer.
    std::shared_ptr<home::ConversationsSource> source = weak.lock();
    if (!source)
        co_return std::nullopt;
    // The mute marks are loaded before the count is taken, as the count leaves muted conversations
    // out and would otherwise rest on older marks.
    auto muted = source->loadMutedConversations();
    co_await std::move(muted);
    auto loading = source->loadConversations();
    const ListLoad<Conversation> conversations = co_await std::move(loading);
    // A failed load gives nullopt and not 0, so that "not known" can be told apart from "nothing
    // unread".
    if (conversations.failed())
        co_return std::nullopt;
    co_return source->pingingUnread(conversations.items);
}

// The name the access token carries, until the profile is read.
QString nameFromToken(const TokenManager &tokens)
{
    const auto &token = tokens.accessToken();
    if (!token)
        return {};
    const auto claims = TokenManager::claimsOf(*token);
    // The type is checked before get<std::string>(), which throws on a JSON value of another type.
    // No token, unreadable claims or a missing name all end in an empty string, which the callers
    // treat as no name.
    if (!claims || !claims->contains("username") || !(*claims)["username"].is_string())
        return {};
    return QString::fromStdString((*claims)["username"].get<std::string>());
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Gone from the screen now; deleted once the click that may have led here returned.
            w->hide();
            w->deleteLater();
        }
        // takeAt() handed the item over, so it has to be deleted here. Deleting the item leaves
        // its widget alone, which is why the widget gets its own deleteLater().
        delete item;
    }
}

} // namespace

// The order of the steps matters. Voice comes before the controller, which takes it by reference;
// the frame comes before the panes that sit in it, and the end panes before the header that uses
// them. The controller is started once its signal is connected and the layout is applied, so that
// its first changes meet a complete window.
HomeScreen::HomeScreen(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_userId(session.identity().userId.value_or(QString())),
      m_tokenName(nameFromToken(session.app().tokens()))
{
    attachVoice(session);
    m_controller = std::make_unique<HomeController>(session, *this, *m_voice);
    watchVoiceRecord();
    // Captures the application context alone and not this window. A shell that set no unreadDot
    // hook is passed over.
    m_controller->setUnreadDot([app = QPointer<AppContext>(&session.app())](bool unread) {
        if (app)
            if (const auto &show = shellHooks(*app).unreadDot)
                show(unread);
    });
    // The callbacks reach the prompts, the members and the other parts through `this`, since those
    // are made further down. They may therefore run only after the constructor has got past them.
    m_frame = new HomeFrame(
        *this, session, *m_controller,
        {[this](qreal startX) { onSwipeStart(startX); }, [this](qreal velocity) { onSwipeEnd(velocity); },
         [this] { async::detach(this, m_controller->onStatusPressed(), "status menu"); },
         [this] { openSettings(std::nullopt); }, [this] { async::detach(this, m_members->pickHat(), "hat picker"); },
         [this] {
             if (!m_session)
                 return;
             async::detach(m_session->app().analytics().capture(QStringLiteral("upgrade_prompt_shown"),
                                                                Json{{"trigger", "panel"}}),
                           "upgrade prompt analytics");
             if (shellHooks(m_session->app()).guestUpgradeOpener)
                 shellHooks(m_session->app()).guestUpgradeOpener(this);
         }});
    m_prompts = new HomePrompts(m_session, *this);
    m_members = new HomeMembers(
        m_session, *m_controller, m_userId, [this] { return m_controller->state().displayName.value_or(m_tokenName); },
        *this);
    m_side = new HomeSidePane(
        m_session, *m_controller, *m_frame->sideHolder(), [this] { closeStartDrawer(); }, this);
    // The end panes get chatView() as a function, so a chat opened there has the same invite,
    // discovery and thread wiring as one in the centre.
    m_end =
        new HomeEndPanes(m_session, *m_controller, *m_frame,
                         {[this](const Server &server, const Channel &channel) { return chatView(server, channel); },
                          [this] { async::detach(this, toggleSearch(), "home search toggle"); }},
                         *this);
    m_header = new HomeChannelHeader(m_session, *m_controller, *m_frame, *m_end, *this);

    connect(m_frame->menuButton(), &QPushButton::clicked, this, [this] {
        // Takes the keyboard focus off the field behind, so that keys typed while the drawer is
        // open do not land in it.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        m_frame->startDrawer()->open();
    });
    connect(m_frame->searchAction(), &QPushButton::clicked, this, [this] {
        async::detach(this, toggleSearch(), "home search toggle");
        m_frame->endDrawer()->open();
    });
    connect(m_frame->membersAction(), &QPushButton::clicked, this, [this] { openEndPanel(); });
    connect(m_frame->moreAction(), &QPushButton::clicked, this, &HomeScreen::showMoreMenu);

    // The rail acts on its own picks (and opens the server menu itself); a narrow window closes its
    // drawer after one.
    connect(m_frame->rail(), &ServerRail::serverPicked, this, &HomeScreen::closeStartDrawer);
    connect(m_frame->rail(), &ServerRail::homePicked, this, &HomeScreen::closeStartDrawer);
    connect(m_frame->rail(), &ServerRail::discoverPicked, this, &HomeScreen::closeStartDrawer);
    connect(m_controller.get(), &HomeController::changed, this, &HomeScreen::sync);
    // The card of an incoming call floats over every pane.
    new dm_view::DmCallCardHost(session, *m_controller, *this);
    // Direct messages come from the conversations source: its mute marks and its unread count.
    if (const std::shared_ptr<home::ConversationsSource> source = m_controller->sharedConversations()) {
        // The hooks live in the controller and hold the source weakly, so they do not keep it
        // alive. Once it is gone, no conversation counts as muted and the unread count is unknown.
        const std::weak_ptr<home::ConversationsSource> weak = source;
        m_controller->setDirectMessageHooks({[weak](const QString &id) {
                                                 const auto alive = weak.lock();
                                                 return alive && alive->isConversationMuted(id);
                                             },
                                             [weak] { return pingingUnreadOf(weak); }});
    }

    // Global keys exist only while voice is connected. Push-to-talk goes through the window's own
    // key handling; mute and deafen switch the session's microphone (nothing without media).
    m_voiceKeys =
        new GlobalVoiceKeys(hotkeys::globalHotkeys(session.app()),
                            {[this] { return m_voice->isConnected(); }, [this] { return m_voice->isPushToTalk(); },
                             [this] {
                                 // A global press is replayed as the key id in the state, so it
                                 // takes the path of a press inside the window. With no
                                 // push-to-talk key set nothing happens; the release below works
                                 // the same way.
                                 if (const auto key = m_controller->state().pttKeyId)
                                     m_controller->handleKeyEvent(*key, home::KeyPhase::down, false);
                             },
                             [this] {
                                 if (const auto key = m_controller->state().pttKeyId)
                                     m_controller->handleKeyEvent(*key, home::KeyPhase::up, false);
                             },
                             [this] { m_voice->toggleMic(); }, [this] { m_voice->toggleDeafen(); }},
                            this);
    // A function and not the keys themselves, so that they are read from the preferences at the
    // time they are needed.
    m_voiceKeys->setKeySource([&prefs = session.app().preferences()] { return GlobalVoiceKeys::storedKeys(prefs); });

    // m_guest is read at the click and not captured here, so a guest whose account has become a
    // full one since gets the ordinary question.
    connect(m_frame->signOutButton(), &QPushButton::clicked, this,
            [this] { async::detach(this, m_prompts->signOut(m_guest), "sign-out"); });
    connect(m_frame->leaveOffgridButton(), &QPushButton::clicked, this, &HomeScreen::leaveOffgrid);
    connect(m_frame->upgradeButton(), &QPushButton::clicked, this, [this] {
        Q_EMIT upgradeRequested();
        if (m_session && shellHooks(m_session->app()).guestUpgradeOpener)
            shellHooks(m_session->app()).guestUpgradeOpener(this);
    });
    // The name is read again, as the token may have changed along with the guest state.
    // refreshGuest() has to run before retranslate(), which passes m_guest on to the user panel.
    session.app().tokens().isGuestNotifier().listen(this, [this](const bool &) {
        if (m_session)
            m_tokenName = nameFromToken(m_session->app().tokens());
        refreshGuest();
        retranslate();
    });
    ToastMessenger::install(this);
    new VoiceWaveStage(session.app().attachment<voice_wave::VoiceWaveOrigins>(), this); // waves over the window
    refreshGuest();
    applyLayout();
    m_controller->start();
    // Pointer events count as activity once the window shows more than the first load.
    m_windowWatcher = new HomeWindowWatcher(
        this, [this](HomeController::Lifecycle lifecycle) { m_controller->onLifecycleChanged(lifecycle); },
        [this] {
            if (!m_controller->state().loadingServers)
                m_controller->onUserActivity();
        },
        this);
    // Paired with the call that takes the offer back at the start of the destructor.
    offerClipSettings(true);
    sync();
}

HomeScreen::~HomeScreen()
{
    offerClipSettings(false);
    // The call goes on: this window's hooks go first, while all they reach is whole; the watcher
    // before the state it reports to; the state next (its stop still speaks to this view).
    detachVoice();
    // Left to the base class, it would be deleted after the members, while its callbacks go
    // through m_controller. So it is ended by hand before the controller.
    delete m_windowWatcher;
    // reset() clears the pointer before it deletes the controller. A sync() set off by the
    // controller's stop therefore finds no controller and returns at once.
    m_controller.reset();
}

void HomeScreen::showMoreMenu()
{
    QPushButton *more = m_frame->moreAction();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("app_bar_more_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto &s = m_controller->state();
    // A channel with a parent gets no threads entry. Without a selected channel the entry stays,
    // since the test fails on the first half.
    if (!(s.selectedChannel && s.selectedChannel->parentChannelId())) {
        QAction *threads = menu->addAction(i18n::tr(QStringLiteral("threads")));
        threads->setObjectName(QStringLiteral("app_bar_threads"));
        connect(threads, &QAction::triggered, this, [this] { openEndPanel(false, true); });
    }
    QAction *pinned = menu->addAction(i18n::tr(QStringLiteral("pinned_messages")));
    pinned->setObjectName(QStringLiteral("app_bar_pinned"));
    connect(pinned, &QAction::triggered, this, [this] { openEndPanel(true, false); });
    // Opens at the button's lower left corner. popup() returns at once and does not wait for a
    // choice, so the menu must outlive this method and frees itself on close.
    menu->popup(more->mapToGlobal(QPoint(0, more->height())));
}

QString HomeScreen::titleText() const
{
    return m_frame->title()->text();
}

QString HomeScreen::centreText() const
{
    // The text of the last retranslate(), which sync() also feeds into the centre's key; it is not
    // worked out anew here.
    return m_centreText;
}

QAbstractButton *HomeScreen::homeButton() const
{
    return m_frame->rail()->homeButton();
}

QAbstractButton *HomeScreen::discoverButton() const
{
    return m_frame->rail()->discoverButton();
}

void HomeScreen::refreshGuest()
{
    m_guest = m_session && m_session->app().tokens().isGuest();
    // The button needs both a guest and a shell that can open the upgrade. The hook is converted
    // to bool to test whether it is set, not called.
    m_frame->upgradeButton()->setVisible(m_guest && m_session &&
                                         bool(shellHooks(m_session->app()).guestUpgradeOpener));
}

QPushButton *HomeScreen::settingsButton() const
{
    return m_frame->userPanel()->settingsButton();
}

void HomeScreen::refreshUserPanel()
{
    if (!m_session)
        return;
    const HomeState &s = m_controller->state();
    UserPanel::Inputs in;
    const std::optional<User> me = m_session->profiles().cachedMe();
    // The display name wins over the name from the token. An empty token name becomes nullopt, so
    // the panel sees "no name" and not a blank one.
    in.lines.username =
        s.displayName ? s.displayName : (m_tokenName.isEmpty() ? std::nullopt : std::optional(m_tokenName));
    if (me)
        in.lines.avatarUrl = me->avatarUrl();
    in.lines.status = s.status;
    in.lines.offgrid = m_controller->isOffgrid();
    in.userId = m_userId.isEmpty() ? std::nullopt : std::optional(m_userId);
    in.guest = m_guest;
    // Nickname, server avatar and hat belong to one server, and the member list in the state can
    // still be that of another. With the list of server 1 loaded and server 2 selected, the ids
    // differ and the panel shows the plain profile until the right list is there.
    if (s.loadedMembers && s.selectedServer && s.loadedMembersServerId == s.selectedServer->id())
        for (const Member &member : *s.loadedMembers)
            if (member.userId() == m_userId) {
                in.lines.nickname = member.nickname();
                in.lines.serverAvatarUrl = member.avatarUrl();
                in.hatId = member.wornHat();
            }
    m_frame->userPanel()->setInputs(in);
}

// Runs on a language change and also on each sync(), because the name, the titles and the centre
// text follow the state as well as the language.
void HomeScreen::retranslate()
{
    const HomeState &s = m_controller->state();
    refreshUserPanel();
    m_frame->title()->setText(i18n::trArgs(QStringLiteral("home_placeholder_title"),
                                           {{QStringLiteral("name"), s.displayName.value_or(m_tokenName)}}));
    m_frame->signOutButton()->setText(i18n::tr(QStringLiteral("log_out")));
    m_frame->upgradeButton()->setText(i18n::tr(QStringLiteral("home_placeholder_upgrade")));
    m_frame->leaveOffgridButton()->setText(i18n::tr(QStringLiteral("offgrid_back_to_vebrin")));
    m_frame->menuButton()->setToolTip(i18n::tr(QStringLiteral("open_navigation_menu")));
    m_frame->searchAction()->setToolTip(i18n::tr(QStringLiteral("search_messages")));
    m_frame->membersAction()->setToolTip(i18n::tr(QStringLiteral("members")));
    m_frame->moreAction()->setToolTip(i18n::tr(QStringLiteral("more_options")));

    m_centreText = home_titles::centreText(s, m_controller->isOffgrid());
    const QString title = appBarTitle();
    // The title may carry a second line. For "ab", a break and "cd" the break is at index 2, so
    // left(2) gives "ab" and mid(3) gives "cd". A further break would stay in the second line.
    // Without a break the second line is nullopt and not empty.
    const qsizetype lineBreak = title.indexOf(QLatin1Char('\n'));
    if (lineBreak < 0)
        m_frame->appBarTitle()->setLines(title, std::nullopt);
    else
        m_frame->appBarTitle()->setLines(title.left(lineBreak), title.mid(lineBreak + 1));
}

QStringList HomeScreen::discoverTabs() const
{
    return home_titles::discoverTabs(m_controller->isOffgrid(), m_guest);
}

QString HomeScreen::appBarTitle() const
{
    return home_titles::appBarTitle(m_controller->state(), discoverTabs());
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void HomeScreen::applyLayout()
{
    // When the frame answers false there is nothing to rearrange, so an ordinary resize keeps the
    // end pane and what the user has open in it.
    if (!m_frame->applyWidth(width()))
        return;
    // The end pane moves between its column and the drawer: made anew in its new place.
    m_end->reset();
    // Fills the end pane again after the reset and lets the centre, the app bar and its actions
    // follow the new width.
    sync();
}

void HomeScreen::closeStartDrawer()
{
    if (m_frame->isNarrow())
        m_frame->startDrawer()->close();
}

void HomeScreen::sync()
{
    // Both the constructor and the destructor have a stretch without a controller, and a call can
    // come in during either.
    if (!m_controller)
        return;
    const HomeState &s = m_controller->state();
    const bool offgrid = m_controller->isOffgrid();
    if (s.loadingServers) {
        // Only the loading page, or the central service's pane when it is down.
        const QString key =
            home_panes::coreDown(m_session, offgrid) ? QStringLiteral("core") : QStringLiteral("loading");
        // The page is made anew only when it changes between the spinner and the service's pane.
        // Other state changes during the load leave the standing widget, and a button the user may
        // be pressing, in place.
        if (key != m_firstLoadKey) {
            m_firstLoadKey = key;
            clearLayout(m_frame->firstLoadPage()->layout());
            QWidget *page = nullptr;
            if (key == QLatin1String("core")) {
                page = home_panes::coreUnreachable(*m_controller);
            } else {
                page = home_panes::spinner(QStringLiteral("home-loading-servers"));
                // Replaces the spinner's general text with the one for the server list. It is set
                // when the page is made, which is why a language change clears m_firstLoadKey.
                if (auto *text = page->findChild<KitText *>())
                    text->setText(i18n::tr(QStringLiteral("loading_servers")));
            }
            m_frame->firstLoadPage()->layout()->addWidget(page);
        }
        m_frame->showFirstLoad(true);
        // The texts stay current during the load, but the panes are not synced until the server
        // list is there.
        retranslate();
        return;
    }
    // Forgotten so that a later load builds its page afresh, even if it is of the same kind as the
    // last one.
    m_firstLoadKey.clear();
    m_frame->showFirstLoad(false);
    m_frame->syncBanner()->setVisible(s.refreshingAfterResume);

    // Comes before the panes: it sets m_centreText, which syncCentre() puts into the key of a chat
    // or voice room. The other way round the centre would be compared by the text of the previous
    // state.
    retranslate();
    m_side->sync();
    syncCentre();
    m_end->sync();
    m_header->sync();
    syncAppBar();
    m_members->sync();

    const bool connected = m_voice->isConnected();
    // The keys are updated only when voice connects or disconnects, not on each state change. The
    // flag is set before the task starts, so a sync() during the update does not start a second
    // one for the same change.
    if (connected != m_wasConnected) {
        m_wasConnected = connected;
        async::detach(this, m_voiceKeys->update(), "home voice keys");
    }
    // paintEvent() draws the panels behind the child widgets, so a changed layout needs a repaint
    // of this widget too.
    update();
}

void HomeScreen::syncCentre()
{
    const HomeState &s = m_controller->state();
    const home::CentreInputs in = home::CentreInputs::of(
        s, m_controller->isOffgrid(), home_panes::coreDown(m_session, m_controller->isOffgrid()), m_frame->isNarrow());
    const home::CentrePane pane = home::chooseCentre(in);
    // The key decides whether the standing pane is still right, so what a pane fixes when it is
    // built has to be part of it. With discovery on tab 1 the key ends in "_1"; moving to tab 2
    // ends it in "_2" and calls for a new pane. For no channel it is the two permission bits,
    // since they decide between creating a channel and waiting for an admin.
    QString key = home::centreKey(pane, s);
    // Panes whose content follows more than their identity carry it in the key the frame uses.
    if (pane == home::CentrePane::noChannel)
        key += QString::number(s.myPermissions & (permissions::kManageChannels | permissions::kAdministrator));
    else if (pane == home::CentrePane::discover)
        key += QLatin1Char('_') + QString::number(s.discoverTabIndex);
    else if (pane == home::CentrePane::channelChat || pane == home::CentrePane::voiceRoom)
        key += QLatin1Char('_') + m_centreText + (in.narrow && in.voiceChannel ? "_narrow" : "");
    m_centrePane = pane;
    // The frame gets a builder and not a widget, so a pane is not made for nothing. Until the
    // first paint the pane goes up without animation, as there is no earlier picture on screen to
    // move from.
    m_frame->centre()->show(
        key, [this, pane] { return buildCentre(pane); }, m_painted && home::centreAnimates(in));
}

// Builds the widget for the chosen pane from the state as it is now. Where a case lacks the
// session or selection it needs, it falls back to a placeholder and not to null, so the centre has
// something to show.
QWidget *HomeScreen::buildCentre(home::CentrePane pane)
{
    using home::CentrePane;
    const HomeState &s = m_controller->state();
    // Reads the selected channel without a check, so both uses below test it first. The id is
    // copied into the callback because the selection can change while the room still stands.
    const auto voiceCentre = [this, &s](QWidget *chat) {
        return home_voice_room::centre(*m_controller, *s.selectedChannel, m_frame->isNarrow(), chat,
                                       [this, id = s.selectedChannel->id()](bool open) { showVoiceChat(id, open); });
    };
    switch (pane) {
    case CentrePane::coreUnreachable:
        return home_panes::coreUnreachable(*m_controller);
    case CentrePane::noServers:
    case CentrePane::selectingServer:
        return home_panes::noServers(*m_controller);
    case CentrePane::offgridEmpty:
    case CentrePane::offgridWelcome:
        return offgridLanding();
    case CentrePane::kickedBanned:
        return home_panes::kickedBanned(*m_controller);
    case CentrePane::channelsLoading:
        return home_panes::spinner(QStringLiteral("channels_loading"));
    case CentrePane::channelsFailed:
        return home_panes::channelsFailed(*m_controller);
    case CentrePane::suspended:
    case CentrePane::serverOffline:
        return new ServerOfflinePane(*m_controller);
    case CentrePane::noChannel:
        return home_panes::noChannel(*m_controller);
    case CentrePane::channelChat:
        if (m_session && s.selectedServer && s.selectedChannel) {
            QWidget *chat = chatView(*s.selectedServer, *s.selectedChannel);
            // A text channel's chat is the pane itself, while a voice channel's chat is handed to
            // the room. The voiceRoom case passes null instead and has no chat in it.
            return s.selectedChannel->isVoice() ? voiceCentre(chat) : chat;
        }
        return home_panes::placeholder(QStringLiteral("chat"), m_centreText);
    case CentrePane::voiceRoom:
        if (!s.selectedChannel)
            return home_panes::placeholder(QStringLiteral("voice-room"), m_centreText);
        return voiceCentre(nullptr);
    case CentrePane::serverChecking:
        return home_panes::spinner(QStringLiteral("server_checking"));
    case CentrePane::discover: // the servers tab is discovery, online only
        // Discovery is passed as a function to be called when its tab needs the view. An empty
        // function stands for no discovery, as in offgrid mode or without a session.
        return home_panes::discoverPane(m_session.data(), *m_controller, discoverTabs(),
                                        i18n::tr(QStringLiteral("discover_people")), s.discoverTabIndex,
                                        m_session && !m_controller->isOffgrid()
                                            ? std::function<QWidget *()>([this] { return discoveryView(); })
                                            : std::function<QWidget *()>());
    case CentrePane::friends:
        if (m_session)
            return home_panes::friendsView(*m_session, *m_controller);
        return home_panes::placeholder(QStringLiteral("friends"), i18n::tr(QStringLiteral("friends")));
    case CentrePane::conversation:
        if (m_session && s.selectedConversation) {
            // Its invites join as a channel's do (chatView).
            auto *dm = new dm_view::DmView(*m_session, *s.selectedConversation, s.conversationUnread);
            dm->setCallHost(home_voice_room::callHost(*m_controller));
            connect(dm, &dm_view::DmView::joinRequested, this, [this](const QString &link, const QString &slug) {
                async::detach(this, joinFromInvite(link, slug), "joining from an invite card");
            });
            return dm;
        }
        return home_panes::placeholder(QStringLiteral("conversation"), appBarTitle());
    case CentrePane::restoring:
        return home_panes::restoringSkeleton();
    case CentrePane::welcome: {
        auto *landing = new WelcomeLanding([this] { m_controller->onOpenFriends(); },
                                           [this] { m_controller->onDiscoverPressed(); });
        landing->setObjectName(QStringLiteral("home-welcome-landing"));
        return landing;
    }
    }
    // The cases above all return, so this serves only a value outside the enumeration. The switch
    // has no default, which lets a compiler warn about a newly added pane that is not handled.
    return new QWidget;
}

// Offgrid with nothing open: connect another self-hosted server, or go back to the central service.
QWidget *HomeScreen::offgridLanding()
{
    // The destructor resets the controller while the child widgets still stand, so the landing's
    // callback checks a weak pointer. The task is tied to the controller, whose coroutine it runs.
    const QPointer<HomeController> controller(m_controller.get());
    auto *landing = new OffgridWelcomeLanding(
        [controller] {
            if (controller)
                async::detach(controller, controller->openConnectServerDialog(), "home offgrid connect");
        },
        [this] { leaveOffgrid(); });
    landing->setObjectName(QStringLiteral("offgrid-welcome"));
    return landing;
}

void HomeScreen::leaveOffgrid()
{
    if (!m_session)
        return;
    // Leaving replaces the root and ends this session: it starts after the click was handled.
    const QPointer<AppContext> app(&m_session->app());
    // The application context is the timer's receiver, so the call still comes when this window is
    // deleted first, and is dropped if the context goes.
    QTimer::singleShot(0, app, [app] {
        if (app)
            async::detach(offgrid_ui::leaveOffgrid(*app), "leaving offgrid mode");
    });
}

void HomeScreen::syncAppBar()
{
    const HomeState &s = m_controller->state();
    // An open conversation brings its own header, so the app bar would be a second one. The
    // conversation can stay selected behind the friends view or discovery, hence the tests for
    // those two.
    const bool conversationOwnsHeader =
        s.showHome && !s.showFriendsView && !s.showDiscover && s.selectedConversation.has_value();
    m_frame->appBar()->setVisible(m_frame->isNarrow() && !conversationOwnsHeader);
    // The three actions all lead to the end pane, so they are shown by the same rule that decides
    // whether there is one.
    const bool channelOpen = home::endPaneExists(home::EndInputs::of(s, m_frame->isNarrow()));
    for (QPushButton *action : {m_frame->searchAction(), m_frame->membersAction(), m_frame->moreAction()})
        action->setVisible(channelOpen);
}

void HomeScreen::togglePinnedPanel()
{
    m_end->togglePinned();
}

void HomeScreen::toggleThreadsPanel()
{
    m_end->toggleThreads();
}

QCoro::Task<> HomeScreen::toggleSearch()
{
    return home_search::toggle(m_session, m_controller.get());
}

void HomeScreen::openEndPanel(bool pinned, bool threads)
{
    m_end->open(pinned, threads);
}

void HomeScreen::showVoiceChat(const QString &channelId, bool open)
{
    m_end->showVoiceChat(channelId, open);
}

void HomeScreen::onSwipeStart(qreal startX)
{
    // Kept until the end of the swipe, which brings the velocity: the decision needs both.
    m_swipeStartX = startX;
}

void HomeScreen::onSwipeEnd(qreal velocity)
{
    if (!m_frame->isNarrow())
        return;
    const bool endExists = home::endPaneExists(home::EndInputs::of(m_controller->state(), m_frame->isNarrow()));
    // The layout direction is passed on because start and end swap sides in a right-to-left
    // language. endExists keeps a swipe from opening an end drawer with nothing to show.
    switch (
        home::swipeResult(m_swipeStartX, velocity, width(), layoutDirection() == Qt::RightToLeft, endExists, false)) {
    case home::SwipeOpens::startDrawer:
        m_frame->startDrawer()->open();
        break;
    case home::SwipeOpens::endDrawer:
        m_frame->endDrawer()->open();
        break;
    case home::SwipeOpens::nothing:
        break;
    }
}

void HomeScreen::showSnack(const home::Snack &snack)
{
    m_prompts->showSnack(snack);
}

// Makes a chat with this window's wiring, for the centre and the end panes alike. It needs a live
// session, which buildCentre() checks before it calls.
QWidget *HomeScreen::chatView(const Server &server, const Channel &channel)
{
    auto *chat = new ChatView(*m_session, CommunityTarget::of(server), channel);
    chat->state().setServerSlug(server.slug());
    if (!m_controller->isOffgrid()) // discovery is the central service's
        chat->setOnOpenDiscovery([this] { m_controller->onDiscoverPressed(); });
    connect(chat, &ChatView::joinRequested, this, [this](const QString &link, const QString &slug) {
        async::detach(this, joinFromInvite(link, slug), "joining from an invite card");
    });
    connect(chat, &ChatView::channelRequested, this, [this](const Channel &thread) {
        HomeController *controller = m_controller.get();
        // Owned by the controller and not by the chat: selecting the thread can replace the very
        // chat that sent the signal.
        async::detach(controller, controller->onChannelSelected(thread), "opening a started thread");
    });
    // The notice step decides which widget comes back, so callers must not count on it being the
    // ChatView itself.
    return withPlanNotice(chat, server);
}

namespace {
// Runs `ready` once the home window shows server `id` (or the entry gave up waiting).
QCoro::Task<> waitForServer(servers::ServerEntry &entry, QString id, std::function<void()> ready)
{
    // The id and the callback are taken by value and live in the coroutine, since the caller's own
    // are gone after the first suspension. The entry is only a reference and has to outlive the
    // wait.
    auto waiting = entry.waitReady(std::move(id));
    co_await std::move(waiting);
    if (ready)
        ready();
}
} // namespace

QCoro::Task<std::optional<QString>> HomeScreen::showServerAddMenu()
{
    if (!m_session)
        co_return std::nullopt;
    // Adding a server spans several dialogs and requests, and this window can go in the meantime.
    // Each callback therefore holds it weakly and does nothing once it is gone.
    QPointer<HomeScreen> self(this);
    AddServerMenu::Opening opening;
    opening.openNow = [self](const QString &id) {
        if (self)
            async::detach(self->m_controller.get(), self->m_controller->loadServers(id), "opening a new server");
    };
    // A new server's premiere waits until its view shows with its channels.
    opening.whenReady = [self](const QString &id, std::function<void()> ready) {
        if (self)
            async::detach(self, waitForServer(self->m_session->app().serverEntry(), id, std::move(ready)),
                          "a premiere waiting for its server");
    };
    auto adding = AddServerMenu::addServer(
        *m_session, this,
        [self](const QString &text) {
            if (self)
                self->m_prompts->toast(text);
        },
        {}, std::move(opening));
    co_return co_await std::move(adding);
}

QCoro::Task<std::optional<QString>> HomeScreen::pickStatus(QString current)
{
    // Not a coroutine: the prompt's task is handed on as it is, with the arguments moved into it.
    // The other one-line prompts below work the same way.
    return m_prompts->pickStatus(std::move(current));
}

QCoro::Task<bool> HomeScreen::confirm(home::Confirmation question)
{
    return m_prompts->confirm(std::move(question));
}

void HomeScreen::afterFirstFrame(std::function<void()> fn)
{
    // `fn` is never run inside this call. Before the first paint it waits for paintEvent() to
    // start the timer; afterwards a timer is started here.
    m_frameCallbacks.push_back(std::move(fn));
    if (m_painted)
        QTimer::singleShot(0, this, &HomeScreen::runFrameCallbacks);
}

void HomeScreen::runFrameCallbacks()
{
    // The list is taken out before the loop because a callback may ask for another frame. That one
    // lands in the emptied member and runs in its own turn, so the loop's vector does not change
    // under it. Two requests after the first paint start two timers: the first runs both callbacks
    // and the second finds the list empty.
    auto callbacks = std::move(m_frameCallbacks);
    m_frameCallbacks.clear();
    for (auto &fn : callbacks)
        fn();
}

QCoro::Task<bool> HomeScreen::showRewardUnlock(RewardGrant grant, int more)
{
    return m_prompts->rewardUnlock(std::move(grant), more);
}

QCoro::Task<> HomeScreen::showModerationNotice(ModerationNotice notice)
{
    return m_prompts->showModerationNotice(std::move(notice));
}

QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>>
HomeScreen::promptOffgridLogin(OffgridBookmark bookmark)
{
    return m_prompts->offgridLogin(std::move(bookmark));
}

QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> HomeScreen::promptOffgridConnect()
{
    return m_prompts->offgridConnect();
}

QCoro::Task<> HomeScreen::openForcedPasswordChange()
{
    m_prompts->openForcedPasswordChange();
    // The task is done once the page has been asked for, not when the password has been changed.
    co_return;
}

void HomeScreen::showKickedBannedDialog(const QString &reason, const QString &banReason)
{
    m_prompts->showKickedBanned(reason, banReason);
}

void HomeScreen::showGuestUpgradeBanner()
{
    // Does nothing while a banner stands, or when the shell has no way to open the upgrade it
    // offers.
    if (m_guestBanner || !m_session || !shellHooks(m_session->app()).guestUpgradeOpener)
        return;
    // Across the top of the frame, with its own close button; shown once per device.
    m_guestBanner = new QWidget;
    m_guestBanner->setObjectName(QStringLiteral("home-guest-banner"));
    auto *row = new QHBoxLayout(m_guestBanner);
    row->setContentsMargins(12, 4, 4, 4);
    QPointer<HomeScreen> self(this);
    row->addWidget(new GuestBannerContent([self] {
                       if (self && self->m_session && shellHooks(self->m_session->app()).guestUpgradeOpener)
                           shellHooks(self->m_session->app()).guestUpgradeOpener(self);
                   }),
                   1);
    auto *close = new GlyphButton(QString(), kHomeScreenCloseGlyph, kBannerCloseIcon, ButtonVariant::text);
    close->setObjectName(QStringLiteral("home-guest-banner-close"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    // Deletes the whole row, including the button that was clicked, so it has to wait until the
    // click has been handled.
    connect(close, &QPushButton::clicked, m_guestBanner, &QObject::deleteLater);
    row->addWidget(close);
    // Index 1 places the banner after the first item of the frame's column. The cast relies on
    // that layout being a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_frame->frame()->layout())->insertWidget(1, m_guestBanner);
}

void HomeScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
    m_frame->paintPanels(p, *this);
    // Only the first paint gets here. The callbacks are left to a timer because they may change or
    // create widgets, which must not happen in the middle of painting. From now on the centre may
    // animate too.
    if (!m_painted) {
        m_painted = true;
        if (!m_frameCallbacks.empty())
            QTimer::singleShot(0, this, &HomeScreen::runFrameCallbacks);
    }
}

void HomeScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_controller) {
        // Every view is made anew in the new language.
        m_side->reset();
        m_end->reset();
        // Without this the sync() below would take the first-load page for current and keep its
        // old text.
        m_firstLoadKey.clear();
        // A blank widget under another key displaces the standing pane. The sync() below then sees
        // a changed key and builds the centre again, although the pane itself is the same.
        m_frame->centre()->show(
            QString(), [] { return new QWidget; }, false);
        sync();
    }
    QWidget::changeEvent(event);
}

QCoro::Task<std::optional<home::ShareDestination>> HomeScreen::pickShareDestination(PendingShare share)
{
    // The sheet shares ownership of the conversations source, so the source stays alive for it
    // even if the controller goes first.
    return m_prompts->pickShareDestination(m_controller->state().servers, m_controller->sharedConversations(),
                                           std::move(share));
}
