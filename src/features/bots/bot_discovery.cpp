/*
 * Builds the searchable grid of public bots and runs the steps that put one on a server. The
 * header controls are made once; rebuild() replaces the scroll area's page from m_loading, m_bots,
 * m_canCreate and m_installing. load() fills m_bots, and a request number keeps answers to
 * outdated searches out. Adding from a card or from the details view ends in addTask(), which
 * awaits the server list, the server picker, the permissions dialog and the installation in that
 * order, and checks after each wait that the page still exists.
 */
#include "features/bots/bot_discovery.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/bots/bot_rules.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/bot_rules.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/server_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/responsive.h"
#include "features/bots/bot_card.h"
#include "features/bots/bot_details_view.h"
#include "features/bots/bot_permissions_dialog.h"
#include "features/bots/bot_pickers.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace bots_ui {

namespace {

constexpr int kCreateTop = 16;  // px above the create button
constexpr int kGridTop = 16;    // px above the first row
constexpr int kGridBottom = 24; // px under the last row
constexpr int kEmptyIcon = 48;  // px
constexpr Glyph kRobotGlyph{0xf06c};

// May the user add bots to `server`: its owner, or a member holding administrator or manage-server
// there. The target lives in this frame for as long as the check runs.
QCoro::Task<bool> mayInstallOn(BotService *service, Server server)
{
    const CommunityTarget target = CommunityTarget::of(server);
    auto checking = service->canInstallBotsOn(target, server.ownerId());
    const bool allowed = co_await std::move(checking);
    co_return allowed;
}

} // namespace

// The skeleton page is built before the requests start, as m_loading is true from the beginning.
// The two requests run side by side, and neither waits for the other.
BotDiscovery::BotDiscovery(SessionContext &session, BotDiscoveryInputs inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_in(std::move(inputs)),
      m_create(new GlyphButton(i18n::tr(QStringLiteral("bot_create")), glyphs::add, 18, ButtonVariant::elevated)),
      m_search(new QLineEdit), m_top(new QWidget), m_scroll(new QScrollArea)
{
    setObjectName(QStringLiteral("bot_discovery"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QVBoxLayout(m_top);
    top->setSpacing(12);
    m_create->setObjectName(QStringLiteral("bot_discovery_create"));
    m_create->hide();
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_in.onCreate)
            m_in.onCreate();
    });
    top->addWidget(m_create, 0, Qt::AlignLeading);
    m_search->setObjectName(QStringLiteral("bot_discovery_search"));
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("search_bots")));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { onSearchChanged(text); });
    top->addWidget(m_search);
    column->addWidget(m_top);

    m_scroll->setObjectName(QStringLiteral("bot_discovery_list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    rebuild();
    async::detach(this, load(QString()), "listing public bots");
    async::detach(this, loadWhetherICanCreate(), "asking whether bots may be created");
}

BotDiscovery::~BotDiscovery()
{
    // The timer's callback holds a bare `this`, so a search still waiting is called off here.
    // Requests already sent are handled by the OwnerGuard in each coroutine.
    if (m_searchDebounce)
        m_searchDebounce->cancel();
}

QCoro::Task<> BotDiscovery::load(QString query)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // Each request takes the next number, and its answer counts only while that number is the
    // latest. If request 2 for "ro" answers after request 3 for "robot" was sent, 2 != 3 and it is
    // dropped; request 3 is then the one that ends m_loading.
    const quint64 seq = ++m_requestSeq;
    m_loading = true;
    rebuild();
    auto discovering = m_session->bots().discoverBots(query, bot_rules::kDiscoveryLimit, 0);
    BotDirectoryPage page = co_await std::move(discovering);
    if (!guard || seq != m_requestSeq)
        co_return; // gone, or a newer search replaced this one
    m_bots = bot_rules::discoveredBots(page.bots);
    m_loading = false;
    rebuild();
    Q_EMIT listed();
}

// A failed request counts as a no: the button stays hidden and no message is shown. Nothing sets
// m_canCreate back to false.
QCoro::Task<> BotDiscovery::loadWhetherICanCreate()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto asking = m_session->bots().listMyBotsWithAccess();
    const MyBots access = co_await std::move(asking);
    if (!guard || access.failed || !access.canCreate)
        co_return;
    m_canCreate = true;
    rebuild();
}

// Restarts the delay at each change of the text, so one request goes out when the typing pauses.
// Changes at 0, 100 and 250 ms lead to a single search at about 550 ms, for the last text.
void BotDiscovery::onSearchChanged(const QString &text)
{
    if (m_searchDebounce)
        m_searchDebounce->cancel();
    if (!m_session)
        return;
    m_searchDebounce =
        m_session->app().timers().start(this, std::chrono::milliseconds(kSearchDebounceMs), [this, text] {
            // The timer has fired, so its handle is dropped and a later change does not cancel it.
            m_searchDebounce.reset();
            async::detach(this, load(text.trimmed()), "searching public bots");
        });
}

