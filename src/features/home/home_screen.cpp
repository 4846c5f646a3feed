#include "features/home/home_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controls/buttons/kit_text.h"
#include "app/controls/dialogs/dialog_wait.h"
#include "app/controls/dialogs/overlay_host.h"
#include "app/controls/toasts/toast_messenger.h"
#include "app/theme/style_roles.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/voice_session.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/community/channel_service.h"
#include "core/theme/app_colors.h"
#include "features/auth/guest_dialogs.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/home/home_window_watcher.h"
#include "features/home/kicked_banned_dialog.h"
#include "features/home/share_destination_sheet.h"

namespace {
constexpr int kRailWidth = 72;

// The home button's count: the unread messages of the conversations that are not muted.
QCoro::Task<std::optional<int>> pingingUnreadOf(std::weak_ptr<home::ConversationsSource> weak)
{
    std::shared_ptr<home::ConversationsSource> source = weak.lock();
    if (!source)
        co_return std::nullopt;
    auto muted = source->loadMutedConversations();
    co_await std::move(muted);
    auto loading = source->loadConversations();
    const std::optional<QList<Conversation>> conversations = co_await std::move(loading);
    if (!conversations)
        co_return std::nullopt;
    co_return source->pingingUnread(*conversations);
}
constexpr int kSideWidth = 240;
constexpr int kTileSize = 48;
constexpr int kDialogWidth = 440;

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

// A tile's letters: the first letter of up to two words of the server's name.
QString initialsOf(const QString &name)
{
    QString out;
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        out += word.front().toUpper();
        if (out.size() == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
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

void clearLayout(QVBoxLayout *layout)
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
} // namespace

HomeScreen::HomeScreen(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_userId(session.identity().userId.value_or(QString())),
      m_tokenName(nameFromToken(session.app().tokens())),
      m_title(new KitText({}, TextStyleSpec{18, 800}, [] { return AppColors::onSurface(); })),
      m_centre(new KitText({}, TextStyleSpec{22, 900}, [] { return AppColors::onSurface(); })),
      m_signOut(new QPushButton), m_upgrade(new QPushButton), m_home(new QPushButton), m_discover(new QPushButton)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *rail = new QWidget;
    rail->setObjectName(QStringLiteral("home-rail"));
    rail->setFixedWidth(kRailWidth);
    auto *railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(12, 12, 12, 12);
    railColumn->setSpacing(8);
    m_home->setObjectName(QStringLiteral("home-button"));
    m_discover->setObjectName(QStringLiteral("discover-button"));
    for (QPushButton *b : {m_home, m_discover}) {
        b->setFixedSize(kTileSize, kTileSize);
        b->setCheckable(true);
    }
    railColumn->addWidget(m_home);
    m_tiles = new QVBoxLayout;
    m_tiles->setSpacing(8);
    railColumn->addLayout(m_tiles);
    railColumn->addWidget(m_discover);
    railColumn->addStretch(1);
    row->addWidget(rail);

    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("home-side"));
    side->setFixedWidth(kSideWidth);
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(8, 12, 8, 12);
    m_channelRows = new QVBoxLayout;
    m_channelRows->setSpacing(2);
    sideColumn->addLayout(m_channelRows);
    sideColumn->addStretch(1);
    row->addWidget(side);

    auto *main = new QVBoxLayout;
    main->setContentsMargins(24, 16, 24, 16);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_title, 1);
    setButtonVariant(m_upgrade, ButtonVariant::filled);
    setButtonVariant(m_signOut, ButtonVariant::outlined);
    bar->addWidget(m_upgrade);
    bar->addWidget(m_signOut);
    main->addLayout(bar);
    main->addStretch(1);
    m_centre->setObjectName(QStringLiteral("home-centre"));
    m_centre->setAlignment(Qt::AlignHCenter);
    main->addWidget(m_centre, 0, Qt::AlignHCenter);
    main->addStretch(2);
    row->addLayout(main, 1);

