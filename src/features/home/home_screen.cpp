#include "features/home/home_screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <stdexcept>

#include "kit/banners/banner_icons.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/gestures/drawer_swipe.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "app/navigation/navigator.h"
#include "kit/theme/style_roles.h"
#include "core/analytics/analytics.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/open_community.h"
#include "core/home/member_snapshot.h"
#include "core/home/voice_session.h"
#include "core/l10n/translations.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/mention_patterns.h"
#include "core/services/profile_service.h"
#include "core/shell/core_health.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/auth/guest_dialogs.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/auth/offgrid/offgrid_session_ui.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/channel_list/channel_list_pane.h"
#include "features/channel_list/channel_list_view.h"
#include "features/channel_list/threads_panel.h"
#include "features/chat/chat_end_panels.h"
#include "features/chat/chat_panels.h"
#include "features/chat/chat_view.h"
#include "features/dm/dm_call_card_host.h"
#include "features/dm/dm_sidebar_home.h"
#include "features/dm/dm_view.h"
#include "features/home/add_server_menu.h"
#include "features/home/centre_switcher.h"
#include "features/home/connection_band.h"
#include "features/home/global_voice_keys.h"
#include "features/home/home_panes.h"
#include "features/home/home_skeletons.h"
#include "features/home/home_window_watcher.h"
#include "features/home/kept_drawer_panel.h"
#include "features/home/kicked_banned_dialog.h"
#include "features/home/server_rail.h"
#include "features/home/server_status_panes.h"
#include "features/home/share_destination_sheet.h"
#include "features/home/side_drawer.h"
#include "features/home/status_menu.h"
#include "features/home/user_panel.h"
#include "features/home/wear_hat_dialog.h"
#include "features/home/welcome_landing.h"
#include "features/settings/settings_window.h"

namespace {
constexpr int kDialogWidth = 440;
constexpr int kAppBarHeight = 56;   // px
constexpr int kAppBarIcon = 22;     // px
constexpr int kBannerSpinner = 16;  // px
constexpr int kSideChatHeader = 48; // px

namespace icon {
constexpr Glyph menu{0xe5d2};
constexpr Glyph people{0xe7fb};
constexpr Glyph moreVert{0xe5d4};
constexpr Glyph close{0xe5cd};
} // namespace icon

// The home button's count: the unread messages of the conversations that are not muted.
QCoro::Task<std::optional<int>> pingingUnreadOf(std::weak_ptr<home::ConversationsSource> weak)
{
    std::shared_ptr<home::ConversationsSource> source = weak.lock();
    if (!source)
        co_return std::nullopt;
    auto muted = source->loadMutedConversations();
    co_await std::move(muted);
    auto loading = source->loadConversations();
    const ListLoad<Conversation> conversations = co_await std::move(loading);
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
    if (!claims || !claims->contains("username") || !(*claims)["username"].is_string())
        return {};
    return QString::fromStdString((*claims)["username"].get<std::string>());
}

QLabel *plainLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

i18n::Args argsOf(const QHash<QString, QString> &args)
{
    i18n::Args out;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        out.emplace_back(it.key(), it.value());
    return out;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Gone from the screen now; deleted once the click that may have led here returned.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void dispose(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

bool coreDown(const SessionContext *session, bool offgrid)
{
    return !offgrid && session &&
           session->app().coreHealth().state().value().reachability == CoreReachability::unreachable;
}

constexpr Glyph kCloseGlyph{0xe5cd};

GlyphButton *iconButton(Glyph glyph, const QString &name)
{
    auto *button = new GlyphButton(QString(), glyph, kAppBarIcon, ButtonVariant::text);
    button->setObjectName(name);
    return button;
}

// The 6 px strip on the start edge of the voice side chat; a horizontal drag resizes the chat.
class SideChatHandle : public QWidget
{
public:
    explicit SideChatHandle(std::function<void(qreal dx)> onDrag) : m_onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("voice_side_chat_resize"));
        setFixedWidth(HomeScreen::kSideChatHandle);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_last = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const qreal x = event->globalPosition().x();
        const qreal dx = x - m_last;
        m_last = x;
        if (dx != 0)
            m_onDrag(dx);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, 1, height()), AppColors::divider());
    }

private:
    std::function<void(qreal)> m_onDrag;
    qreal m_last = 0;
};
// Saves the picked hat as the member's worn hat on the open server ("" for none), then the member
// rows reload; a failed save keeps the old hat.
QCoro::Task<> saveWornHat(QPointer<SessionContext> session, QPointer<HomeController> controller, CommunityTarget server,
                          std::optional<QString> hat)
{
    if (!session)
        co_return;
    auto saving = session->members().patchMemberMe(server, Json{{"worn_hat_id", hat.value_or(QString())}});
    const std::optional<Member> saved = co_await std::move(saving);
    if (saved && controller)
        controller->setState([](HomeState &s) { ++s.membersReloadTick; });
}
} // namespace