// The width the cards may fill: the viewport without the padding on both sides. An 800 px viewport
// with 16 px of padding leaves 768 px. The result can be negative in a tiny pane; buildGrid()
// raises it to 0.
int BotDiscovery::availableWidth() const
{
    return m_scroll->viewport()->width() - 2 * bot_rules::pagePadding(narrowWindow());
}

// Judged by the window, not by this page: a 600 px page in a 1400 px window counts as 1400.
bool BotDiscovery::narrowWindow() const
{
    return display::isNarrowScreen(window() ? window()->width() : width());
}

void BotDiscovery::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Columns and card widths follow the list's width: the grid is made again for a new width.
    requestRebuild();
}

void BotDiscovery::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The header controls survive a rebuild and need their texts set here; the page gets its texts
    // when it is built again.
    if (event->type() == QEvent::LanguageChange) {
        m_create->setText(i18n::tr(QStringLiteral("bot_create")));
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("search_bots")));
        requestRebuild();
    } else if (event->type() == QEvent::PaletteChange) {
        requestRebuild();
    }
}

// Folds a burst of requests, such as the resize events of a dragged window edge, into one rebuild
// on a later pass of the event loop. The flag is cleared at the start of rebuild(), so a request
// made during it schedules another.
void BotDiscovery::requestRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void BotDiscovery::rebuild()
{
    m_rebuildPending = false;
    const int pad = bot_rules::pagePadding(narrowWindow());
    m_top->layout()->setContentsMargins(pad, m_canCreate ? kCreateTop : 12, pad, 0);
    m_create->setVisible(m_canCreate);
    // The empty page needs a finished load; until then an empty m_bots shows skeletons, not the
    // text that there are no bots.
    QWidget *page = (!m_loading && m_bots.isEmpty()) ? buildEmpty() : buildGrid();
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget *old = m_scroll->takeWidget()) {
        // Out of the page at once (nothing finds its cards any more), deleted once idle.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_scroll->setWidget(page);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *BotDiscovery::buildGrid()
{
    const int pad = bot_rules::pagePadding(narrowWindow());
    const int available = std::max(0, availableWidth());
    m_columns = bot_rules::gridColumns(available);
    const int width = int(bot_rules::cardWidth(available, m_columns));
    const int count = m_loading ? kSkeletons : int(m_bots.size());
    m_rowCount = bot_rules::gridRows(count, m_columns);
    auto *grid = new QWidget;
    grid->setObjectName(m_loading ? QStringLiteral("bot_discovery_skeletons") : QStringLiteral("bot_discovery_grid"));
    auto *rows = new QVBoxLayout(grid);
    rows->setContentsMargins(pad, kGridTop, pad, kGridBottom);
    rows->setSpacing(bot_rules::kCardGap);
    RemoteImages &images = m_session->app().ui().images();
    for (int r = 0; r < m_rowCount; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(bot_rules::kCardGap);
        for (int c = 0; c < m_columns; ++c) {
            // Places are numbered row by row: with 3 columns, row 6 holds 18, 19 and 20. With 20
            // bots the last index is 19, so place 20 gets a blank as wide as a card.
            const int i = r * m_columns + c;
            if (i >= count) {
                row->addSpacing(width); // an empty place after the last card
                continue;
            }
            if (m_loading) {
                auto *skeleton = new BotCardSkeleton(grid);
                skeleton->setFixedWidth(width);
                row->addWidget(skeleton);
                continue;
            }
            // The closures keep this bot's record, not its index, so the card stays right when a
            // later load replaces m_bots.
            const Json bot = m_bots.at(i);
            const bot_rules::BotCardData data = bot_rules::BotCardData::fromJson(bot);
            BotCardActions actions;
            QPointer<BotDiscovery> self(this);
            actions.open = [self, bot] {
                if (self)
                    self->openDetails(bot);
            };
            actions.add = [self, bot] {
                if (self)
                    self->addBotToServer(bot);
            };
            if (m_in.staff && m_in.onStaff)
                actions.staff = [self, id = data.id, name = data.name] {
                    if (self && self->m_in.onStaff)
                        self->m_in.onStaff(self, id, name);
                };
            // The new card learns here whether its bot is being installed, which is why addTask()
            // rebuilds after changing m_installing.
            auto *card = new BotCard(images, bot, width, m_columns > 1, m_installing.contains(data.id),
                                     std::move(actions), grid);
            row->addWidget(card);
        }
        row->addStretch(1);
        rows->addLayout(row);
    }
    rows->addStretch(1);
    return grid;
}

// Sets m_rowCount to 0 but leaves m_columns as the last grid had it.
QWidget *BotDiscovery::buildEmpty()
{
    m_rowCount = 0;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("bot_discovery_empty"));
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    auto *icon = new QLabel(QString(QChar(kRobotGlyph.code)), box);
    icon->setFont(glyph::iconFont(kEmptyIcon));
    QPalette pal = icon->palette();
    pal.setColor(QPalette::WindowText, AppColors::textSecondary());
    icon->setPalette(pal);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(i18n::tr(QStringLiteral("no_public_bots")), box);
    text->setObjectName(QStringLiteral("bot_discovery_empty_text"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    if (m_canCreate) {
        auto *again =
            new GlyphButton(i18n::tr(QStringLiteral("bot_create")), glyphs::add, 18, ButtonVariant::elevated, box);
        again->setObjectName(QStringLiteral("bot_discovery_create_empty"));
        connect(again, &QPushButton::clicked, this, [this] {
            if (m_in.onCreate)
                m_in.onCreate();
        });
        column->addWidget(again, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

// Holds for the current page only: the next rebuild() takes these widgets out and deletes them
// later, so do not keep the pointers.
QList<BotCard *> BotDiscovery::cards() const
{
    QList<BotCard *> out;
    if (QWidget *page = m_scroll->widget())
        for (BotCard *card : page->findChildren<BotCard *>())
            if (!card->objectName().isEmpty())
                out.append(card);
    return out;
}

BotCard *BotDiscovery::cardFor(const QString &id) const
{
    QWidget *page = m_scroll->widget();
    return page ? page->findChild<BotCard *>(QStringLiteral("bot_row_") + id) : nullptr;
}

void BotDiscovery::openDetails(const Json &bot)
{
    if (!m_session)
        return;
    QPointer<BotDiscovery> self(this);
    showBotDetails(this, *m_session, bot, [self, bot] {
        if (self)
            self->addBotToServer(bot);
    });
}

void BotDiscovery::addBotToServer(const Json &bot)
{
    async::detach(this, addTask(bot), "adding a bot to a server");
}

// `key` names the message for messageShown() and `text` is what the user reads; for a failed
// server list the text comes from the failure, not from the key. The signal is emitted even when
// there is no messenger to show a toast.
void BotDiscovery::showMessage(const QString &key, const QString &text)
{
    ToastMessenger *toasts = ToastMessenger::of(this);
    if (!toasts && m_session)
        toasts = ToastMessenger::install(window(), &m_session->app().timers());
    if (toasts)
        toasts->show(Toast{text, kToastDuration});
    Q_EMIT messageShown(key);
}

// Takes the bot by value, as the coroutine outlives the caller's reference. A wait can last as
// long as a dialog stays open, so page and session are checked again before the next step. A
// cancelled dialog ends the task without a message.
QCoro::Task<> BotDiscovery::addTask(Json bot)
{
    async::OwnerGuard guard(this);
    const bot_rules::BotCardData data = bot_rules::BotCardData::fromJson(bot);
    if (data.id.isEmpty() || !m_session)
        co_return;
    auto loading = m_session->servers().loadServers();
    const ListLoad<Server> servers = co_await std::move(loading);
    if (!guard || !m_session)
        co_return;
    if (servers.failed()) {
        // A list that did not load is not "no servers".
        showMessage(QStringLiteral("action_failed"), servers.failure->text());
        co_return;
    }
    if (servers.items.isEmpty()) {
        showMessage(QStringLiteral("create_bot_first"), i18n::tr(QStringLiteral("create_bot_first")));
        co_return;
    }
    BotService *service = &m_session->bots();
    InstallCheck check = [service](Server server) { return mayInstallOn(service, std::move(server)); };
    auto picking = showBotServerPicker(this, std::move(check), servers.items);
    const std::optional<Server> picked = co_await std::move(picking);
    if (!guard || !m_session || !picked || picked->apiUrl().isEmpty())
        co_return;
    const AppMode mode = m_session->app().offgridMode() ? AppMode::offgrid : AppMode::core;
    auto asking = showBotPermissionsDialog(this, data.name, data.requestedPermissions, mode);
    const std::optional<BotPermissionsChoice> choice = co_await std::move(asking);
    if (!guard || !m_session || !choice)
        co_return;
    // Marked before the request goes out, so the card can show it; the mark is removed after
    // success and refusal alike.
    m_installing.insert(data.id);
    rebuild();
    const CommunityTarget target = CommunityTarget::of(*picked);
    // `bits` may be empty here although the user confirmed: the bot then asked for none of the
    // permissions offered.
    auto installing = m_session->bots().installBotOnServer(target, data.id, choice->bits);
    const std::optional<QString> refusal = co_await std::move(installing);
    if (!guard)
        co_return;
    m_installing.remove(data.id);
    rebuild();
    // An empty answer means success, otherwise it holds the refusal. The resulting key serves both
    // the toast's text and messageShown().
    const QString key = refusal ? installRefusalKey(*refusal) : QStringLiteral("bot_added");
    showMessage(key, i18n::tr(key));
}

} // namespace bots_ui