    m_voice = std::make_unique<PresenceVoiceSession>(session);
    m_controller = std::make_unique<HomeController>(session, *this, *m_voice);
    connect(m_controller.get(), &HomeController::changed, this, &HomeScreen::sync);
    // Direct messages come from the conversations source: its mute marks and its unread count.
    if (const std::shared_ptr<home::ConversationsSource> source = m_controller->sharedConversations()) {
        const std::weak_ptr<home::ConversationsSource> weak = source;
        m_controller->setDirectMessageHooks({[weak](const QString &id) {
                                                 const auto alive = weak.lock();
                                                 return alive && alive->isConversationMuted(id);
                                             },
                                             [weak] { return pingingUnreadOf(weak); }});
    }

    connect(m_home, &QPushButton::clicked, this, [this] { m_controller->onHomePressed(); });
    connect(m_discover, &QPushButton::clicked, this, [this] { m_controller->onDiscoverPressed(); });
    connect(m_signOut, &QPushButton::clicked, this, [this] { async::detach(this, signOut(), "sign-out"); });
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
    retranslate();
    m_controller->start();
    m_windowWatcher = new HomeWindowWatcher(
        this, [this](HomeController::Lifecycle lifecycle) { m_controller->onLifecycleChanged(lifecycle); },
        [this] { m_controller->onUserActivity(); }, this);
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
    return m_centre->text();
}

void HomeScreen::refreshGuest()
{
    m_guest = m_session && m_session->app().tokens().isGuest();
    m_upgrade->setVisible(m_guest && m_session && bool(m_session->app().shellHooks().guestUpgradeOpener));
}

void HomeScreen::retranslate()
{
    const HomeState &s = m_controller->state();
    const QString name = s.displayName.value_or(m_tokenName);
    m_title->setText(i18n::trArgs(QStringLiteral("home_placeholder_title"), {{QStringLiteral("name"), name}}));
    m_signOut->setText(i18n::tr(QStringLiteral("sign_out")));
    m_upgrade->setText(i18n::tr(QStringLiteral("home_placeholder_upgrade")));
    m_home->setText(QStringLiteral("\u2302"));
    m_home->setToolTip(i18n::tr(QStringLiteral("home_button")));
    m_discover->setText(QStringLiteral("\u2316"));
    m_discover->setToolTip(i18n::tr(QStringLiteral("discover_servers")));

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
    m_centre->setText(centre);
}

void HomeScreen::sync()
{
    const HomeState &s = m_controller->state();
    const bool offgrid = m_controller->isOffgrid();
    m_home->setVisible(!offgrid);
    m_discover->setVisible(!offgrid);
    m_home->setChecked(s.showHome && !s.showDiscover && !s.restoringFromCache);
    m_discover->setChecked(s.showHome && s.showDiscover);
    for (QPushButton *b : {m_home, m_discover})
        setButtonVariant(b, b->isChecked() ? ButtonVariant::filled : ButtonVariant::outlined);
    const std::optional<QString> selection =
        s.selectedServer && !s.showHome ? std::optional(s.selectedServer->id()) : std::nullopt;
    if (s.servers != m_shownServers || selection != m_shownSelection) {
        m_shownServers = s.servers;
        m_shownSelection = selection;
        rebuildRail();
    }
    // The side area lists the channels once the open server's channel is decided (its address is
    // in force then, and the list just loaded is shared).
    const QString serverId = s.channelsLoading ? QString() : selection.value_or(QString());
    if (serverId != m_channelsServerId) {
        m_channelsServerId = serverId;
        m_channels.clear();
        if (!serverId.isEmpty())
            async::detach(this, loadChannels(serverId), "home channel rows");
    }
    rebuildChannels();
    retranslate();
    update();
}

void HomeScreen::rebuildRail()
{
    clearLayout(m_tiles);
    QList<Server> rail = m_shownServers;
    std::stable_sort(rail.begin(), rail.end(), [](const Server &a, const Server &b) {
        return a.position() != b.position() ? a.position() < b.position() : a.id() < b.id();
    });
    for (const Server &server : rail) {
        auto *tile = new QPushButton(initialsOf(server.name()));
        tile->setObjectName(QStringLiteral("server-tile-") + server.id());
        tile->setToolTip(server.name());
        tile->setFixedSize(kTileSize, kTileSize);
        tile->setCheckable(true);
        tile->setChecked(m_shownSelection == server.id());
        setButtonVariant(tile, tile->isChecked() ? ButtonVariant::filled : ButtonVariant::outlined);
        connect(tile, &QPushButton::clicked, this,
                [this, server] { async::detach(this, m_controller->openServer(server), "home open server"); });
        m_tiles->addWidget(tile);
    }
}