HomeScreen::HomeScreen(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_userId(session.identity().userId.value_or(QString())),
      m_tokenName(nameFromToken(session.app().tokens())),
      m_title(new KitText({}, TextStyleSpec{14, 800}, [] { return AppColors::onSurface(); })),
      m_signOut(new QPushButton), m_upgrade(new QPushButton), m_leaveOffgrid(new QPushButton)
{
    m_voice = std::make_unique<PresenceVoiceSession>(session);
    m_controller = std::make_unique<HomeController>(session, *this, *m_voice);

    m_pages = new QStackedLayout(this);
    m_firstLoad = new QWidget;
    m_firstLoad->setObjectName(QStringLiteral("home-first-load"));
    new QVBoxLayout(m_firstLoad);
    m_frame = new QWidget;
    m_pages->addWidget(m_firstLoad);
    m_pages->addWidget(m_frame);

    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // "Syncing" across the top while the app catches up after a resume.
    m_syncBanner = new QWidget;
    m_syncBanner->setObjectName(QStringLiteral("home-syncing"));
    auto *bannerRow = new QHBoxLayout(m_syncBanner);
    bannerRow->setContentsMargins(12, 4, 12, 4);
    bannerRow->addStretch(1);
    bannerRow->addWidget(new banners::BusySpinner(kBannerSpinner));
    auto *syncing =
        new KitText(i18n::tr(QStringLiteral("syncing")), TextStyleSpec{12, 500}, [] { return AppColors::onSurface(); });
    syncing->setObjectName(QStringLiteral("home-syncing-text"));
    bannerRow->addWidget(syncing);
    bannerRow->addStretch(1);
    m_syncBanner->hide();
    column->addWidget(m_syncBanner);
    m_connectionBand = new ConnectionBand(session);
    column->addWidget(m_connectionBand);

    // The narrow window's app bar.
    m_appBar = new QWidget;
    m_appBar->setObjectName(QStringLiteral("home_app_bar"));
    m_appBar->setFixedHeight(kAppBarHeight);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->setSpacing(0);
    m_menuButton = iconButton(icon::menu, QStringLiteral("app_bar_menu"));
    // One line, or two for an open channel: its name over the server (or the thread's parent).
    m_appBarTitle = new PhoneChannelTitle(QString(), std::nullopt);
    m_searchAction = iconButton(glyphs::search, QStringLiteral("app_bar_search"));
    m_membersAction = iconButton(icon::people, QStringLiteral("app_bar_members"));
    m_moreAction = iconButton(icon::moreVert, QStringLiteral("app_bar_more"));
    bar->addWidget(m_menuButton);
    bar->addWidget(m_appBarTitle, 1);
    bar->addWidget(m_searchAction);
    bar->addWidget(m_membersAction);
    bar->addWidget(m_moreAction);
    column->addWidget(m_appBar);

    // The body: left panel, centre, end column.
    m_body = new QWidget;
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_leftHolder = new QVBoxLayout;
    m_leftHolder->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_leftHolder);
    m_centre = new CentreSwitcher;
    m_swipe = new DrawerSwipeDetector(
        session.app().timers(), m_centre, [this](QPointF start) { onSwipeStart(start.x()); },
        [this](qreal velocity) { onSwipeEnd(velocity); });
    row->addWidget(m_swipe, 1);
    m_endColumn = new QWidget;
    m_endColumn->setObjectName(QStringLiteral("home-end-column"));
    m_endHolder = new QVBoxLayout(m_endColumn);
    m_endHolder->setContentsMargins(0, 0, 0, 0);
    m_endColumn->hide();
    row->addWidget(m_endColumn);
    column->addWidget(m_body, 1);
    m_keptSlot = new QWidget(m_body);
    m_keptSlot->setObjectName(QStringLiteral("home-kept-slot"));

    // The left panel: rail, side panel, account row.
    m_leftPanel = new QWidget;
    m_leftPanel->setObjectName(QStringLiteral("home-left-panel"));
    auto *leftRow = new QHBoxLayout(m_leftPanel);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(0);
    m_rail = new ServerRail(*m_controller);
    leftRow->addWidget(m_rail);
    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("home-side"));
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    m_sideHolder = new QVBoxLayout;
    m_sideHolder->setContentsMargins(0, 0, 0, 0);
    sideColumn->addLayout(m_sideHolder, 1);
    auto *account = new QWidget;
    account->setObjectName(QStringLiteral("home-account-row"));
    auto *accountColumn = new QVBoxLayout(account);
    accountColumn->setContentsMargins(10, 8, 10, 10);
    accountColumn->setSpacing(6);
    m_title->hide(); // the user panel names the account
    accountColumn->addWidget(m_title);
    m_userPanel =
        new UserPanel(session.app().ui().imagesPtr(), session.app().timers(),
                      {[this] { async::detach(this, m_controller->onStatusPressed(), "status menu"); },
                       [this] { openSettings(std::nullopt); }, [this] { async::detach(this, pickHat(), "hat picker"); },
                       [this] {
                           if (!m_session)
                               return;
                           async::detach(m_session->app().analytics().capture(QStringLiteral("upgrade_prompt_shown"),
                                                                              Json{{"trigger", "panel"}}),
                                         "upgrade prompt analytics");
                           if (m_session->app().shellHooks().guestUpgradeOpener)
                               m_session->app().shellHooks().guestUpgradeOpener(this);
                       }},
                      nullptr, &session);
    sideColumn->addWidget(m_userPanel);
    auto *accountButtons = new QHBoxLayout;
    setButtonVariant(m_upgrade, ButtonVariant::filled);
    setButtonVariant(m_signOut, ButtonVariant::outlined);
    accountButtons->addWidget(m_upgrade);
    accountButtons->addWidget(m_signOut);
    m_leaveOffgrid->setObjectName(QStringLiteral("home_leave_offgrid"));
    setButtonVariant(m_leaveOffgrid, ButtonVariant::text);
    m_leaveOffgrid->setVisible(m_controller->isOffgrid());
    accountColumn->addWidget(m_leaveOffgrid);
    accountColumn->addLayout(accountButtons);
    sideColumn->addWidget(account);
    leftRow->addWidget(side, 1);

    m_kept = new KeptDrawerPanel(m_leftPanel, m_keptSlot, this);
    m_startDrawer = new SideDrawer(SideDrawer::Edge::start, KeptDrawerPanel::kSlotWidth, this);
    m_endDrawer = new SideDrawer(SideDrawer::Edge::end, kEndDrawerWidth, this);
    connect(m_startDrawer, &SideDrawer::openChanged, this, [this](bool open) {
        if (open)
            m_kept->enterDrawer(m_startDrawer->panelLayout());
        m_kept->drawerChanged(open);
    });
    connect(m_startDrawer, &SideDrawer::closed, this, [this] {
        if (m_narrow)
            m_kept->drawerGone();
    });

    connect(m_menuButton, &QPushButton::clicked, this, [this] {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        m_startDrawer->open();
    });
    connect(m_searchAction, &QPushButton::clicked, this, [this] {
        async::detach(this, toggleSearch(), "home search toggle");
        m_endDrawer->open();
    });
    connect(m_membersAction, &QPushButton::clicked, this, [this] { openEndPanel(); });
    connect(m_moreAction, &QPushButton::clicked, this, [this] {
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("app_bar_more_menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const auto &s = m_controller->state();
        if (!(s.selectedChannel && s.selectedChannel->parentChannelId())) {
            QAction *threads = menu->addAction(i18n::tr(QStringLiteral("threads")));
            threads->setObjectName(QStringLiteral("app_bar_threads"));
            connect(threads, &QAction::triggered, this, [this] { openEndPanel(false, true); });
        }
        QAction *pinned = menu->addAction(i18n::tr(QStringLiteral("pinned_messages")));
        pinned->setObjectName(QStringLiteral("app_bar_pinned"));
        connect(pinned, &QAction::triggered, this, [this] { openEndPanel(true, false); });
        menu->popup(m_moreAction->mapToGlobal(QPoint(0, m_moreAction->height())));
    });

    // The rail acts on its own picks (and opens the server menu itself); a narrow window closes its
    // drawer after one.
    connect(m_rail, &ServerRail::serverPicked, this, &HomeScreen::closeStartDrawer);
    connect(m_rail, &ServerRail::homePicked, this, &HomeScreen::closeStartDrawer);
    connect(m_rail, &ServerRail::discoverPicked, this, &HomeScreen::closeStartDrawer);

    connect(m_controller.get(), &HomeController::changed, this, &HomeScreen::sync);
    // The card of an incoming call floats over every pane.
    new dm_view::DmCallCardHost(session, *m_controller, *this);
    // Direct messages come from the conversations source: its mute marks and its unread count.
    if (const std::shared_ptr<home::ConversationsSource> source = m_controller->sharedConversations()) {
        const std::weak_ptr<home::ConversationsSource> weak = source;
        m_controller->setDirectMessageHooks({[weak](const QString &id) {
                                                 const auto alive = weak.lock();
                                                 return alive && alive->isConversationMuted(id);
                                             },
                                             [weak] { return pingingUnreadOf(weak); }});
    }

    // Global keys exist only while voice is connected. There is no media engine yet: push-to-talk
    // goes through the window's own key handling, mute and deafen have nothing to switch.
    m_voiceKeys =
        new GlobalVoiceKeys({[this] { return m_voice->isConnected(); }, [this] { return m_voice->isPushToTalk(); },
                             [this] {
                                 if (const auto key = m_controller->state().pttKeyId)
                                     m_controller->handleKeyEvent(*key, home::KeyPhase::down, false);
                             },
                             [this] {
                                 if (const auto key = m_controller->state().pttKeyId)
                                     m_controller->handleKeyEvent(*key, home::KeyPhase::up, false);
                             },
                             [] {}, [] {}},
                            this);
    m_voiceKeys->setKeys(GlobalVoiceKeys::storedKeys(session.app().preferences()));

    connect(m_signOut, &QPushButton::clicked, this, [this] { async::detach(this, signOut(), "sign-out"); });
    connect(m_leaveOffgrid, &QPushButton::clicked, this, &HomeScreen::leaveOffgrid);
    connect(m_upgrade, &QPushButton::clicked, this, [this] {
        Q_EMIT upgradeRequested();
        if (m_session && m_session->app().shellHooks().guestUpgradeOpener)
            m_session->app().shellHooks().guestUpgradeOpener(this);
    });
    session.app().tokens().isGuestNotifier().listen(this, [this](const bool &) {
        if (m_session)
            m_tokenName = nameFromToken(m_session->app().tokens());
        refreshGuest();
        retranslate();
    });
    ToastMessenger::install(this);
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
    sync();
}

