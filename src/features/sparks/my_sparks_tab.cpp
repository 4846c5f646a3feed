/*
 * Loads the user's balance, packs, servers and history through a set of replaceable calls and
 * shows them as one scrolling page. Coroutines do the loading, buying and giving: they write their
 * results into members, then call render(), which rebuilds what is under the hero from those
 * members. The hero widgets live as long as the tab and are only updated. After a wait, a
 * coroutine checks its owner guard before it touches the tab again, and load counters drop answers
 * that a newer load has overtaken. The balance comes first and is required; packs, servers and
 * wallets may fail without taking the page down.
 */
#include "features/sparks/my_sparks_tab.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/analytics/analytics.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/services/community/clan_service.h"
#include "core/services/community/server_service.h"
#include "core/services/price_catalog.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/open_link.h"
#include "features/auth/guest_purchase_gate.h"
#include "features/auth/sign_in_views.h"
#include "features/sparks/my_sparks_cards.h"
#include "features/sparks/pack_tile.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/tips/loaders.h"
#include "kit/desktop/reduced_motion.h"

namespace {

// Tiles stand in one row from this width; narrower, two to a row.
constexpr int kOneRowWidthPx = 560;
constexpr int kTileGapPx = 14;
constexpr int kTileRowGapPx = 24; // between rows of wrapped tiles
constexpr int kHeadingPx = 22;
constexpr int kMessagePx = 12;
constexpr int kSectionGapPx = 16;
// The hero: one row of balance (3 parts) and forge (2 parts), or the two stacked, or the balance alone.
constexpr int kHeroRowHeight = 260;
constexpr int kHeroStackedBalance = 220;
// Stacked, the hero area is 220 + 16 + 180 = 416 px high; placeHero() adds these up, so a changed
// height needs no second edit.
constexpr int kHeroStackedForge = 180;
constexpr int kHeroGap = 16;
constexpr auto kSurface = "my_sparks";

QColor strongText()
{
    return AppColors::isLight() ? QColor(0x1E, 0x1F, 0x22) : QColor(Qt::white);
}

// Groups digits by the default locale, so 1234567 reads 1,234,567 in US English. A negative number
// brings its own minus sign.
QString amountText(qint64 n)
{
    return QLocale().toString(n);
}

// Builds one row as amount, reason and local time. A gift that names a server is worded as going
// to it, and that test comes before the one for a user; a gift with neither falls through to the
// general wording.
QString historyLine(const SparksHistoryItem &item)
{
    // Just the plus has to be added by hand: 50 becomes "+50", while -50 already has its sign and
    // 0 gets none.
    const QString delta = (item.delta > 0 ? QStringLiteral("+") : QString()) + amountText(item.delta);
    const QString when = QLocale().toString(item.createdAt.toLocalTime(), QLocale::ShortFormat);
    QString what;
    const SparksHistorySource &s = item.source;
    if (s.type == u"gift" && s.server)
        what = i18n::trArgs(QStringLiteral("sparks_history_gift_to"), {{QStringLiteral("server"), *s.server}});
    else if (s.type == u"gift" && s.user)
        what = i18n::trArgs(QStringLiteral("sparks_history_gift_from"), {{QStringLiteral("name"), *s.user}});
    else if (s.type == u"topup" || s.type == u"pack")
        what = i18n::tr(QStringLiteral("sparks_history_pack"));
    else
        what = i18n::tr(QStringLiteral("sparks_history_other"));
    // The three texts go in with a single arg() call, so a server or user name that happens to
    // contain "%3" is not filled in a second time, as it would be with chained calls.
    return QStringLiteral("%1  %2  %3").arg(delta, what, when);
}

// A plain amount between 1 and the balance; none when cancelled.
QCoro::Task<std::optional<qint64>> askGiveAmount(QWidget *anchor, qint64 balance)
{
    // The dialog deletes itself on close, so it is held through a QPointer, which turns null
    // instead of dangling.
    QPointer<QDialog> dialog = new QDialog(anchor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("sparks_give_dialog"));
    dialog->setWindowTitle(i18n::tr(QStringLiteral("sparks_give_title")));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(
        i18n::trArgs(QStringLiteral("sparks_give_prompt"), {{QStringLiteral("balance"), amountText(balance)}}),
        dialog));
    auto *amount = new QSpinBox(dialog);
    amount->setObjectName(QStringLiteral("sparks_give_amount"));
    // QSpinBox works in int, so a larger balance is capped: 3,000,000,000 gives a top of
    // 2,147,483,647. The balance must be at least 1 for the range to make sense, which give()
    // checks before it asks.
    amount->setRange(1, int(std::min<qint64>(balance, std::numeric_limits<int>::max())));
    layout->addWidget(amount);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(i18n::tr(QStringLiteral("sparks_give")));
    buttons->button(QDialogButtonBox::Cancel)->setText(i18n::tr(QStringLiteral("cancel")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    const QPointer<QSpinBox> field = amount;
    qint64 chosen = 0;
    // The amount is copied out while the accepted signal runs, because the closed dialog and its
    // spin box may be gone by the time the wait below ends. The reference to chosen holds because
    // the variable lives in this suspended coroutine's frame.
    QObject::connect(dialog, &QDialog::accepted, amount, [&chosen, field] {
        if (field)
            chosen = field->value();
    });
    const int result = co_await dialogs::openAndWait(dialog);
    // chosen is still 0 if the field had vanished before the signal, so an accepted dialog without
    // a readable amount counts as cancelled.
    if (result != QDialog::Accepted || chosen < 1)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace

// Measures each contribution against the level table of its own server, then keeps the highest
// level number. On a tie the earlier contribution wins, so levels 2, 4, 4 give the first 4. No
// contributions, or none that reaches a level, gives nullopt.
std::optional<SparksLevel> sparks::bestLevel(const MySparks &mine)
{
    std::optional<SparksLevel> best;
    for (const MySparksContribution &c : mine.contributions) {
        const std::optional<SparksLevel> level = levelFor(c.total, levelsFrom(c.levelConfig()));
        if (level && (!best || level->level > best->level))
            best = level;
    }
    return best;
}

// Picks the most specific text there is: an error with its own translation key is shown by that
// text alone. Otherwise the fallback sentence is filled with a reason, which is the bare status
// number for a refused request (such as 403) and a translated description for other kinds of
// failure.
QString sparks::failureLine(const std::exception_ptr &error, const QString &fallbackKey)
{
    if (const std::optional<QString> key = errorKey(error))
        return i18n::tr(*key);
    const RequestFailure failure = describeFailure(error);
    const QString why =
        failure.kind == RequestFailure::Kind::refused ? QString::number(failure.status) : i18n::tr(failure.textKey());
    return i18n::trArgs(fallbackKey, {{QStringLiteral("error"), why}});
}

// Binds the tab's calls to the real services. The lambdas keep a plain pointer to the session, so
// the session must outlive the tab and any call still running. Another set of calls can be handed
// to the second constructor instead.
MySparksTab::Calls MySparksTab::serviceCalls(SessionContext &session)
{
    Calls c;
    SessionContext *s = &session;
    c.me = [s] { return sparks::me(s->api().coreApi); };
    c.packs = [s] { return sparks::packs(s->api().coreApi); };
    c.servers = [s]() -> QCoro::Task<std::optional<QList<ServerEntry>>> {
        const ListLoad<Server> list = co_await s->servers().loadServers();
        // A failed list becomes nullopt and not an empty list, because render() treats them
        // differently: nullopt offers a button to load again, while an empty list says there are
        // no servers.
        if (list.failed())
            co_return std::nullopt;
        QList<ServerEntry> out;
        // A missing tier is read as "free", which lets statusOf() go on to work out a goal for
        // that server.
        for (const Server &server : list.items)
            out.append({server.id(), server.name(), server.iconUrl().value_or(QString()),
                        server.tier().value_or(QStringLiteral("free"))});
        co_return out;
    };
    c.wallet = [s](QString id) { return sparks::serverWallet(s->api().coreApi, std::move(id)); };
    c.history = [s] { return sparks::myHistory(s->api().coreApi, std::nullopt); };
    c.checkout = [s](QString pack) { return sparks::checkoutForMe(s->api().coreApi, std::move(pack)); };
    // The request id comes from give() and is not made here, since a repeated give has to send the
    // id it used before.
    c.give = [s](QString id, qint64 amount, QString requestId) {
        return sparks::transfer(s->api().coreApi, std::move(id), amount, std::move(requestId), &s->supporterLevels());
    };
    c.canBuy = [s](QWidget *anchor) { return guest::ensureCanBuy(s->app(), anchor); };
    c.openBrowser = [](QUrl url) { return links::launchExternal(std::move(url)); };
    c.askAmount = askGiveAmount;
    c.track = [s](QString event, Json properties) {
        // Detached, so a slow or failing analytics call never holds up the purchase or give that
        // reported it.
        async::detach(s->app().analytics().capture(std::move(event), std::move(properties)), "sparks analytics");
    };
    return c;
}

MySparksTab::MySparksTab(SessionContext &session, Options options, QWidget *parent)
    : MySparksTab(session, serviceCalls(session), std::move(options), parent)
{}

// Builds the parts that stay for the tab's lifetime: refresh, loader, retry and the hero. They
// must exist before render(), which uses them without checks; the forge card is the exception,
// made just when there is something to open and tested for null wherever it is used.
MySparksTab::MySparksTab(SessionContext &session, Calls calls, Options options, QWidget *parent)
    : QWidget(parent), m_session(session), m_calls(std::move(calls)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("my_sparks_tab"));
    setFocusPolicy(Qt::StrongFocus);
    const SparksMotion motion{&m_session.app().timers(), &m_session.app().clock(), desktop::reducedMotion()};
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_waiting = new CustomLoader(32, std::nullopt, this);
    m_waiting->setObjectName(QStringLiteral("sparks_waiting"));
    top->addStretch(1);
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("sparks_refresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { reload(); });
    top->addWidget(m_refresh, 0, Qt::AlignTop);
    outer->addLayout(top);
    outer->addWidget(m_waiting, 1, Qt::AlignCenter);
    m_retry = new QPushButton(this);
    m_retry->setObjectName(QStringLiteral("sparks_retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] { reload(); });
    outer->addWidget(m_retry, 0, Qt::AlignHCenter);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    m_body = new QVBoxLayout(page);
    m_body->setSpacing(kSectionGapPx);
    m_heroArea = new QWidget(page);
    m_hero = new SparksBalanceCard(motion, m_heroArea);
    if (m_options.onOpenForge)
        m_forge = new SparksForgeCard(
            [this] {
                if (m_options.onOpenForge)
                    m_options.onOpenForge(this);
            },
            m_heroArea);
    m_heroArea->hide();
    // The hero cards have no layout and are placed by hand, so the area's resize events have to
    // reach placeHero() through this filter.
    m_heroArea->installEventFilter(this);
    m_body->addWidget(m_heroArea);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is on the tab or a widget inside it, so it does not take the key
    // from the rest of the window. The strong focus policy set above lets the tab itself hold that
    // focus.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { reload(); });
    m_session.sparksCelebrations().walletChanges().listen(this, [this](const qint64 &) { reload(); });
    // Rendered once before any data is there, so the loader and button texts are in place while
    // the first load runs.
    render();
    reload();
}

MySparksTab::~MySparksTab() = default;

// Reads balance, packs and servers in turn, then starts the wallets and an open history. Calls
// made during a running load are folded together: three changes in that time set one flag and
// cause one more load, not three.
QCoro::Task<> MySparksTab::reload()
{
    if (m_loading) {
        m_loadAgain = true; // what changed meanwhile is read by one more load
        co_return;
    }
    // The tab may be destroyed while a call is awaited. The guard is tested after each wait,
    // before any member is read or written.
    const async::OwnerGuard guard(this);
    m_loading = true;
    // The number of this load is handed to loadWallets(), which compares it with m_loads to tell
    // whether a newer load has started since.
    const int load = ++m_loads;
    auto meCall = caught(m_calls.me());
    Caught<MySparks> mine = co_await std::move(meCall);
    if (!guard)
        co_return;
    // Without a balance there is nothing to build on, so the load ends here. m_mine is left alone:
    // after an earlier success the old page stays up, and the retry button appears just when there
    // was never any data.
    if (mine.error) {
        m_loading = false;
        m_loadAgain = false;
        m_failed = true;
        render();
        co_return;
    }
    auto packsCall = caught(m_calls.packs());
    Caught<QList<SparksPack>> packs = co_await std::move(packsCall);
    if (!guard)
        co_return;
    auto serversCall = caught(m_calls.servers());
    Caught<std::optional<QList<ServerEntry>>> servers = co_await std::move(serversCall);
    if (!guard)
        co_return;
    // Must be read before m_mine is filled. It makes the view event go out once, on the first load
    // that succeeds, and not again on refreshes.
    const bool first = !m_mine.has_value();
    m_mine = std::move(*mine.value);
    // Failed packs become an empty list, for which render() leaves out the whole shop section.
    m_packs = packs.value ? std::move(*packs.value) : QList<SparksPack>{};
    if (first && m_calls.track)
        m_calls.track(QStringLiteral("sparks_surface_viewed"),
                      Json{{"surface", kSurface}, {"balance", m_mine->balance}, {"packs", m_packs.size()}});
    // A thrown error and a list reported as failed both end up as nullopt here, so render() has
    // one failure case to handle.
    m_servers = servers.value ? std::move(*servers.value) : std::nullopt;
    m_failed = false;
    // Cleared before render(), which enables the refresh button from this flag.
    m_loading = false;
    render();
    // Not awaited, so the page is already usable while the status chips are still being fetched.
    // The wallets of the previous load stay in place until the new ones arrive, which keeps the
    // chips from blinking off.
    if (m_servers)
        loadWallets(*m_servers, load);
    if (m_historyOpen)
        loadHistory(); // every load starts an open history afresh
    // The flag is taken and cleared in one step before the extra load starts; left set, it would
    // make that load repeat itself without end.
    if (std::exchange(m_loadAgain, false))
        co_await reload();
}

// Fetches the wallets behind the status chips, up to kStatusServers of them; servers beyond that
// have no wallet and therefore an empty status. The list is taken by value because m_servers may
// be replaced while the answers are awaited.
QCoro::Task<> MySparksTab::loadWallets(QList<ServerEntry> servers, int load)
{
    const async::OwnerGuard guard(this);
    servers = servers.mid(0, sparks::kStatusServers);
    std::vector<QCoro::Task<Caught<ServerWallet>>> calls; // all under way at once
    for (const ServerEntry &server : servers)
        calls.push_back(caught(m_calls.wallet(server.id)));
    QHash<QString, ServerWallet> wallets;
    // The answers are collected in the order the calls were started, whichever finishes first, so
    // index i ties a wallet to its server. A failed one is skipped and costs only its own chip.
    for (size_t i = 0; i < calls.size(); ++i) {
        Caught<ServerWallet> wallet = co_await std::move(calls[i]);
        if (!guard)
            co_return;
        if (wallet.value)
            wallets.insert(servers[qsizetype(i)].id, std::move(*wallet.value));
    }
    // If load 4 began while load 3 was still collecting wallets, the results of load 3 are dropped
    // here. Otherwise the map is replaced whole, so servers that have left the list do not linger
    // in it.
    if (load != m_loads)
        co_return;
    m_wallets = std::move(wallets);
    render();
}

// Opens or closes the history and forgets its rows either way, so opening it again fetches a fresh
// page. m_historyOpen is set before render(), which reads it for the header's state and the rows.
void MySparksTab::setHistoryOpen(bool open)
{
    if (open == m_historyOpen)
        return;
    m_historyOpen = open;
    ++m_historyLoads; // an answer for the card as it was is dropped
    m_history.reset();
    m_historyFailed = false;
    render();
    if (open)
        loadHistory();
}

// Empties the rows first, so render() shows the waiting mark, then fetches a page. It serves
// opening, retrying and the refresh of an open history, and each start makes the answers of
// earlier ones stale.
QCoro::Task<> MySparksTab::loadHistory()
{
    const async::OwnerGuard guard(this);
    const int load = ++m_historyLoads;
    m_history.reset();
    m_historyFailed = false;
    render();
    auto call = caught(m_calls.history());
    Caught<SparksHistoryPage> page = co_await std::move(call);
    // An answer counts only if the tab still exists, no later history load or toggle has raised
    // the counter, and the card is still open.
    if (!guard || load != m_historyLoads || !m_historyOpen)
        co_return;
    m_historyFailed = bool(page.error);
    if (page.value)
        m_history = std::move(*page.value);
    render();
}

// Takes a pack from tap to browser: gate, checkout link, link check, then opening it. m_buying
// holds the pack's key throughout, and each way out with the tab still alive must reset it, or the
// tiles would stay without an action.
QCoro::Task<> MySparksTab::buy(int packIndex)
{
    if (m_buying || packIndex < 0 || packIndex >= m_packs.size())
        co_return;
    const async::OwnerGuard guard(this);
    // Copied, because a reload during one of the waits below may replace m_packs and make the
    // index point at another pack.
    const QString key = m_packs[packIndex].key;
    if (m_calls.track)
        m_calls.track(
            QStringLiteral("sparks_pack_tapped"),
            Json{{"surface", kSurface}, {"pack", key}, {"sparks", m_packs[packIndex].sparks}, {"target", "self"}});
    m_buying = key; // held across the gate too, so a second tap starts nothing
    render();
    const bool may = co_await m_calls.canBuy(this);
    if (!guard)
        co_return;
    if (!may) {
        m_buying.reset();
        render();
        co_return;
    }
    // The last message goes once the gate has let the user through, so an old failure does not
    // stand beside the new attempt.
    m_message.clear();
    render();
    auto call = caught(m_calls.checkout(key));
    Caught<QString> url = co_await std::move(call);
    if (!guard)
        co_return;
    QString line;
    if (url.error) {
        line = sparks::failureLine(url.error, QStringLiteral("sparks_checkout_failed_because"));
    } else if (!sparks::isOpenableCheckoutUrl(QUrl(*url.value))) {
        // A link that fails the check is never handed to the browser; the user sees the general
        // failure text instead.
        line = i18n::tr(QStringLiteral("sparks_checkout_failed"));
    } else {
        auto open = caught(m_calls.openBrowser(QUrl(*url.value)));
        Caught<bool> opened = co_await std::move(open);
        if (!guard)
            co_return;
        // An exception while opening leaves no value and counts as not shown, the same as an
        // answer of false. The started event is sent just for a browser that did open.
        const bool shown = opened.value.value_or(false);
        if (shown && m_calls.track)
            m_calls.track(QStringLiteral("sparks_checkout_started"),
                          Json{{"surface", kSurface}, {"pack", key}, {"target", "self"}});
        line = i18n::tr(shown ? QStringLiteral("sparks_checkout_opened") : QStringLiteral("sparks_checkout_failed"));
    }
    m_message = line;
    m_buying.reset();
    render();
}

// Asks for an amount and transfers it to one server. The index refers to orderedServers(), the
// order in which render() laid out the cards, and not to m_servers. Without at least 1 spark no
// dialog opens.
QCoro::Task<> MySparksTab::give(int serverIndex)
{
    const QList<ServerEntry> servers = orderedServers();
    const qint64 balance = m_mine ? m_mine->balance : 0;
    if (balance < 1 || serverIndex < 0 || serverIndex >= servers.size())
        co_return;
    // The entry is copied so that a reload while the dialog is open cannot switch the give to
    // another server.
    const ServerEntry server = servers[serverIndex];
    const async::OwnerGuard guard(this);
    const std::optional<qint64> amount = co_await m_calls.askAmount(this, balance);
    if (!guard || !amount || *amount < 1)
        co_return;
    // A give whose answer never came may have gone through: the same give tried again carries
    // the same request id, so the service charges it once.
    const bool retry = m_unanswered && m_unanswered->serverId == server.id && m_unanswered->amount == *amount;
    // After an unanswered give of 50 to one server, another 50 to that server reuses the id. A
    // give of 60, or one to a different server, is a new transfer and gets a new id.
    const QString requestId = retry ? m_unanswered->requestId : clans::newRequestId();
    // Forgotten before sending, so at most the latest give is remembered. It is stored again below
    // if this attempt goes unanswered too.
    m_unanswered.reset();
    auto call = caught(m_calls.give(server.id, *amount, requestId));
    Caught<void> done = co_await std::move(call);
    if (!guard)
        co_return;
    if (done.error) {
        // Only a transport failure leaves the outcome unknown. A refusal is an answer, so its id
        // is not kept and the next try starts afresh.
        if (describeFailure(done.error).isTransport())
            m_unanswered = UnansweredGive{server.id, *amount, requestId};
        m_message = sparks::failureLine(done.error, QStringLiteral("sparks_give_failed"));
        render();
        co_return;
    }
    if (m_calls.track)
        m_calls.track(QStringLiteral("sparks_given"),
                      Json{{"surface", kSurface}, {"amount", *amount}, {"server_id", server.id}});
    m_session.sparksCelebrations().add(SparksCredit::gift(*amount, server.name, requestId));
    m_message = i18n::tr(QStringLiteral("sparks_given"));
    render();
    // Brings in the new balance and totals. The message set above survives this, since reload()
    // does not touch m_message.
    co_await reload();
}

QString MySparksTab::balanceText() const
{
    return m_mine ? amountText(m_mine->balance) : QString();
}

std::optional<int> MySparksTab::bestLevelNumber() const
{
    if (!m_mine)
        return std::nullopt;
    const std::optional<SparksLevel> best = sparks::bestLevel(*m_mine);
    return best ? std::optional(best->level) : std::nullopt;
}

// Reads the cards of the latest render, in the order shown; giveButtons() uses the same order, so
// the positions in both lists match.
QStringList MySparksTab::serverStatuses() const
{
    QStringList out;
    for (const SparksServerCard *card : m_serverCards)
        out << card->statusText();
    return out;
}

QList<QPushButton *> MySparksTab::giveButtons() const
{
    QList<QPushButton *> out;
    for (const SparksServerCard *card : m_serverCards)
        out << card->giveButton();
    return out;
}

QStringList MySparksTab::historyLines() const
{
    QStringList out;
    for (const QLabel *label : m_historyLabels)
        out << label->text();
    return out;
}

// The label pointers are nulled at the start of each rebuild, so this and emptyServersText() give
// an empty string when their label is not on the page.
QString MySparksTab::giveHint() const
{
    return m_giveHint ? m_giveHint->text() : QString();
}

QString MySparksTab::emptyServersText() const
{
    return m_emptyServers ? m_emptyServers->text() : QString();
}

// Puts the servers the user has given most to first. One without a contribution counts as 0, and
// the stable sort keeps equal ones in their loaded order: totals A 0, B 500, C 0 give B, A, C.
QList<MySparksTab::ServerEntry> MySparksTab::orderedServers() const
{
    QList<ServerEntry> servers = m_servers.value_or(QList<ServerEntry>{});
    QHash<QString, qint64> given;
    if (m_mine)
        for (const MySparksContribution &c : m_mine->contributions)
            given.insert(c.serverId, c.total);
    std::stable_sort(servers.begin(), servers.end(),
                     [&](const ServerEntry &a, const ServerEntry &b) { return given.value(a.id) > given.value(b.id); });
    return servers;
}

// Chooses a card's chip from its server's wallet. A live plan wins whatever the tier; after that
// just "free" servers get a goal. No wallet yet, or no hosting plan to price, gives an empty
// status.
MySparksTab::CardStatus MySparksTab::statusOf(const ServerEntry &server) const
{
    const auto it = m_wallets.constFind(server.id);
    if (it == m_wallets.constEnd())
        return {};
    const ServerWallet &w = *it;
    if (w.plan && w.plan->isLive())
        return {int(SparksServerCard::Status::live),
                i18n::trArgs(QStringLiteral("sparks_card_brazled"),
                             {{QStringLiteral("days"), amountText(w.daysLeft.value_or(0))}})};
    if (server.tier != u"free")
        return {};
    const auto hosting =
        std::find_if(w.plans.cbegin(), w.plans.cend(), [](const SparksPlanDef &d) { return d.kind == u"hosting"; });
    if (hosting == w.plans.cend())
        return {};
    // Debt is counted only for a lapsed plan, since it has to be covered on top of the new start.
    const qint64 debt = w.plan && w.plan->state == u"lapsed" ? w.plan->debt : 0;
    // With a debt of 30, a daily cost of 10, 7 days to start and a balance of 60, 30 + 70 - 60 =
    // 40 are still needed. With a balance of 100 the result is 0, and the goal reads as reached.
    const qint64 needed = debt + hosting->dailyCost * w.minStartDays - w.balance;
    if (needed > 0)
        return {int(SparksServerCard::Status::goal),
                i18n::trArgs(QStringLiteral("sparks_card_to_brazle"), {{QStringLiteral("n"), amountText(needed)}})};
    return {int(SparksServerCard::Status::goal), i18n::tr(QStringLiteral("sparks_goal_reached"))};
}

// Brings the whole tab in line with the members and is called after a change to them. The hero is
// updated in place, which lets its count run on from the old value, while everything under it is
// thrown away and rebuilt.
void MySparksTab::render()
{
    // The header is made anew: the keyboard that toggled it stays on it.
    const bool headerFocused = m_historyHeader && focusWidget() == m_historyHeader;
    m_refresh->setText(i18n::tr(QStringLiteral("sparks_refresh")));
    m_refresh->setEnabled(!m_loading);
    m_retry->setText(i18n::tr(QStringLiteral("sparks_load_failed")));
    // Together with the next two lines this yields three states: the loader before any answer, the
    // retry button after a failure without data, and the page once data exists, even if a later
    // load fails.
    m_retry->setVisible(m_failed && !m_mine);
    m_waiting->setVisible(!m_mine && !m_failed);
    m_heroArea->setVisible(m_mine.has_value());
    if (m_mine) {
        qint64 given = 0;
        for (const MySparksContribution &c : m_mine->contributions)
            given += c.total;
        const QString caption = m_mine->balance < 1 ? i18n::tr(QStringLiteral("sparks_zero_caption"))
                                                    : i18n::trArgs(QStringLiteral("sparks_given_total"),
                                                                   {{QStringLiteral("total"), amountText(given)}});
        m_hero->setState(m_mine->balance, caption, sparks::bestLevel(*m_mine));
        if (m_forge)
            m_forge->setEmphasised(m_mine->balance < 1);
        placeHero();
    }

    // A tile or button may be running the tap that led here: the old page goes at the next turn.
    if (m_content) {
        m_body->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    // Remembers the side of the 560 px limit this page was built for; resizeEvent() compares
    // against it.
    m_wide = width() >= kOneRowWidthPx;
    // These pointers lead into the old page, which is about to be deleted. They are cleared before
    // the early return below, so the accessors cannot reach dead widgets even when no new page is
    // built.
    m_status = nullptr;
    m_tiles.clear();
    m_serverCards.clear();
    m_historyHeader = nullptr;
    m_historyLabels.clear();
    m_emptyServers = nullptr;
    m_giveHint = nullptr;
    if (!m_mine)
        return;
    m_content = new QWidget;
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(kSectionGapPx);
    // Headings: 22 px, extra-bold, a little tighter, in the strong text colour.
    const auto headingLabel = [&](const char *key) {
        auto *label = new QLabel(i18n::tr(QString::fromLatin1(key)), m_content);
        QFont f = label->font();
        f.setPixelSize(kHeadingPx);
        f.setWeight(QFont::ExtraBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, strongText());
        label->setPalette(pal);
        return label;
    };
    const auto heading = [&](const char *key) { col->addWidget(headingLabel(key)); };
    if (!m_packs.isEmpty()) {
        heading("sparks_shop_title");
        col->addWidget(new GuestBuyNotice(m_session.app(), m_content));
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(kTileGapPx);
        grid->setVerticalSpacing(kTileRowGapPx);
        // Wide, the row holds every pack; narrow, two, so the tile at i = 3 lands in row 1, column
        // 1. The check for an empty list above keeps this from being 0, which the division below
        // relies on.
        const int perRow = m_wide ? int(m_packs.size()) : 2;
        for (int c = 0; c < perRow; ++c)
            grid->setColumnStretch(c, 1); // the tiles share the width equally
        for (int i = 0; i < m_packs.size(); ++i) {
            // During a purchase no tile gets an action, while just the pack being bought is drawn
            // as busy.
            const bool anyBuying = m_buying.has_value();
            auto *tile = new SparksPackTile(
                m_session.app(), m_packs[i], i,
                anyBuying ? std::function<void()>{} : std::function<void()>([this, i] { buy(i); }), m_content);
            tile->setBusy(m_buying == m_packs[i].key);
            tile->setMinimumHeight(tile->sizeHint().height()); // a long page scrolls, it never squeezes the art
            grid->addWidget(tile, i / perRow, i % perRow, Qt::AlignBottom);
            m_tiles.append(tile);
        }
        col->addLayout(grid);
        auto *terms = new TermsLine(QStringLiteral("sparks_terms_prefix"), Qt::AlignLeading, m_content);
        terms->setObjectName(QStringLiteral("sparks_terms"));
        col->addWidget(terms);
    }
    if (!m_message.isEmpty()) {
        m_status = new QLabel(m_message, m_content);
        m_status->setObjectName(QStringLiteral("sparks_message"));
        m_status->setWordWrap(true);
        // The line can contain error text, which must be shown as it is and not read as rich text.
        m_status->setTextFormat(Qt::PlainText);
        QFont small = m_status->font();
        small.setPixelSize(kMessagePx);
        m_status->setFont(small);
        QPalette pal = m_status->palette();
        pal.setColor(QPalette::WindowText, AppColors::textSecondary());
        m_status->setPalette(pal);
        col->addWidget(m_status);
    }
    {
        auto *line = new QHBoxLayout;
        line->addWidget(headingLabel("sparks_back_a_server"));
        line->addStretch(1);
        m_giveHint = new QLabel(i18n::tr(QStringLiteral("sparks_give_earn_level")), m_content);
        m_giveHint->setObjectName(QStringLiteral("sparks_give_earn_level"));
        QFont hint = m_giveHint->font();
        hint.setPixelSize(12);
        hint.setWeight(QFont::DemiBold);
        m_giveHint->setFont(hint);
        m_giveHint->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textTertiary().name(QColor::HexArgb)));
        line->addWidget(m_giveHint, 0, Qt::AlignBaseline);
        col->addLayout(line);
    }
    const QList<ServerEntry> servers = orderedServers();
    // Three cases: a loaded but empty list gets the label, a failed list the reload button, and a
    // filled list the grid further down.
    if (m_servers && servers.isEmpty()) {
        m_emptyServers = new QLabel(i18n::tr(QStringLiteral("sparks_my_support_none")), m_content);
        col->addWidget(m_emptyServers);
    } else if (!m_servers) {
        auto *again = new QPushButton(i18n::tr(QStringLiteral("sparks_servers_failed")), m_content);
        connect(again, &QPushButton::clicked, this, [this] { reload(); });
        col->addWidget(again, 0, Qt::AlignLeft);
    }
    if (!servers.isEmpty()) {
        const int columns = serverColumns();
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(kTileGapPx);
        grid->setVerticalSpacing(kTileGapPx);
        for (int c = 0; c < columns; ++c)
            grid->setColumnStretch(c, 1);
        for (int i = 0; i < servers.size(); ++i) {
            // The status travels as an int and is cast back to the card's enum below, so
            // statusOf() has to fill it from SparksServerCard::Status values.
            const CardStatus status = statusOf(servers[i]);
            auto *card = new SparksServerCard(
                &m_session.app().ui().images(), servers[i].name, servers[i].iconUrl,
                SparksServerCard::Status(status.kind), status.text, m_mine->balance > 0, [this, i] { give(i); },
                m_content);
            grid->addWidget(card, i / columns, i % columns);
            m_serverCards.append(card);
        }
        col->addLayout(grid);
    }
    {
        auto *history = new QWidget(m_content);
        history->setObjectName(QStringLiteral("my_sparks_history_card"));
        auto *rows = new QVBoxLayout(history);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        m_historyHeader = new SparksHistoryHeader(history);
        // setChecked() does not emit clicked, so restoring the state here cannot call
        // setHistoryOpen() again; only a user's activation does.
        m_historyHeader->setChecked(m_historyOpen);
        connect(m_historyHeader, &QAbstractButton::clicked, this, [this](bool open) { setHistoryOpen(open); });
        rows->addWidget(m_historyHeader);
        // An open history shows one of three things: a retry button after a failure, the waiting
        // mark while there is no page, or the rows, with a line of its own for an empty page.
        if (m_historyOpen) {
            if (m_historyFailed) {
                auto *again = new QPushButton(i18n::tr(QStringLiteral("sparks_history_failed")), history);
                again->setObjectName(QStringLiteral("sparks_history_retry"));
                connect(again, &QPushButton::clicked, this, [this] { loadHistory(); });
                rows->addWidget(again, 0, Qt::AlignLeading);
            } else if (!m_history) {
                rows->addWidget(new QLabel(QStringLiteral("…"), history), 0, Qt::AlignHCenter);
            } else {
                const QList<SparksHistoryItem> items = m_history->items.mid(0, sparks::kHistoryPageSize);
                if (items.isEmpty())
                    rows->addWidget(new QLabel(i18n::tr(QStringLiteral("sparks_history_empty")), history));
                for (const SparksHistoryItem &item : items) {
                    auto *line = new QLabel(historyLine(item), history);
                    // Rows contain names of users and servers, so markup in a name is shown
                    // literally.
                    line->setTextFormat(Qt::PlainText);
                    rows->addWidget(line);
                    m_historyLabels.append(line);
                }
            }
        }
        col->addWidget(history);
    }
    col->addStretch(1);
    m_body->addWidget(m_content);
    if (headerFocused) {
        // A widget added to a layout is otherwise shown at a later turn of the event loop; shown
        // now, the new header can take the focus at once.
        m_content->show();
        m_historyHeader->setFocus(Qt::OtherFocusReason);
    }
}

// Lays out the hero by hand. At a width of 1016 in a row, the balance gets (1016 - 16) * 3 / 5 =
// 600 px and the forge the remaining 400, starting at 616. Right to left they swap sides, with the
// forge at 0 and the balance at 416.
void MySparksTab::placeHero()
{
    const int width = m_heroArea->width();
    m_heroRow = m_forge && width >= sparks::kHeroRowWidth;
    if (!m_forge) {
        m_heroArea->setFixedHeight(kHeroRowHeight);
        m_hero->setGeometry(0, 0, width, kHeroRowHeight);
    } else if (m_heroRow) {
        const int balance = (width - kHeroGap) * 3 / 5;
        m_heroArea->setFixedHeight(kHeroRowHeight);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        m_hero->setGeometry(rtl ? width - balance : 0, 0, balance, kHeroRowHeight);
        // The forge is 260 - 14 = 246 px high: the balance card keeps 14 px at its foot for the
        // shadow, so the visible bottoms line up.
        m_forge->setGeometry(rtl ? 0 : balance + kHeroGap, 0, width - balance - kHeroGap,
                             kHeroRowHeight - SparksBalanceCard::kShadowRoom);
    } else {
        m_heroArea->setFixedHeight(kHeroStackedBalance + kHeroGap + kHeroStackedForge);
        m_hero->setGeometry(0, 0, width, kHeroStackedBalance);
        m_forge->setGeometry(0, kHeroStackedBalance + kHeroGap, width, kHeroStackedForge);
    }
}

// Rebuilds only when the width crosses the limit, for example from 559 to 560; other resizes are
// left to the layouts and placeHero().
void MySparksTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if ((width() >= kOneRowWidthPx) != m_wide)
        render();
}

bool MySparksTab::eventFilter(QObject *watched, QEvent *event)
{
    // placeHero() sets the area's height and may so cause another resize event. The second pass
    // computes the same height from the same width, so it ends there.
    if (watched == m_heroArea && event->type() == QEvent::Resize)
        placeHero();
    return QWidget::eventFilter(watched, event);
}

void MySparksTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The texts are looked up inside render(), so building the page again is enough to change its
    // language.
    if (event->type() == QEvent::LanguageChange)
        render();
}