void HomeScreen::rebuildChannels()
{
    const HomeState &s = m_controller->state();
    clearLayout(m_channelRows);
    if (m_channelsServerId.isEmpty())
        return;
    for (const Channel &channel : m_channels) {
        const bool voice = channel.type() == QLatin1String("voice");
        auto *rowButton =
            new QPushButton((voice ? QStringLiteral("\U0001F50A ") : QStringLiteral("# ")) + channel.name());
        rowButton->setObjectName(QStringLiteral("channel-row-") + channel.id());
        rowButton->setCheckable(true);
        rowButton->setChecked(s.selectedChannel && s.selectedChannel->id() == channel.id());
        setButtonVariant(rowButton, rowButton->isChecked() ? ButtonVariant::filled : ButtonVariant::text);
        connect(rowButton, &QPushButton::clicked, this, [this, channel] {
            async::detach(this, m_controller->onChannelSelected(channel), "home channel selection");
        });
        m_channelRows->addWidget(rowButton);
    }
}

QCoro::Task<> HomeScreen::loadChannels(QString serverId)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto loading = m_session->channels().loadChannelsResult(serverId, true);
    const ChannelLoadResult result = co_await std::move(loading);
    if (!guard || serverId != m_channelsServerId)
        co_return;
    m_channels = result.channels;
    rebuildChannels();
}

void HomeScreen::showSnack(const home::Snack &snack)
{
    QString text = i18n::trArgs(snack.key, argsOf(snack.args));
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({text, snack.duration, {}, {}});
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
    // The forced password change belongs to the offgrid home, which keeps its own gate for now.
    co_return;
}

void HomeScreen::showKickedBannedDialog(const QString &reason, const QString &banReason)
{
    KickedBannedDialog::openOver(this, reason, banReason);
}

void HomeScreen::showGuestUpgradeBanner()
{
    ToastMessenger *toasts = ToastMessenger::of(this);
    if (!toasts || !m_session || !m_session->app().shellHooks().guestUpgradeOpener)
        return;
    QPointer<HomeScreen> self(this);
    toasts->show({i18n::tr(QStringLiteral("guest_post_join_prompt")), std::chrono::seconds(10),
                  i18n::tr(QStringLiteral("upgrade_account_cta")), [self] {
                      if (self && self->m_session && self->m_session->app().shellHooks().guestUpgradeOpener)
                          self->m_session->app().shellHooks().guestUpgradeOpener(self);
                  }});
}

QCoro::Task<> HomeScreen::signOut()
{
    if (m_guestWarning || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    QPointer<AppContext> app(&m_session->app());
    if (m_guest) {
        // A guest account has no way back in once its tokens are gone.
        auto *dialog = new ChoiceDialog(i18n::tr(QStringLiteral("guest_sign_out_title")),
                                        plainLabel(i18n::tr(QStringLiteral("guest_sign_out_body"))),
                                        i18n::tr(QStringLiteral("cancel")), i18n::tr(QStringLiteral("sign_out")),
                                        kDialogWidth, overlay::hostFor(this));
        dialog->setObjectName(QStringLiteral("guestSignOutDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_guestWarning = dialog;
        auto asking = dialogs::openAndWait(dialog);
        const int answer = co_await std::move(asking);
        if (!guard || answer != QDialog::Accepted)
            co_return;
    }
    // Signing out ends this session, and its root with this screen goes at once: the sign-out
    // starts after the click (or the warning's answer) has been handled.
    QTimer::singleShot(0, app, [app] {
        if (app)
            async::detach(app->tokens().clearTokens(QStringLiteral("user signed out")), "sign-out");
    });
}

void HomeScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
    p.fillRect(QRect(0, 0, kRailWidth, height()), AppColors::deepBackground());
    p.fillRect(QRect(kRailWidth, 0, kSideWidth, height()), AppColors::panelBackground());
    if (!m_painted) {
        m_painted = true;
        if (!m_frameCallbacks.empty())
            QTimer::singleShot(0, this, &HomeScreen::runFrameCallbacks);
    }
}

void HomeScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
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