HomeScreen::~HomeScreen()
{
    // The watcher goes before the state it reports to; the state goes next: its stop still speaks
    // to the voice session and to this view.
    delete m_windowWatcher;
    m_controller.reset();
    m_voice.reset();
}

QString HomeScreen::titleText() const
{
    return m_title->text();
}

QString HomeScreen::centreText() const
{
    return m_centreText;
}

QAbstractButton *HomeScreen::homeButton() const
{
    return m_rail->homeButton();
}

QAbstractButton *HomeScreen::discoverButton() const
{
    return m_rail->discoverButton();
}

void HomeScreen::refreshGuest()
{
    m_guest = m_session && m_session->app().tokens().isGuest();
    m_upgrade->setVisible(m_guest && m_session && bool(m_session->app().shellHooks().guestUpgradeOpener));
}

QCoro::Task<> HomeScreen::pickHat()
{
    // Offgrid only: the hat is worn on the selected server, among those its roles grant.
    const HomeState &s = m_controller->state();
    if (!m_session || !m_controller->isOffgrid() || !s.loadedMembers || !s.selectedServer ||
        s.loadedMembersServerId != s.selectedServer->id())
        co_return;
    std::optional<Member> me;
    for (const Member &member : *s.loadedMembers)
        if (member.userId() == m_userId)
            me = member;
    if (!me)
        co_return;
    QPointer<SessionContext> session = m_session;
    QPointer<HomeController> controller = m_controller.get();
    // Worn on the server whose roles offered the hats, whatever is selected when one is picked.
    const CommunityTarget server = CommunityTarget::of(*s.selectedServer);
    auto picking = WearHatDialog::showPicker(this, *me, [session, controller, server](std::optional<QString> hat) {
        return saveWornHat(session, controller, server, std::move(hat));
    });
    co_await std::move(picking);
}

QPushButton *HomeScreen::settingsButton() const
{
    return m_userPanel->settingsButton();
}

void HomeScreen::refreshUserPanel()
{
    if (!m_session)
        return;
    const HomeState &s = m_controller->state();
    UserPanel::Inputs in;
    const std::optional<User> me = m_session->profiles().cachedMe();
    in.lines.username =
        s.displayName ? s.displayName : (m_tokenName.isEmpty() ? std::nullopt : std::optional(m_tokenName));
    if (me)
        in.lines.avatarUrl = me->avatarUrl();
    in.lines.status = s.status;
    in.lines.offgrid = m_controller->isOffgrid();
    in.userId = m_userId.isEmpty() ? std::nullopt : std::optional(m_userId);
    in.guest = m_guest;
    if (s.loadedMembers && s.selectedServer && s.loadedMembersServerId == s.selectedServer->id())
        for (const Member &member : *s.loadedMembers)
            if (member.userId() == m_userId) {
                in.lines.nickname = member.nickname();
                in.lines.serverAvatarUrl = member.avatarUrl();
                in.hatId = member.wornHat();
            }
    m_userPanel->setInputs(in);
}

void HomeScreen::retranslate()
{
    const HomeState &s = m_controller->state();
    refreshUserPanel();
    m_title->setText(i18n::trArgs(QStringLiteral("home_placeholder_title"),
                                  {{QStringLiteral("name"), s.displayName.value_or(m_tokenName)}}));
    m_signOut->setText(i18n::tr(QStringLiteral("sign_out")));
    m_upgrade->setText(i18n::tr(QStringLiteral("home_placeholder_upgrade")));
    m_leaveOffgrid->setText(i18n::tr(QStringLiteral("offgrid_back_to_vebrin")));
    m_menuButton->setToolTip(i18n::tr(QStringLiteral("open_navigation_menu")));
    m_searchAction->setToolTip(i18n::tr(QStringLiteral("search_messages")));
    m_membersAction->setToolTip(i18n::tr(QStringLiteral("members")));
    m_moreAction->setToolTip(i18n::tr(QStringLiteral("more_options")));

    const auto withServer = [&s](const char *key) {
        return i18n::trArgs(QString::fromLatin1(key),
                            {{QStringLiteral("server"), s.selectedServer ? s.selectedServer->name() : QString()}});
    };
    QString centre;
    if (s.restoringFromCache) {
        QString restoring;
        for (const Server &server : s.servers)
            if (server.id() == s.restoringServerId)
                restoring = server.name();
        centre = i18n::trArgs(QStringLiteral("home_centre_restoring"), {{QStringLiteral("server"), restoring}});
    } else if (s.showHome && !m_controller->isOffgrid()) {
        centre = i18n::tr(s.showDiscover      ? QStringLiteral("discover_servers")
                          : s.showFriendsView ? QStringLiteral("home_centre_friends")
                                              : QStringLiteral("home_button"));
    } else if (!s.selectedServer) {
        centre = i18n::tr(s.loadingServers ? QStringLiteral("home_centre_loading_servers")
                                           : QStringLiteral("home_centre_nothing"));
    } else if (s.kickedBanned.contains(s.selectedServer->id())) {
        centre = withServer("home_centre_removed");
    } else if (s.serverReachable == false) {
        centre = withServer("home_centre_offline");
    } else if (s.selectedChannel) {
        centre =
            i18n::trArgs(QStringLiteral("home_centre_channel"), {{QStringLiteral("channel"), s.selectedChannel->name()},
                                                                 {QStringLiteral("server"), s.selectedServer->name()}});
    } else if (s.channelsLoading) {
        centre = withServer("home_centre_opening");
    } else {
        centre = withServer(s.channelsLoadFailed ? "home_centre_channels_failed" : "home_centre_no_channel");
    }
    m_centreText = centre;
    const QString title = appBarTitle();
    const qsizetype lineBreak = title.indexOf(QLatin1Char('\n'));
    if (lineBreak < 0)
        m_appBarTitle->setLines(title, std::nullopt);
    else
        m_appBarTitle->setLines(title.left(lineBreak), title.mid(lineBreak + 1));
}

