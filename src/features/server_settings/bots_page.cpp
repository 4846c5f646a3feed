/*
 * Shows the bots installed on one server and runs the add, edit, remove and bridge actions as
 * detached coroutines. Data flows one way: load and loadBridge store what the services return in
 * members, and rebuild draws the header, the card and a fresh list from those members and the
 * scope's permissions. Successful bot actions end by calling load again instead of patching the
 * list. Since the page can be destroyed during any wait, the coroutines hold a guarded pointer to
 * it and test that before touching members again.
 */
#include "features/server_settings/bots_page.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/bot_rules.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/bot_service.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/bots/bot_permissions_dialog.h"
#include "features/bots/bot_pickers.h"
#include "features/bots/installed_bots_list.h"
#include "features/discord_bridge/discord_flows.h"
#include "features/server_settings/bot_dialogs.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kCardGap = 28; // px under the bridge card
} // namespace

// Widgets are built first, because rebuild and both loads use them without null checks. The first
// rebuild runs while m_loading is still true and so shows the spinner.
BotsPage::BotsPage(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_session(ctx.session), m_scope(ctx.scope)
{
    setObjectName(QStringLiteral("bots_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_bridgeCard = new QWidget;
    m_bridgeCard->setObjectName(QStringLiteral("bridge_card"));
    auto *card = new QVBoxLayout(m_bridgeCard);
    card->setContentsMargins(0, 0, 0, kCardGap);
    m_bridgeTitle = new SettingsSectionTitle(QString());
    card->addWidget(m_bridgeTitle);
    auto *start = keptAs(new QPushButton, QStringLiteral("discord_import_start"));
    start->setObjectName(QStringLiteral("discord_import_start"));
    setButtonVariant(start, ButtonVariant::filled);
    connect(start, &QPushButton::clicked, this, [this] { async::detach(this, importTask(), "importing a server"); });
    m_bridgeHeader = new SettingsTabHeader(i18n::tr("discord_import_card_sub"), QString(), start);
    card->addWidget(m_bridgeHeader);
    m_disconnect = keptAs(new QPushButton, QStringLiteral("discord_disconnect"));
    m_disconnect->setObjectName(QStringLiteral("discord_disconnect"));
    setButtonVariant(m_disconnect, ButtonVariant::outlined);
    connect(m_disconnect, &QPushButton::clicked, this,
            [this] { async::detach(this, disconnectTask(), "unlinking the bridge"); });
    // Left alignment keeps the button at its own width; without it the column would stretch it
    // across the card.
    card->addWidget(m_disconnect, 0, Qt::AlignLeft);
    m_bridgeCard->hide();
    column->addWidget(m_bridgeCard);

    m_add = keptAs(new GlyphButton(QString(), glyphs::add, 18, ButtonVariant::filled), QStringLiteral("add_bot"));
    m_add->setObjectName(QStringLiteral("add_bot"));
    // The picker opens after the click has been handled.
    connect(m_add, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &BotsPage::requestAdd); });
    m_header = new SettingsTabHeader(i18n::tr("bots"), QString(), m_add);
    column->addWidget(m_header);

    m_body = new QStackedWidget;
    m_spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("bots_list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);

    // A change in the scope can alter the user's permissions, so the add button, the card and the
    // rows are derived again each time.
    connect(&m_scope, &ServerScope::changed, this, &BotsPage::rebuild);
    // The user's bits there come with the member and role lists.
    if (!m_scope.members())
        async::detach(this, m_scope.loadMembers(), "loading members");
    if (!m_scope.roles())
        async::detach(this, m_scope.loadRoles(), "loading roles");
    rebuild();
    // The two reads are independent and may finish in either order; each ends in its own rebuild,
    // so the list doesn't wait for the bridge.
    async::detach(this, load(), "loading installed bots");
    async::detach(this, loadBridge(), "reading the bridge");
}

void BotsPage::changeEvent(QEvent *event)
{
    // m_scroll is the last widget made of those rebuild uses, so once it is set the others exist
    // too.
    if (event->type() == QEvent::LanguageChange && m_scroll) { // once built
        retranslateKept(this);
        m_header->setText(i18n::tr("bots"));
        m_bridgeHeader->setText(i18n::tr("discord_import_card_sub"));
        rebuild(); // the bridge's title and the rows' tooltips
    } else if (event->type() == QEvent::PaletteChange && m_scroll) {
        rebuild(); // the rows read their colours as they are made
    }
    QWidget::changeEvent(event);
}

// Either bit is enough: the mask keeps both, and the result is non-zero if at least one is set.
bool BotsPage::canManage() const
{
    return (m_scope.permissions() & (permissions::kAdministrator | permissions::kManageServer)) != 0;
}

// The toast needs a messenger to be found for this page, but the signal goes out regardless and
// carries the untranslated key, so listeners don't depend on the language.
void BotsPage::showMessage(const QString &key)
{
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::tr(key)});
    Q_EMIT messageShown(key);
}