QStringList HomeScreen::discoverTabs() const
{
    const bool offgrid = m_controller->isOffgrid();
    QStringList tabs{i18n::tr(QStringLiteral("discover_tab_servers"))};
    if (!offgrid && !m_guest)
        tabs << i18n::tr(QStringLiteral("discover_people"));
    if (!offgrid)
        tabs << i18n::tr(QStringLiteral("discover_tab_bots"));
    return tabs;
}

QString HomeScreen::appBarTitle() const
{
    const HomeState &s = m_controller->state();
    if (!s.showHome && s.selectedServer && s.selectedChannel && s.serverReachable == true) {
        const Channel &channel = *s.selectedChannel;
        if (channel.parentChannelId())
            return channel.name() + QLatin1Char('\n') +
                   (s.threadParentName ? QStringLiteral("# ") + *s.threadParentName : s.selectedServer->name());
        return (channel.isVoice() ? QString() : QStringLiteral("# ")) + channel.name() + QLatin1Char('\n') +
               s.selectedServer->name();
    }
    if (s.showDiscover) {
        const QStringList tabs = discoverTabs();
        return tabs.at(std::clamp(s.discoverTabIndex, 0, int(tabs.size()) - 1));
    }
    if (s.showHome && s.showFriendsView)
        return i18n::tr(QStringLiteral("friends"));
    if (s.showHome && s.selectedConversation) {
        const QString name = s.dmPartner ? s.dmPartner->displayName().value_or(QString()) : QString();
        return name.isEmpty() ? i18n::tr(QStringLiteral("messages")) : name;
    }
    if (!s.showHome && s.selectedServer)
        return i18n::tr(QStringLiteral("select_channel"));
    return i18n::tr(QStringLiteral("home"));
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void HomeScreen::applyLayout()
{
    const bool narrow = home::isNarrowWidth(width());
    if (m_layoutApplied && narrow == m_narrow)
        return;
    m_layoutApplied = true;
    if (!narrow) {
        // Shut first, while the drawer's end still hands the panel back to its slot.
        for (SideDrawer *drawer : {m_startDrawer, m_endDrawer}) {
            drawer->close();
            drawer->finishAnimation();
        }
    }
    m_narrow = narrow;
    if (narrow) {
        m_leftHolder->removeWidget(m_leftPanel);
        m_leftPanel->setMinimumWidth(0);
        m_leftPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_kept->keep();
        m_kept->park();
        m_keptSlot->setFixedHeight(m_body->height());
    } else {
        m_leftPanel->setParent(nullptr);
        m_leftPanel->setFixedWidth(ServerRail::kWidth + kSideWidth);
        m_leftHolder->addWidget(m_leftPanel);
        m_leftPanel->show();
    }
    // The end pane moves between its column and the drawer: made anew in its new place.
    dispose(m_endView);
    m_endView = nullptr;
    m_endKey.clear();
    sync();
}

void HomeScreen::closeStartDrawer()
{
    if (m_narrow)
        m_startDrawer->close();
}

void HomeScreen::sync()
{
    if (!m_controller)
        return;
    const HomeState &s = m_controller->state();
    const bool offgrid = m_controller->isOffgrid();
    if (s.loadingServers) {
        // Only the loading page, or the central service's pane when it is down.
        const QString key = coreDown(m_session, offgrid) ? QStringLiteral("core") : QStringLiteral("loading");
        if (key != m_firstLoadKey) {
            m_firstLoadKey = key;
            clearLayout(m_firstLoad->layout());
            QWidget *page = nullptr;
            if (key == QLatin1String("core")) {
                page = home_panes::coreUnreachable(*m_controller);
            } else {
                page = home_panes::spinner(QStringLiteral("home-loading-servers"));
                if (auto *text = page->findChild<KitText *>())
                    text->setText(i18n::tr(QStringLiteral("loading_servers")));
            }
            m_firstLoad->layout()->addWidget(page);
        }
        m_pages->setCurrentWidget(m_firstLoad);
        retranslate();
        return;
    }
    m_firstLoadKey.clear();
    m_pages->setCurrentWidget(m_frame);
    // A new server's premiere waits until its view shows with its channels.
    if (m_serverReady.second && s.selectedServer && s.selectedServer->id() == m_serverReady.first && !s.channelsLoading)
        std::exchange(m_serverReady, {}).second();
    m_syncBanner->setVisible(s.refreshingAfterResume);

    retranslate();
    syncSide();
    syncCentre();
    syncEnd();
    syncAppBar();
    syncMembers();

    const bool connected = m_voice->isConnected();
    if (connected != m_wasConnected) {
        m_wasConnected = connected;
        async::detach(this, m_voiceKeys->update(), "home voice keys");
    }
    update();
}

void HomeScreen::syncSide()
{
    const HomeState &s = m_controller->state();
    const bool offgrid = m_controller->isOffgrid();
    const std::optional<QString> serverId = s.selectedServer ? std::optional(s.selectedServer->id()) : std::nullopt;
    const bool kicked = serverId && s.kickedBanned.contains(*serverId);
    QString key;
    if (s.restoringFromCache)
        key = QStringLiteral("restoring");
    else if (s.showHome)
        key = offgrid ? QStringLiteral("none") : QStringLiteral("dms");
    else if (coreDown(m_session, offgrid) && serverId && !kicked && s.serverReachable != true)
        key = QStringLiteral("core");
    else if (!serverId)
        key = QStringLiteral("none");
    else if (kicked)
        key = QStringLiteral("removed_") + *serverId;
    else if (!s.serverReachable)
        key = QStringLiteral("checking");
    else if (*s.serverReachable == false)
        key = QStringLiteral("offline");
    else
        key = QStringLiteral("channels_") + *serverId;

    if (key != m_sideKey) {
        m_sideKey = key;
        dispose(m_sideView);
        m_sideView = nullptr;
        m_channelPane = nullptr;
        if (key == QLatin1String("restoring")) {
            std::optional<QString> restoring;
            for (const Server &server : s.servers)
                if (server.id() == s.restoringServerId)
                    restoring = server.name();
            m_sideView = new RestoringChannelSkeleton(restoring);
        } else if (key == QLatin1String("dms"))
            m_sideView = makeHomeDmSidebar(*m_session, *m_controller);
        else if (key == QLatin1String("core"))
            m_sideView = home_panes::coreUnreachable(*m_controller);
        else if (key.startsWith(QLatin1String("removed_")))
            m_sideView = new RemovedServerPane(*m_controller);
        else if (key == QLatin1String("checking"))
            m_sideView = home_panes::spinner(QStringLiteral("side_server_checking"));
        else if (key == QLatin1String("offline"))
            m_sideView = new ServerOfflinePane(*m_controller);
        else if (key.startsWith(QLatin1String("channels_"))) {
            m_channelPane = new ChannelListPane(*m_session, *m_controller, [this] { closeStartDrawer(); });
            m_sideView = m_channelPane;
        } else {
            m_sideView = new QWidget;
        }
        m_sideHolder->addWidget(m_sideView);
    }
}

QAbstractScrollArea *HomeScreen::channelList() const
{
    return m_channelPane ? m_channelPane->view()->rowsView() : nullptr;
}

void HomeScreen::syncCentre()
{
    const HomeState &s = m_controller->state();
    const home::CentreInputs in =
        home::CentreInputs::of(s, m_controller->isOffgrid(), coreDown(m_session, m_controller->isOffgrid()), m_narrow);
    const home::CentrePane pane = home::chooseCentre(in);
    QString key = home::centreKey(pane, s);
    // Panes whose content follows more than their identity carry it in the key the frame uses.
    if (pane == home::CentrePane::noChannel)
        key += QString::number(s.myPermissions & (0x8 | 0x40));
    else if (pane == home::CentrePane::channelChat || pane == home::CentrePane::voiceRoom)
        key += QLatin1Char('_') + m_centreText;
    m_centrePane = pane;
    m_centre->show(
        key, [this, pane] { return buildCentre(pane); }, m_painted && home::centreAnimates(in));
}

QWidget *HomeScreen::buildCentre(home::CentrePane pane)
{
    using home::CentrePane;
    const HomeState &s = m_controller->state();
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
        if (m_session && s.selectedServer && s.selectedChannel)
            return chatView(*s.selectedServer, *s.selectedChannel);
        return home_panes::placeholder(QStringLiteral("chat"), m_centreText);
    case CentrePane::voiceRoom: {
        QWidget *room = home_panes::placeholder(QStringLiteral("voice-room"), m_centreText);
        // The room's own controls come with the voice issues; its chat switch is here already.
        auto *chat = new QPushButton(i18n::tr(QStringLiteral("messages")));
        chat->setObjectName(QStringLiteral("voice-chat-toggle"));
        const QString channelId = s.selectedChannel ? s.selectedChannel->id() : QString();
        connect(chat, &QPushButton::clicked, this, [this, channelId] {
            showVoiceChat(channelId, !m_controller->state().openVoiceChats.contains(channelId));
        });
        static_cast<QVBoxLayout *>(room->layout())->insertWidget(3, chat, 0, Qt::AlignHCenter);
        return room;
    }
    case CentrePane::serverChecking:
        return home_panes::spinner(QStringLiteral("server_checking"));
    case CentrePane::discover: {
        const QStringList tabs = discoverTabs();
        return home_panes::placeholder(QStringLiteral("discover"),
                                       tabs.at(std::clamp(s.discoverTabIndex, 0, int(tabs.size()) - 1)));
    }
    case CentrePane::friends:
        return home_panes::placeholder(QStringLiteral("friends"), i18n::tr(QStringLiteral("friends")));
    case CentrePane::conversation:
        if (m_session && s.selectedConversation) {
            // Its invites join as a channel's do (chatView).
            auto *dm = new dm_view::DmView(*m_session, *s.selectedConversation, s.conversationUnread);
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
    return new QWidget;
}

// Offgrid with nothing open: connect another self-hosted server, or go back to the central service.
QWidget *HomeScreen::offgridLanding()
{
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
    QTimer::singleShot(0, app, [app] {
        if (app)
            async::detach(offgrid_ui::leaveOffgrid(*app), "leaving offgrid mode");
    });
}

void HomeScreen::syncEnd()
{
    const HomeState &s = m_controller->state();
    const home::EndInputs in = home::EndInputs::of(s, m_narrow);
    const home::EndPane pane = home::chooseEndPane(in);
    const QString key = home::endPaneKey(pane, s);
    m_endPane = pane;
    if (key != m_endKey || (pane != home::EndPane::none && !m_endView)) {
        m_endKey = key;
        dispose(m_endView);
        m_endView = nullptr;
        if (pane != home::EndPane::none) {
            m_endView = buildEnd(pane);
            (m_narrow ? m_endDrawer->panelLayout() : m_endHolder)->addWidget(m_endView);
        }
    }
    if (m_narrow) {
        m_endColumn->hide();
        if (pane == home::EndPane::none && m_endDrawer->isOpen())
            m_endDrawer->close();
    } else {
        m_endColumn->setVisible(pane != home::EndPane::none);
        m_endColumn->setFixedWidth(pane == home::EndPane::voiceSideChat ? int(s.voiceSideChatWidth) + kSideChatHandle
                                                                        : kEndWidth);
    }
}

QWidget *HomeScreen::buildEnd(home::EndPane pane)
{
    using home::EndPane;
    const HomeState &s = m_controller->state();
    if (pane == EndPane::voiceSideChat && s.selectedChannel)
        return buildSideChat(*s.selectedChannel);
    if (pane == EndPane::threads && m_controller->session()) {
        auto *panel = new ThreadsPanel(*m_controller->session(),
                                       s.selectedServer ? CommunityTarget::of(*s.selectedServer) : CommunityTarget{},
                                       s.myPermissions);
        QPointer<HomeScreen> self(this);
        panel->setOnThreadSelected([self](const Channel &thread) {
            if (!self)
                return;
            if (self->m_narrow)
                self->m_endDrawer->close();
            self->m_controller->setState([](HomeState &st) { st.threadsPanelOpen = false; });
            async::detach(self, self->m_controller->onChannelSelected(thread), "home thread selection");
        });
        panel->setOnClose([self] {
            if (!self)
                return;
            self->toggleThreadsPanel();
            if (self->m_narrow)
                self->m_endDrawer->close();
        });
        return panel;
    }
    if (pane == EndPane::members) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("members-pane"));
        auto *column = new QVBoxLayout(box);
        column->addWidget(new KitText(i18n::tr(QStringLiteral("members")), TextStyleSpec{14, 800},
                                      [] { return AppColors::onSurface(); }));
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("members-list"));
        list->setFrameShape(QFrame::NoFrame);
        QPalette clear = list->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        list->setPalette(clear);
        if (s.loadedMembersServerId == (s.selectedServer ? std::optional(s.selectedServer->id()) : std::nullopt) &&
            s.loadedMembers)
            for (const Member &member : *s.loadedMembers)
                list->addItem(member.effectiveName());
        column->addWidget(list, 1);
        return box;
    }
    QString view;
    QString title;
    std::function<void()> onClose;
    switch (pane) {
    case EndPane::search:
        view = QStringLiteral("search");
        title = i18n::tr(QStringLiteral("search_messages"));
        onClose = [this] { async::detach(this, toggleSearch(), "home search toggle"); };
        break;
    case EndPane::threads:
        view = QStringLiteral("threads");
        title = i18n::tr(QStringLiteral("threads"));
        onClose = [this] { toggleThreadsPanel(); };
        break;
    default:
        view = QStringLiteral("pinned");
        title = i18n::tr(QStringLiteral("pinned_messages"));
        onClose = [this] { togglePinnedPanel(); };
        break;
    }
    if (m_session) {
        const auto closePanel = [this, onClose] {
            onClose();
            if (m_narrow)
                m_endDrawer->close();
        };
        if (QWidget *panel = chat_panes::endPanel(*m_session, s, pane, closePanel,
                                                  [this] { return qobject_cast<ChatView *>(m_centre->view()); }))
            return panel;
    }
    QWidget *box = home_panes::placeholder(view, title);
    auto *close = iconButton(icon::close, view + QStringLiteral("-close"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    connect(close, &QPushButton::clicked, this, [this, onClose] {
        onClose();
        if (m_narrow)
            m_endDrawer->close();
    });
    static_cast<QVBoxLayout *>(box->layout())->insertWidget(0, close, 0, Qt::AlignRight);
    return box;
}

QWidget *HomeScreen::buildSideChat(const Channel &channel)
{
    auto *chat = new QWidget;
    chat->setObjectName(QStringLiteral("voice_side_chat_") + channel.id());
    auto *row = new QHBoxLayout(chat);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *handle = new SideChatHandle([this](qreal dx) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        m_controller->setState([dx, rtl](HomeState &s) {
            s.voiceSideChatWidth = home::sideChatWidthAfterDrag(s.voiceSideChatWidth, dx, rtl);
        });
    });
    m_sideChatHandle = handle;
    row->addWidget(handle);
    auto *column = new QVBoxLayout;
    auto *header = new QHBoxLayout;
    auto *title = new KitText(
        i18n::trArgs(QStringLiteral("home_side_chat_title"), {{QStringLiteral("channel"), channel.name()}}),
        TextStyleSpec{14, 800}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
    title->setFixedHeight(kSideChatHeader);
    header->addWidget(title, 1);
    auto *close = iconButton(icon::close, QStringLiteral("voice_side_chat_close"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    const QString id = channel.id();
    connect(close, &QPushButton::clicked, this, [this, id] { showVoiceChat(id, false); });
    header->addWidget(close);
    column->addLayout(header);
    const HomeState &s = m_controller->state();
    column->addWidget(m_session && s.selectedServer
                          ? chatView(*s.selectedServer, channel)
                          : home_panes::placeholder(QStringLiteral("side-chat"), channel.name()),
                      1);
    row->addLayout(column, 1);
    return chat;
}

void HomeScreen::syncAppBar()
{
    const HomeState &s = m_controller->state();
    const bool conversationOwnsHeader =
        s.showHome && !s.showFriendsView && !s.showDiscover && s.selectedConversation.has_value();
    m_appBar->setVisible(m_narrow && !conversationOwnsHeader);
    const bool channelOpen = home::endPaneExists(home::EndInputs::of(s, m_narrow));
    for (QPushButton *action : {m_searchAction, m_membersAction, m_moreAction})
        action->setVisible(channelOpen);
}

void HomeScreen::syncMembers()
{
    const HomeState &s = m_controller->state();
    const bool wanted = !s.showHome && s.selectedServer && s.serverReachable == true &&
                        !s.kickedBanned.contains(s.selectedServer->id());
    const QString serverId =
        wanted ? s.selectedServer->id() + QLatin1Char('#') + QString::number(s.membersReloadTick) : QString();
    if (serverId == m_membersServerId)
        return;
    m_membersServerId = serverId;
    if (wanted)
        async::detach(this, loadMembers(CommunityTarget::of(*s.selectedServer)), "home members");
}

QCoro::Task<> HomeScreen::loadMembers(CommunityTarget server)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    const QString serverId = server.serverId;
    auto loading = m_session->members().loadMembers(server);
    const ListLoad<Member> load = co_await std::move(loading);
    if (!guard || !m_session || load.failed() || !m_controller->state().selectedServer ||
        m_controller->state().selectedServer->id() != serverId)
        co_return;
    const QString serverBase = ApiConfig::currentCommunityBaseUrl(m_session->api());
    std::optional<Member> me;
    m_controller->setState([&](HomeState &s) { me = home::applyMemberSnapshot(s, load.items, m_userId, serverBase); });
    if (me) {
        const QString username = m_controller->state().displayName.value_or(m_tokenName);
        const QStringList patterns = permissions::buildMentionPatterns(&*me, username);
        m_session->mentionPatterns().setPatterns(serverBase, QSet<QString>(patterns.begin(), patterns.end()));
    }
    // The member pane shows the new list.
    if (m_endPane == home::EndPane::members) {
        dispose(m_endView);
        m_endView = nullptr;
        syncEnd();
    }
}

void HomeScreen::togglePinnedPanel()
{
    m_controller->setState([](HomeState &s) {
        s.pinnedPanelOpen = !s.pinnedPanelOpen;
        if (s.pinnedPanelOpen) {
            s.searchOpen = false;
            s.threadsPanelOpen = false;
        }
    });
}

void HomeScreen::toggleThreadsPanel()
{
    m_controller->setState([](HomeState &s) {
        s.threadsPanelOpen = !s.threadsPanelOpen;
        if (s.threadsPanelOpen) {
            s.searchOpen = false;
            s.pinnedPanelOpen = false;
        }
    });
}

QCoro::Task<> HomeScreen::toggleSearch()
{
    async::OwnerGuard guard(this);
    if (m_controller->state().searchOpen) {
        m_controller->setState([](HomeState &s) {
            s.searchOpen = false;
            s.searchChannels = {};
            s.searchChannelsFailure.reset();
        });
        co_return;
    }
    if (!m_controller->state().selectedServer || !m_session)
        co_return;
    // A failed list opens the search too: the panel says why and lists the channels again.
    auto loading = SearchResultsPanel::loadScope(m_session, CommunityTarget::of(*m_controller->state().selectedServer));
    const ListLoad<Channel> scope = co_await std::move(loading);
    if (!guard)
        co_return;
    m_controller->setState([&](HomeState &s) {
        s.searchOpen = true;
        s.threadsPanelOpen = false;
        s.searchChannels = scope.items;
        s.searchChannelsFailure = scope.failure;
    });
}

void HomeScreen::openEndPanel(bool pinned, bool threads)
{
    m_controller->setState([pinned, threads](HomeState &s) {
        s.searchOpen = false;
        s.threadsPanelOpen = threads;
        s.pinnedPanelOpen = pinned;
    });
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    if (m_narrow)
        m_endDrawer->open();
}

void HomeScreen::showVoiceChat(const QString &channelId, bool open)
{
    m_controller->setState([&](HomeState &s) {
        if (open)
            s.openVoiceChats.insert(channelId);
        else
            s.openVoiceChats.remove(channelId);
    });
}

void HomeScreen::onSwipeStart(qreal startX)
{
    m_swipeStartX = startX;
}

void HomeScreen::onSwipeEnd(qreal velocity)
{
    if (!m_narrow)
        return;
    const bool endExists = home::endPaneExists(home::EndInputs::of(m_controller->state(), m_narrow));
    switch (
        home::swipeResult(m_swipeStartX, velocity, width(), layoutDirection() == Qt::RightToLeft, endExists, false)) {
    case home::SwipeOpens::startDrawer:
        m_startDrawer->open();
        break;
    case home::SwipeOpens::endDrawer:
        m_endDrawer->open();
        break;
    case home::SwipeOpens::nothing:
        break;
    }
}

void HomeScreen::showSnack(const home::Snack &snack)
{
    QString text = i18n::trArgs(snack.key, argsOf(snack.args));
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({text, snack.duration, {}, {}});
}

void HomeScreen::toastText(const QString &text)
{
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({text, home::Snack::kDuration, {}, {}});
}

QWidget *HomeScreen::chatView(const Server &server, const Channel &channel)
{
    auto *chat = new ChatView(*m_session, CommunityTarget::of(server), channel.toJson());
    connect(chat, &ChatView::joinRequested, this, [this](const QString &link, const QString &slug) {
        async::detach(this, joinFromInvite(link, slug), "joining from an invite card");
    });
    return chat;
}

QCoro::Task<> HomeScreen::joinFromInvite(QString inviteUrl, QString slug)
{
    if (!m_session)
        co_return;
    QPointer<HomeScreen> self(this);
    auto joining = JoinDialog::joinFromLink(*m_session, std::move(inviteUrl), std::move(slug),
                                            m_controller->state().servers, [self](const QString &text) {
                                                if (self)
                                                    self->toastText(text);
                                            });
    const std::optional<QString> joined = co_await std::move(joining);
    if (!self || !joined)
        co_return;
    const HomeState &s = m_controller->state();
    // Already showing (a conversation shows over the home view, whatever server was selected).
    if (!s.showHome && s.selectedServer && !joined->isEmpty() && s.selectedServer->id() == *joined)
        co_return;
    const auto listed = std::find_if(s.servers.cbegin(), s.servers.cend(),
                                     [&joined](const Server &server) { return server.id() == *joined; });
    HomeController *controller = m_controller.get();
    if (listed != s.servers.cend())
        async::detach(controller, controller->openServer(*listed), "opening an invited server");
    else // joined just now: the list is loaded again with the server selected
        async::detach(controller, controller->loadServers(joined->isEmpty() ? std::nullopt : joined),
                      "opening a joined server");
}

void HomeScreen::openSettings(std::optional<QString> tab)
{
    if (!m_session)
        return;
    const HomeState &s = m_controller->state();
    SettingsInputs inputs;
    inputs.initialTab = tab;
    if (s.selectedServer) {
        inputs.selectedServerId = s.selectedServer->id();
        inputs.server = CommunityTarget::of(*s.selectedServer);
        inputs.canManageServerEmoji =
            s.selectedServer->ownerId() == m_userId ||
            (s.myPermissions & (permissions::kAdministrator | permissions::kManageEmojiPolicy)) != 0;
    }
    const QPointer<HomeController> controller(m_controller.get());
    inputs.removeServer = [controller](const QString &serverId, bool isOwner) {
        if (controller)
            controller->removeServerFromList(serverId, isOwner);
    };
    if (!SettingsWindow::openOver(this, *m_session, std::move(inputs)))
        HomeView::openSettings(tab);
}

QCoro::Task<std::optional<QString>> HomeScreen::showServerAddMenu()
{
    if (!m_session)
        co_return std::nullopt;
    QPointer<HomeScreen> self(this);
    AddServerMenu::Opening opening;
    opening.openNow = [self](const QString &id) {
        if (self)
            async::detach(self->m_controller.get(), self->m_controller->loadServers(id), "opening a new server");
    };
    opening.whenReady = [self](const QString &id, std::function<void()> ready) {
        if (self) {
            self->m_serverReady = {id, std::move(ready)};
            self->sync();
        }
    };
    auto adding = AddServerMenu::addServer(
        *m_session, this,
        [self](const QString &text) {
            if (self)
                self->toastText(text);
        },
        {}, std::move(opening));
    co_return co_await std::move(adding);
}

QCoro::Task<std::optional<QString>> HomeScreen::pickStatus(QString current)
{
    auto picking = StatusMenu::pick(this, std::move(current));
    co_return co_await std::move(picking);
}

QCoro::Task<bool> HomeScreen::confirm(home::Confirmation question)
{
    async::OwnerGuard guard(this);
    auto *dialog = new ChoiceDialog(
        i18n::tr(question.titleKey), plainLabel(i18n::trArgs(question.bodyKey, argsOf(question.args))),
        i18n::tr(question.cancelKey), i18n::tr(question.confirmKey), kDialogWidth, overlay::hostFor(this));
    dialog->setObjectName(question.id + QStringLiteral("-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_question = dialog;
    auto asking = dialogs::openAndWait(dialog);
    const int answer = co_await std::move(asking);
    co_return guard &&answer == QDialog::Accepted;
}

void HomeScreen::afterFirstFrame(std::function<void()> fn)
{
    m_frameCallbacks.push_back(std::move(fn));
    if (m_painted)
        QTimer::singleShot(0, this, &HomeScreen::runFrameCallbacks);
}

void HomeScreen::runFrameCallbacks()
{
    auto callbacks = std::move(m_frameCallbacks);
    m_frameCallbacks.clear();
    for (auto &fn : callbacks)
        fn();
}

QCoro::Task<> HomeScreen::showModerationNotice(ModerationNotice notice)
{
    QString text = notice.facts;
    if (!notice.reason.isEmpty())
        text += QStringLiteral("\n\n") +
                i18n::trArgs(QStringLiteral("moderation_notice_reason"), {{QStringLiteral("reason"), notice.reason}});
    if (!notice.contactEmail.isEmpty())
        text += QStringLiteral("\n\n") + i18n::trArgs(QStringLiteral("moderation_notice_contact"),
                                                      {{QStringLiteral("email"), notice.contactEmail}});
    auto *dialog = new ChoiceDialog(i18n::tr(QStringLiteral("moderation_notice_title")), plainLabel(text), QString(),
                                    i18n::tr(QStringLiteral("close")), kDialogWidth, overlay::hostFor(this));
    dialog->cancelButton()->hide();
    dialog->setObjectName(QStringLiteral("moderation-notice-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_question = dialog;
    auto waiting = dialogs::openAndWait(dialog);
    co_await std::move(waiting);
}

QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>>
HomeScreen::promptOffgridLogin(OffgridBookmark bookmark)
{
    if (!m_session)
        co_return std::nullopt;
    co_return co_await showServerLoginDialog(this, m_session->app(), std::move(bookmark));
}

QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> HomeScreen::promptOffgridConnect()
{
    if (!m_session)
        co_return std::nullopt;
    co_return co_await showConnectServerDialog(this, m_session->app());
}

QCoro::Task<> HomeScreen::openForcedPasswordChange()
{
    // Above the home window, in its session's navigator; it refuses to be left before it is done.
    if (!m_session)
        co_return;
    const CommunityTarget server = home::openCommunity(*m_session);
    if (Navigator *navigator = Navigator::of(this))
        navigator->push({QStringLiteral("offgrid_change_password"), [session = m_session, server]() -> QWidget * {
                             if (!session)
                                 throw std::logic_error("the session has ended");
                             return new OffgridChangePasswordScreen(session->app(), server, true);
                         }});
    co_return;
}

void HomeScreen::showKickedBannedDialog(const QString &reason, const QString &banReason)
{
    KickedBannedDialog::openOver(this, reason, banReason);
}

void HomeScreen::showGuestUpgradeBanner()
{
    if (m_guestBanner || !m_session || !m_session->app().shellHooks().guestUpgradeOpener)
        return;
    // Across the top of the frame, with its own close button; shown once per device.
    m_guestBanner = new QWidget;
    m_guestBanner->setObjectName(QStringLiteral("home-guest-banner"));
    auto *row = new QHBoxLayout(m_guestBanner);
    row->setContentsMargins(12, 4, 4, 4);
    QPointer<HomeScreen> self(this);
    row->addWidget(new GuestBannerContent([self] {
                       if (self && self->m_session && self->m_session->app().shellHooks().guestUpgradeOpener)
                           self->m_session->app().shellHooks().guestUpgradeOpener(self);
                   }),
                   1);
    auto *close = iconButton(kCloseGlyph, QStringLiteral("home-guest-banner-close"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    connect(close, &QPushButton::clicked, m_guestBanner, &QObject::deleteLater);
    row->addWidget(close);
    static_cast<QVBoxLayout *>(m_frame->layout())->insertWidget(1, m_guestBanner);
}

QCoro::Task<> HomeScreen::signOut()
{
    if (m_signOutQuestion || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    QPointer<AppContext> app(&m_session->app());
    // A guest account has no way back in once its tokens are gone: its question says so.
    auto *dialog = new ChoiceDialog(
        i18n::tr(m_guest ? QStringLiteral("guest_sign_out_title") : QStringLiteral("log_out_confirm_title")),
        plainLabel(i18n::tr(m_guest ? QStringLiteral("guest_sign_out_body") : QStringLiteral("log_out_confirm_body"))),
        i18n::tr(QStringLiteral("cancel")), i18n::tr(QStringLiteral("sign_out")), kDialogWidth,
        overlay::hostFor(this));
    dialog->setObjectName(m_guest ? QStringLiteral("guestSignOutDialog") : QStringLiteral("signOutDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_signOutQuestion = dialog;
    auto asking = dialogs::openAndWait(dialog);
    const int answer = co_await std::move(asking);
    if (!guard || answer != QDialog::Accepted)
        co_return;
    // Signing out ends this session, and its root with this screen goes at once: the sign-out
    // starts after the answer has been handled.
    QTimer::singleShot(0, app, [app] {
        if (app)
            async::detach(app->tokens().clearTokens(QStringLiteral("user signed out")), "sign-out");
    });
}

void HomeScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
    if (m_leftPanel->isVisible()) {
        const QRect left(m_leftPanel->mapTo(this, QPoint(0, 0)), m_leftPanel->size());
        p.fillRect(left, AppColors::panelBackground());
        p.fillRect(QRect(left.topLeft(), QSize(ServerRail::kWidth, left.height())), AppColors::deepBackground());
    }
    if (m_appBar->isVisible())
        p.fillRect(QRect(m_appBar->mapTo(this, QPoint(0, 0)), m_appBar->size()), AppColors::panelBackground());
    // The end column is a panel in both brightnesses; its views draw on it without a fill of their own.
    if (m_endColumn->isVisible())
        p.fillRect(QRect(m_endColumn->mapTo(this, QPoint(0, 0)), m_endColumn->size()), AppColors::panelBackground());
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
        m_sideKey.clear();
        m_endKey.clear();
        m_firstLoadKey.clear();
        m_centre->show(
            QString(), [] { return new QWidget; }, false);
        sync();
    }
    QWidget::changeEvent(event);
}

QCoro::Task<std::optional<home::ShareDestination>> HomeScreen::pickShareDestination(PendingShare share)
{
    if (!m_session)
        co_return std::nullopt;
    auto picking = ShareDestinationSheet::pick(overlay::hostFor(this), *m_session, m_controller->state().servers,
                                               m_controller->sharedConversations(), std::move(share));
    co_return co_await std::move(picking);
}