// Fetches the installed bots and then the user's own access, and publishes both in one rebuild. It
// also serves as the reload after an action.
QCoro::Task<> BotsPage::load()
{
    QPointer<BotsPage> self(this);
    // Without a valid target there is nothing to ask, yet loading must still end, or the spinner
    // would stay up for good.
    if (!m_scope.target().isValid()) {
        m_loading = false;
        rebuild();
        Q_EMIT settled();
        co_return;
    }
    auto listing = m_session.bots().listInstalledBots(m_scope.target());
    ListLoad<Json> installed = co_await std::move(listing);
    if (!self)
        co_return;
    auto asking = m_session.bots().listMyBotsWithAccess();
    const MyBots access = co_await std::move(asking);
    if (!self)
        co_return;
    // A failed listing is drawn as an empty one, with a count of 0.
    m_installed = installed.failed() ? QList<Json>() : std::move(installed.items);
    // When the access query fails, m_canAdd keeps its last value. It starts out true, so a manager
    // still gets the add button if the very first query fails.
    if (!access.failed)
        m_canAdd = access.canCreate;
    // Nothing sets this back to true, so during a reload the previous list stays on view until the
    // new one replaces it.
    m_loading = false;
    rebuild();
    Q_EMIT settled();
}

// Safe to call repeatedly, as it derives everything from members. The header and the card are
// updated before the loading check, so a bridge that answers first shows up while the list still
// spins.
void BotsPage::rebuild()
{
    const bool manage = canManage();
    m_add->setVisible(manage && m_canAdd);
    m_header->setCountLabel(m_loading ? QString() : QString::number(m_installed.size()));
    m_bridgeCard->setVisible(manage && m_bridge.has_value());
    // An empty name means the bridge is available but not linked: the title then invites linking
    // and the disconnect button is hidden. A name such as "Guild" gives the connected title with
    // that name, and the button appears.
    if (m_bridge) {
        m_bridgeTitle->setTitle(m_bridge->isEmpty()
                                    ? i18n::tr("discord_bridge_cta")
                                    : i18n::trArgs("discord_connected", {{QStringLiteral("name"), *m_bridge}}));
        m_disconnect->setVisible(!m_bridge->isEmpty());
    }
    if (m_loading) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    bots_ui::InstalledBotsInputs in;
    in.bots = m_installed;
    in.canManage = manage;
    in.withHeader = false; // the page's own header holds the count and the add button
    in.serverBaseUrl = m_scope.target().baseUrl;
    in.onEditPermissions = [this](const Json &bot) { requestEdit(bot); };
    in.onRemove = [this](const Json &bot) { requestRemove(bot); };
    auto *list = new bots_ui::InstalledBotsList(m_session.app().ui().images(), std::move(in));
    // takeWidget hands ownership back to the page. Calling setWidget directly would delete the old
    // list on the spot, possibly while one of its rows is still handling the click that led here.
    if (QWidget *old = m_scroll->takeWidget()) {
        // Out of the page at once (nothing finds its rows any more), deleted once idle.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_scroll->setWidget(list);
    m_body->setCurrentWidget(m_scroll);
}

void BotsPage::requestAdd()
{
    async::detach(this, addTask(), "adding a bot");
}

void BotsPage::requestEdit(const Json &bot)
{
    async::detach(this, editTask(bot), "changing a bot's permissions");
}

void BotsPage::requestRemove(const Json &bot)
{
    async::detach(this, removeTask(bot), "removing a bot");
}

// Runs the whole add sequence: gather candidates, pick one, choose permissions, install, reload.
// Cancelling either dialog ends it with nothing installed.
QCoro::Task<> BotsPage::addTask()
{
    QPointer<BotsPage> self(this);
    QList<Json> mine;
    try {
        auto listing = m_session.bots().listMyBots();
        mine = co_await std::move(listing);
    } catch (...) {
        // A listing that throws counts as empty, so the user's own bots can still be offered when
        // discovery fails, and the other way round. Only when no candidates remain does the
        // message appear.
        mine.clear();
    }
    if (!self)
        co_return;
    QList<Json> found;
    try {
        auto discovering = m_session.bots().discoverBots();
        found = (co_await std::move(discovering)).bots;
    } catch (...) {
        found.clear();
    }
    if (!self)
        co_return;
    const BotCandidates candidates = botCandidates(mine, found);
    if (candidates.bots.isEmpty()) {
        showMessage(QStringLiteral("no_public_bots"));
        Q_EMIT settled();
        co_return;
    }
    auto picking =
        bots_ui::showBotPickerDialog(this, m_session.app().ui().images(), candidates.bots, candidates.ownIds);
    const std::optional<Json> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    const QString id = botId(*chosen);
    // Copied once, so the permissions dialog and the install that follows refer to the same server
    // even if the scope changes in between.
    const CommunityTarget target = m_scope.target();
    if (!target.isValid() || id.isEmpty()) {
        Q_EMIT settled();
        co_return;
    }
    auto asking = bots_ui::showBotPermissionsDialog(this, botName(*chosen), botRequestedBits(*chosen),
                                                    (m_session.app().offgridMode() ? AppMode::offgrid : AppMode::core));
    const std::optional<bots_ui::BotPermissionsChoice> choice = co_await std::move(asking);
    if (!self || !choice)
        co_return;
    auto installing = m_session.bots().installBotOnServer(target, id, choice->bits);
    const std::optional<QString> refusal = co_await std::move(installing);
    if (!self)
        co_return;
    // A value here is the reason for a refusal, which is mapped to a message key; no value means
    // the bot was installed.
    if (refusal) {
        showMessage(installRefusalKey(*refusal));
        Q_EMIT settled();
        co_return;
    }
    showMessage(QStringLiteral("bot_added"));
    // load emits settled itself, so the success path doesn't emit it a second time.
    auto reloading = load();
    co_await std::move(reloading);
}

// The bot is taken by value because the coroutine outlives the call: a rebuild during the dialog
// replaces the rows, and a reference into them could dangle.
QCoro::Task<> BotsPage::editTask(Json bot)
{
    QPointer<BotsPage> self(this);
    const QString id = botId(bot);
    const CommunityTarget target = m_scope.target();
    if (id.isEmpty() || !target.isValid())
        co_return;
    // Besides the requested bits, the dialog gets those already granted, which addTask has no
    // reason to pass for a bot that is not installed yet.
    auto asking = bots_ui::showBotPermissionsDialog(this, botName(bot), botRequestedBits(bot),
                                                    (m_session.app().offgridMode() ? AppMode::offgrid : AppMode::core),
                                                    botGrantedBits(bot));
    const std::optional<bots_ui::BotPermissionsChoice> choice = co_await std::move(asking);
    if (!self || !choice)
        co_return;
    // A choice without bits is sent as 0, whereas addTask passes the optional on unchanged.
    auto setting = m_session.bots().setBotPermissions(target, id, choice->bits.value_or(0));
    const bool ok = co_await std::move(setting);
    if (!self)
        co_return;
    if (!ok) {
        showMessage(QStringLiteral("action_failed"));
        Q_EMIT settled();
        co_return;
    }
    showMessage(QStringLiteral("bot_updated"));
    auto reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<> BotsPage::removeTask(Json bot)
{
    QPointer<BotsPage> self(this);
    // A bot without an id, or a server without an address, has nothing to ask.
    const QString id = botId(bot);
    // Taken before the question is shown, so the removal goes to the server the user was asked
    // about.
    const CommunityTarget target = m_scope.target();
    if (id.isEmpty() || !target.isValid())
        co_return;
    auto confirming = confirmBotRemoval(this);
    const bool yes = co_await std::move(confirming);
    if (!self || !yes)
        co_return;
    auto removing = m_session.bots().uninstallBot(target, id);
    const bool ok = co_await std::move(removing);
    if (!self)
        co_return;
    if (!ok) {
        showMessage(QStringLiteral("action_failed"));
        Q_EMIT settled();
        co_return;
    }
    showMessage(QStringLiteral("bot_removed_from_server"));
    auto reloading = load();
    co_await std::move(reloading);
}

// Reads the bridge in two steps, availability and then link status, and stores the result only at
// the end, so a rebuild in between still draws the previous state.
QCoro::Task<> BotsPage::loadBridge()
{
    QPointer<BotsPage> self(this);
    // The service is guarded as well as the page, because it is called again after the first wait.
    // After the second wait only the page is needed.
    QPointer<discord::DiscordBridgeService> bridge(&m_session.discordBridge());
    auto checking = bridge->available();
    const bool up = co_await std::move(checking);
    if (!self || !bridge)
        co_return;
    // Stays without a value when the bridge is unavailable, which hides the card.
    std::optional<QString> state;
    if (up) {
        auto reading = bridge->status(m_scope.target().serverId);
        const std::optional<discord::LinkStatus> status = co_await std::move(reading);
        if (!self)
            co_return;
        // Available, so the card may show; an empty string stands for "not linked" and also covers
        // a status that could not be read.
        state = QString();
        if (status && status->linked)
            state = status->guildName.isEmpty() ? QStringLiteral("Discord") : status->guildName;
    }
    m_bridge = state;
    rebuild();
    Q_EMIT bridgeRead();
}

// The flow's outcome isn't looked at; the bridge is read again either way, and the card follows
// what the service then reports.
QCoro::Task<> BotsPage::importTask()
{
    QPointer<BotsPage> self(this);
    auto importing = discord::startDiscordImport(QPointer<QWidget>(this), discord::FlowDeps::forSession(m_session),
                                                 m_scope.target().baseUrl, m_scope.target().serverId);
    co_await std::move(importing);
    if (!self)
        co_return;
    auto reading = loadBridge();
    co_await std::move(reading);
}

// Reads the bridge again only after a confirmed removal; otherwise the card already shows the
// right state.
QCoro::Task<> BotsPage::disconnectTask()
{
    QPointer<BotsPage> self(this);
    auto confirming = discord::confirmDiscordDisconnect(QPointer<QWidget>(this),
                                                        discord::FlowDeps::forSession(m_session),
                                                        m_scope.target().serverId);
    const bool removed = co_await std::move(confirming);
    if (!self || !removed)
        co_return;
    auto reading = loadBridge();
    co_await std::move(reading);
}

} // namespace server_settings
