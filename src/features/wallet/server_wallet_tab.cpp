/*
 * Shows a server's wallet as a page that is rebuilt from the members whenever something changes.
 * load() fetches the wallet, the profiles, the user's own Sparks and the roles, stores them
 * together and calls render(), which drops the old sections and builds new ones. The actions await
 * functions held in m_calls, leave their outcome in m_note or a flag and render; after a success
 * all but the purchase load again. Pointers to section widgets, such as m_giveButton and m_tiles,
 * last until the next render. The tab can be destroyed during a wait, so an OwnerGuard is checked
 * before members are used again.
 */
#include "features/wallet/server_wallet_tab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/analytics/analytics.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/role_service.h"
#include "core/services/profile_service.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_service.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/app_colors.h"
#include "core/wallet/wallet_rules.h"
#include "features/auth/guest_purchase_gate.h"
#include "features/auth/sign_in_views.h"
#include "features/sparks/level_views.h"
#include "features/sparks/levels_editor.h"
#include "features/sparks/my_sparks_tab.h"
#include "features/sparks/pack_tile.h"
#include "features/sparks/perk_previews.h"
#include "features/sparks/wallet_views.h"
#include "features/wallet/give_dialog.h"
#include "features/wallet/sparks_history.h"
#include "features/wallet/wallet_checkout.h"
#include "features/wallet/wallet_hero.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/desktop/reduced_motion.h"

namespace {

constexpr auto kSurface = "server_wallet";
// From this tab width render() sets side margins of 28 instead of 20.
constexpr int kWideWidth = 900;
// From this width the packs stand in four columns, below it in two.
constexpr int kPackColumnsWidth = 564;
constexpr int kPackGap = 12;

struct Perk
{
    Glyph icon;
    const char *key;
};
// The perks a plan brings, shown under the hero.
constexpr Perk kHostingPerks[] = {
    {Glyph{0xe9e4}, "sparks_perk_stream_bitrate"},  {Glyph{0xe322}, "sparks_perk_better_hardware"},
    {Glyph{0xe157}, "sparks_perk_own_invite_link"}, {Glyph{0xe65f}, "sparks_perk_animated_card"},
    {Glyph{0xea3f}, "sparks_perk_role_icons"},      {Glyph{0xe262}, "sparks_perk_name_color"},
    {Glyph{0xf02f}, "sparks_perk_search_engines"},
};

QLabel *textLine(const QString &text, int px, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    return label;
}

// Takes a child that may have been made without a parent and becomes its owner.
QWidget *card(QWidget *child, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("sparks_card"));
    // The selector names the box, so background and border do not spread to the widgets inside.
    box->setStyleSheet(QStringLiteral("#sparks_card { background: %1; border: 1px solid %2; border-radius: 18px }")
                           .arg(AppColors::cardBackground().name(), AppColors::divider().name()));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 14);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

// The failure line of a plan or give that went wrong: a Sparks key when the code has one, else
// the fallback with the status or kind of failure. The server's own words go only to the log.
QString walletFailureLine(const std::exception_ptr &error, const QString &fallbackKey)
{
    qWarning("wallet: %s", qPrintable(describeFailure(error).logText()));
    return sparks::failureLine(error, fallbackKey);
}

} // namespace

// Binds the tab's calls to the real services; the longer constructor accepts another set. The
// functions hold a plain pointer to the session, which must outlive them, and their own copies of
// the server or its id, as the reference passed in may not last.
ServerWalletTab::Calls ServerWalletTab::serviceCalls(SessionContext &session, const Server &server)
{
    Calls c;
    SessionContext *s = &session;
    const QString id = server.id();
    c.wallet = [s, id] { return sparks::serverWallet(s->api().coreApi, id); };
    // Ids without a profile are left out of the result, so a later lookup misses and the supporter
    // is shown as anonymous.
    c.profiles = [s](QStringList ids) -> QCoro::Task<QHash<QString, User>> {
        const ProfileMap map = co_await s->profiles().getProfiles(std::move(ids));
        QHash<QString, User> out;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (it.value())
                out.insert(it.key(), *it.value());
        co_return out;
    };
    c.me = [s] { return sparks::me(s->api().coreApi); };
    // A failure comes back as an empty list, so callers cannot tell it from a server without
    // roles.
    c.roles = [s, server]() -> QCoro::Task<QList<Role>> {
        auto call = caught(s->roles().listRoles(CommunityTarget::of(server)));
        Caught<ListLoad<Role>> got = co_await std::move(call);
        co_return got.value ? got.value->items : QList<Role>{};
    };
    c.setShowMe = [s, id](bool show) { return sparks::setShowMe(s->api().coreApi, id, show, &s->supporterLevels()); };
    c.startPlan = [s, id](QString plan) { return sparks::startPlan(s->api().coreApi, id, std::move(plan)); };
    c.cancelPlan = [s, id] { return sparks::cancelPlan(s->api().coreApi, id); };
    c.transfer = [s, id](qint64 amount, QString requestId) {
        return sparks::transfer(s->api().coreApi, id, amount, std::move(requestId), &s->supporterLevels());
    };
    c.checkout = [s, id](QString pack) {
        return sparks::checkout(s->api().coreApi, id, std::move(pack), std::nullopt);
    };
    c.history = [s, id](std::optional<QString> before) {
        return sparks::serverHistory(s->api().coreApi, id, std::move(before));
    };
    c.canBuy = [s](QWidget *anchor) { return guest::ensureCanBuy(s->app(), anchor); };
    c.openCheckout = [s](QUrl url) { return wallet::openCheckout(s->app(), std::move(url)); };
    c.askAmount = wallet::showSparksGiveDialog;
    c.confirmStop = wallet::showStopPlanDialog;
    c.editLevels = [s, server](QWidget *anchor, QList<SparksLevelConfig> levels,
                               QList<Role> roles) -> QCoro::Task<bool> {
        auto *editor = new SparksLevelsEditor(s->api().coreApi, s->api().clientFor(CommunityTarget::of(server)),
                                              server.id(), levels, roles, anchor);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        // The editor deletes itself on closing, so nothing but the returned result is used after
        // the wait.
        const int result = co_await dialogs::openAndWait(editor);
        co_return result == QDialog::Accepted;
    };
    c.celebrate = [s](qint64 amount, QString name, QString requestId) {
        s->sparksCelebrations().add(SparksCredit::gift(amount, std::move(name), std::move(requestId)));
    };
    c.track = [s](QString event, Json properties) {
        async::detach(s->app().analytics().capture(std::move(event), std::move(properties)), "sparks analytics");
    };
    return c;
}

// The input is copied and not moved here: the order in which arguments are evaluated is not fixed,
// and another of them still reads input.server.
ServerWalletTab::ServerWalletTab(SessionContext &session, Input input, QWidget *parent)
    : ServerWalletTab(session, input, serviceCalls(session, input.server), parent)
{}

ServerWalletTab::ServerWalletTab(SessionContext &session, Input input, Calls calls, QWidget *parent)
    : QWidget(parent), m_session(session), m_in(std::move(input)), m_calls(std::move(calls))
{
    setObjectName(QStringLiteral("server_wallet_tab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The centre, with the waiting sign and the retry button, and the scroll area share the tab;
    // render() shows one or the other, depending on whether there is a wallet.
    m_centre = new QWidget(this);
    auto *centre = new QVBoxLayout(m_centre);
    m_waiting = new QLabel(QStringLiteral("…"), m_centre);
    m_waiting->setObjectName(QStringLiteral("sparks_waiting"));
    m_retry = new QPushButton(i18n::tr(QStringLiteral("sparks_load_failed")), m_centre);
    m_retry->setObjectName(QStringLiteral("sparks_load_failed"));
    m_retry->setFlat(true);
    connect(m_retry, &QPushButton::clicked, this, [this] { load(); });
    centre->addStretch(1);
    centre->addWidget(m_waiting, 0, Qt::AlignCenter);
    centre->addWidget(m_retry, 0, Qt::AlignCenter);
    centre->addStretch(1);
    outer->addWidget(m_centre, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("server_wallet_scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_page = new QWidget(m_scroll);
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageLayout->setSpacing(16);
    // The history and its title sit in the page beside m_sections, not inside it, so they survive
    // the rebuilding of the sections.
    m_historyTitle = new SparksSection(i18n::tr(QStringLiteral("sparks_history_title")), m_page);
    m_historyTitle->setObjectName(QStringLiteral("sparks_history_title"));
    m_historyTitle->hide();
    m_pageLayout->addWidget(m_historyTitle);
    m_pageLayout->addStretch(1);
    m_scroll->setWidget(m_page);
    outer->addWidget(m_scroll, 1);
    // An announced wallet change loads everything again, whatever value it carries.
    m_session.sparksCelebrations().walletChanges().listen(this, [this](const qint64 &) { load(); });
    // Rendered before loading, so the waiting sign is set up and the retry button is hidden from
    // the start.
    render();
    load();
}

ServerWalletTab::~ServerWalletTab() = default;

// The user's own total: the figure in the wallet if it has one, else the sum of the contributor
// rows under the user's id. With rows of 30 and 20 for the user and 40 for another, the sum is 50;
// rows without an id do not count.
qint64 ServerWalletTab::myTotal() const
{
    if (!m_wallet)
        return 0;
    if (m_wallet->myTotal)
        return *m_wallet->myTotal;
    const std::optional<QString> me = m_session.app().tokens().currentUserId();
    qint64 sum = 0;
    for (const SparksContributor &c : m_wallet->contributors)
        if (me && c.userId == *me)
            sum += c.total;
    return sum;
}

QCoro::Task<> ServerWalletTab::load()
{
    // A call during a running load returns at once and starts no second one.
    if (m_loading)
        co_return;
    const async::OwnerGuard guard(this);
    m_loading = true;
    auto walletCall = caught(m_calls.wallet());
    Caught<ServerWallet> got = co_await std::move(walletCall);
    if (!guard)
        co_return;
    QHash<QString, User> profiles;
    std::exception_ptr failure = got.error;
    if (!failure) {
        QStringList ids;
        for (const SparksContributor &c : std::as_const(got.value->contributors))
            if (!c.userId.isEmpty() && !ids.contains(c.userId)) // a hidden supporter comes without an id
                ids << c.userId;
        // A failure to get the profiles fails the whole load, as a failed wallet does; with no ids
        // to look up, the call is skipped.
        if (!ids.isEmpty()) {
            auto call = caught(m_calls.profiles(ids));
            Caught<QHash<QString, User>> found = co_await std::move(call);
            if (!guard)
                co_return;
            failure = found.error;
            if (found.value)
                profiles = std::move(*found.value);
        }
    }
    if (failure) {
        // An earlier wallet stays in m_wallet, so after a failed reload the page keeps its old
        // figures; the retry button appears just when nothing was loaded before.
        m_loading = false;
        m_failed = true;
        render();
        co_return;
    }
    // From here on a failure no longer stops the load: the user's own Sparks or the roles are
    // simply missing from the page.
    auto meCall = caught(m_calls.me());
    Caught<MySparks> me = co_await std::move(meCall);
    if (!guard)
        co_return;
    auto rolesCall = caught(m_calls.roles());
    Caught<QList<Role>> roles = co_await std::move(rolesCall);
    if (!guard)
        co_return;
    // m_wallet is still empty at the first successful load alone, so the view is reported once per
    // tab. This has to come before the wallet is stored.
    if (!m_wallet && m_calls.track) {
        const ServerWallet &w = *got.value;
        m_calls.track(QStringLiteral("sparks_surface_viewed"),
                      Json{{"surface", kSurface},
                           {"role", m_in.isOwner ? "owner" : "member"},
                           {"server_id", m_in.serverId.toStdString()},
                           {"balance", w.balance},
                           {"state", w.plan ? w.plan->state.toStdString() : std::string("none")},
                           {"my_balance", me.value ? me.value->balance : 0}});
    }
    // Stored together after the last wait, so a render started by an action in between does not
    // mix this wallet with the profiles of an earlier load.
    m_wallet = std::move(*got.value);
    m_profiles = std::move(profiles);
    m_me = me.value ? std::optional(std::move(*me.value)) : std::nullopt;
    m_roles = roles.value ? std::move(*roles.value) : QList<Role>{};
    m_failed = false;
    // The new count makes render() replace the history.
    ++m_loadCount;
    m_loading = false;
    render();
}

// Gives one name per contributor in the same order, since render() pairs the two lists by index. A
// contributor without a profile is anonymous, and an empty display name gives way to the username.
QStringList ServerWalletTab::supporterNames() const
{
    QStringList out;
    if (!m_wallet)
        return out;
    for (const SparksContributor &c : m_wallet->contributors) {
        const auto it = m_profiles.constFind(c.userId);
        if (it == m_profiles.cend())
            out << i18n::tr(QStringLiteral("anonymous"));
        else
            out << (it->displayName() && !it->displayName()->isEmpty() ? *it->displayName() : it->username());
    }
    return out;
}

void ServerWalletTab::render()
{
    // Three states: waiting, failed with the retry button, or the page. Once there is a wallet it
    // is the page that shows, even if a later load fails.
    m_centre->setVisible(!m_wallet);
    m_waiting->setVisible(!m_wallet && !m_failed);
    m_retry->setVisible(!m_wallet && m_failed);
    m_scroll->setVisible(m_wallet.has_value());
    if (!m_wallet)
        return;
    const ServerWallet &w = *m_wallet;
    const int side = width() >= kWideWidth ? 28 : 20;
    m_pageLayout->setContentsMargins(side, 16, side, 24);
    const SparksMotion motion{&m_session.app().timers(), &m_session.app().clock(), desktop::reducedMotion()};
    const std::optional<SparksPlanDef> offer = wallet::offerFor(w, m_in.tier);

    if (m_sections) {
        // Out of the page at once (a click on one of its buttons may still be running).
        m_sections->hide();
        m_sections->setParent(nullptr);
        m_sections->deleteLater();
    }
    // These point into the sections just dropped. They are cleared here because not every render
    // makes each of these widgets again, and renderPacks() takes a null grid as nothing to do.
    m_tiles.clear();
    m_packGrid = nullptr;
    m_giveButton = nullptr;
    m_showMeSwitch = nullptr;
    m_levelProgress = nullptr;
    m_ladder = nullptr;
    m_sections = new QWidget(m_page);
    auto *col = new QVBoxLayout(m_sections);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    // The hero reaches back through the two callbacks, and m_planBusy tells it that a plan call is
    // under way.
    wallet::HeroInput hero{&w,
                           offer,
                           m_in.isOwner,
                           m_planBusy,
                           motion,
                           [this](QString plan) { startPlan(std::move(plan)); },
                           [this] { stopPlan(); }};
    m_hero = wallet::makeHero(hero, m_sections);
    col->addWidget(m_hero);

    // A live plan decides first, then the plan on offer; with neither the name is empty and no
    // perks are shown. A server whose plan has ended thus shows the perks of the plan it is
    // offered.
    const QString perkPlan = w.plan && w.plan->isLive() ? w.plan->plan : offer ? offer->name : QString();
    if (perkPlan == u"hosting_small") {
        auto *perks = new QWidget(m_sections);
        auto *grid = new QGridLayout(perks);
        grid->setSpacing(8);
        grid->setContentsMargins(0, 0, 0, 0);
        int i = 0;
        for (const Perk &perk : kHostingPerks) {
            // Three to a row: the fifth perk, i = 4, goes to row 1, column 1.
            grid->addWidget(
                new SparksPerkPreviewChip(perk.icon, QString::fromLatin1(perk.key), m_in.server, motion, perks), i / 3,
                i % 3);
            ++i;
        }
        col->addWidget(perks);
    }

    if (QWidget *chip = chipIn(m_sections))
        col->addWidget(chip);

    if (!m_note.isEmpty()) {
        auto *note = textLine(m_note, 13, AppColors::textSecondary(), m_sections);
        note->setObjectName(QStringLiteral("sparks_note"));
        col->addWidget(note);
    }

    // A set of exactly eight levels is used as it is; any other number, such as 7, is passed on as
    // no levels of the server's own.
    const QList<SparksLevel> levels = sparks::levelsFrom(w.levels.size() == 8 ? std::optional(w.levels) : std::nullopt);
    const qint64 total = myTotal();
    if (total > 0) {
        col->addWidget(new SparksSection(i18n::tr(QStringLiteral("sparks_your_level")), m_sections));
        auto *mine = new QWidget;
        auto *mineCol = new QVBoxLayout(mine);
        mineCol->setContentsMargins(0, 0, 0, 0);
        m_levelProgress = new LevelProgress(total, levels, motion, mine);
        mineCol->addWidget(m_levelProgress);
        // The switch needs a total sent with the wallet; when myTotal() had to add up the rows,
        // the level is shown without it.
        if (w.myTotal) {
            m_showMeSwitch = new QCheckBox(i18n::tr(QStringLiteral("sparks_show_me")), mine);
            m_showMeSwitch->setObjectName(QStringLiteral("sparks_show_me"));
            // While a save is running, m_showMe holds the user's choice, so the rebuilt switch
            // does not jump back to the old value.
            m_showMeSwitch->setChecked(m_showMe.value_or(w.showMe));
            m_showMeSwitch->setEnabled(!m_savingShowMe);
            // Connected after setChecked(), so setting the initial state does not start a save.
            connect(m_showMeSwitch, &QCheckBox::toggled, this, [this](bool on) { setShowMe(on); });
            mineCol->addWidget(m_showMeSwitch);
            mineCol->addWidget(
                textLine(i18n::tr(QStringLiteral("sparks_show_me_hint")), 12, AppColors::textTertiary(), mine));
        }
        col->addWidget(card(mine, m_sections));
    }

    col->addWidget(new SparksSection(i18n::tr(QStringLiteral("sparks_top_supporters")), m_sections));
    if (!w.contributors.isEmpty()) {
        QList<SparksSupporter> supporters;
        const QStringList names = supporterNames();
        for (int i = 0; i < w.contributors.size(); ++i) {
            const auto it = m_profiles.constFind(w.contributors[i].userId);
            supporters.append(
                {names[i], it != m_profiles.cend() ? it->avatarUrl() : std::nullopt, w.contributors[i].total});
        }
        auto *board = new SupportersBoard(supporters, levels, m_sections);
        board->setObjectName(QStringLiteral("sparks_supporters"));
        col->addWidget(board);
    } else {
        // Made without a parent because card() takes it over.
        auto *first = textLine(i18n::tr(QStringLiteral("sparks_first_supporter")), 14, AppColors::onSurface(), nullptr);
        first->setObjectName(QStringLiteral("sparks_first_supporter"));
        col->addWidget(card(first, m_sections));
    }
    // The hint is for the owner, and for the case that at least one contributor is not public.
    if (m_in.isOwner && std::any_of(w.contributors.cbegin(), w.contributors.cend(),
                                    [](const SparksContributor &c) { return !c.isPublic; })) {
        auto *hint = textLine(i18n::tr(QStringLiteral("sparks_supporters_owner_hint")), 12, AppColors::textTertiary(),
                              m_sections);
        hint->setObjectName(QStringLiteral("sparks_supporters_owner_hint"));
        col->addWidget(hint);
    }

    col->addWidget(new SparksSection(i18n::tr(QStringLiteral("sparks_levels_section")), m_sections));
    QHash<QString, Role> rolesById;
    for (const Role &role : std::as_const(m_roles))
        rolesById.insert(role.id(), role);
    // Left empty for members, so the ladder gets no edit function from them.
    std::function<void()> edit;
    if (m_in.isOwner)
        edit = [this] { editLevels(); };
    m_ladder = new SparksLevelLadder(w.levels, rolesById, edit, motion);
    col->addWidget(card(m_ladder, m_sections));
    // Index 0 keeps the sections above the history title, which stays in the layout through each
    // rebuild.
    m_pageLayout->insertWidget(0, m_sections);

    // Renders between loads, such as those for a busy flag or a note, leave the history and what
    // it has loaded in place.
    if (m_historyLoad != m_loadCount) {
        // Every successful load starts the history afresh.
        m_historyLoad = m_loadCount;
        if (m_history)
            m_history->deleteLater();
        m_history = new ServerSparksHistory(m_calls.history, false, m_page);
        m_history->setObjectName(QStringLiteral("sparks_history_%1").arg(m_loadCount));
        // Placed right under the title. The old history is deleted a little later, so both can
        // exist for a moment; the load count in the object name tells them apart.
        m_pageLayout->insertWidget(m_pageLayout->indexOf(m_historyTitle) + 1, m_history);
    }
    m_historyTitle->show();
    // Comes last, when the tiles made by chipIn() are part of the page.
    renderPacks();
}

QCoro::Task<> ServerWalletTab::editLevels()
{
    if (!m_wallet || !m_calls.editLevels)
        co_return;
    const async::OwnerGuard guard(this);
    // Fetched again, so a role made since the last load can be chosen. An empty answer may be a
    // failure, and then the roles of the last load serve.
    QList<Role> roles = co_await m_calls.roles();
    if (!guard)
        co_return;
    if (roles.isEmpty())
        roles = m_roles;
    const bool saved = co_await m_calls.editLevels(this, m_wallet->levels, roles);
    if (!guard || !saved)
        co_return;
    // Not rendered here; the note appears with the render that ends the load.
    m_note = i18n::tr(QStringLiteral("sparks_levels_saved"));
    co_await load();
}

// Builds the section for giving and buying, and returns null when there is neither a balance nor a
// pack. A balance brings the give card, packs bring the grid, and either can stand alone. It reads
// m_wallet unchecked, so it may run just when a wallet is loaded, as in render().
QWidget *ServerWalletTab::chipIn(QWidget *parent)
{
    const qint64 balance = myBalance();
    if (balance < 1 && m_in.packs.isEmpty())
        return nullptr;
    const std::optional<SparksPlanDef> offer = wallet::offerFor(*m_wallet, m_in.tier);
    const wallet::ChipIn amounts = wallet::chipInFor(*m_wallet, offer, balance);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("sparks_chip_in"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new SparksSection(i18n::tr(QStringLiteral("sparks_chip_in")), box));
    if (balance > 0) {
        auto *give = new QFrame(box);
        give->setObjectName(QStringLiteral("sparks_give_card"));
        QColor wash = AppColors::primary();
        wash.setAlphaF(0.12);
        QColor edge = AppColors::primary();
        edge.setAlphaF(0.4);
        // The HexArgb names keep the alpha of 12 and 40 percent, which plain colour names would
        // lose.
        give->setStyleSheet(
            QStringLiteral("#sparks_give_card { background: %1; border: 1px solid %2; border-radius: 18px }")
                .arg(wash.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(give);
        row->setContentsMargins(16, 14, 16, 14);
        auto *texts = new QVBoxLayout;
        auto *have =
            textLine(i18n::trArgs(QStringLiteral("sparks_you_have"), {{QStringLiteral("n"), QString::number(balance)}}),
                     20, AppColors::onSurface(), give);
        QFont f = have->font();
        f.setWeight(QFont::Black);
        have->setFont(f);
        texts->addWidget(have);
        if (amounts.enough)
            texts->addWidget(
                textLine(i18n::tr(QStringLiteral("sparks_enough_to_unlock")), 13, AppColors::textSecondary(), give));
        row->addLayout(texts, 1);
        m_giveButton =
            new QPushButton(amounts.enough ? i18n::trArgs(QStringLiteral("sparks_give_n"),
                                                          {{QStringLiteral("n"), QString::number(amounts.shortfall)}})
                                           : i18n::tr(QStringLiteral("sparks_give")),
                            give);
        m_giveButton->setObjectName(QStringLiteral("sparks_give_from_mine"));
        // With enough set and a shortfall of 30, the button names 30 and the dialog is handed 30
        // as its first amount. Otherwise the button carries no number and the dialog gets none.
        const std::optional<qint64> initial = amounts.enough ? std::optional(amounts.shortfall) : std::nullopt;
        connect(m_giveButton, &QPushButton::clicked, this, [this, initial] { giveFromMine(initial); });
        row->addWidget(m_giveButton, 0, Qt::AlignVCenter);
        col->addWidget(give);
    }
    if (m_in.packs.isEmpty())
        return box;
    if (balance > 0)
        col->addWidget(textLine(i18n::tr(QStringLiteral("sparks_or_get_more")), 13, AppColors::textSecondary(), box));
    col->addWidget(new GuestBuyNotice(m_session.app(), box));
    m_packGrid = new QWidget(box);
    m_packGrid->setObjectName(QStringLiteral("sparks_pack_grid"));
    // The columns follow the width the grid is given, which it only gets once laid out.
    m_packGrid->installEventFilter(this);
    // The layout installs itself on the grid widget. renderPacks() fetches it with a static cast,
    // so it has to stay a QGridLayout.
    new QGridLayout(m_packGrid);
    for (int i = 0; i < m_in.packs.size(); ++i) {
        const SparksPack &pack = m_in.packs[i];
        // The tile passes its index and not the pack; that holds because m_in.packs keeps its
        // order for the life of the tab.
        auto *tile = new SparksPackTile(
            m_session.app(), pack, i, [this, i] { buy(i); }, m_packGrid);
        // The pack being bought looks busy, while all tiles are disabled until the purchase has
        // ended.
        tile->setBusy(m_buying == pack.key);
        tile->setEnabled(!m_buying);
        if (const std::optional<qint64> days = wallet::packDays(pack.sparks, amounts.dailyCost))
            tile->setDaysLabel(
                i18n::trArgs(QStringLiteral("sparks_pack_days"), {{QStringLiteral("count"), QString::number(*days)},
                                                                  {QStringLiteral("days"), QString::number(*days)}}));
        m_tiles.append(tile);
    }
    col->addWidget(m_packGrid);
    col->addWidget(textLine(i18n::tr(QStringLiteral("sparks_seller_note")), 12, AppColors::textTertiary(), box));
    col->addWidget(new TermsLine(QStringLiteral("sparks_terms_prefix"), Qt::AlignLeading, box));
    return box;
}

// Spreads the existing tiles over the columns that fit. It runs after each render and on each
// resize of the tab or the grid, and makes no widgets, so it is cheap to repeat.
void ServerWalletTab::renderPacks()
{
    if (!m_packGrid)
        return;
    auto *grid = static_cast<QGridLayout *>(m_packGrid->layout());
    // While the grid is no wider than 1, the tab's width less 40, twice the narrow side margin,
    // stands in. At least 1 keeps the sums below positive.
    const int available = std::max(1, m_packGrid->width() > 1 ? m_packGrid->width() : width() - 40);
    const int columns = available >= kPackColumnsWidth ? 4 : 2;
    // At 564 there are four columns of (564 - 36) / 4 = 132. At 400 there are two of (400 - 12) /
    // 2 = 194. At 200 the sum gives 94 and is raised to 120, at 1000 it gives 241 and is cut to
    // 220.
    const int tileW = std::clamp((available - (columns - 1) * kPackGap) / columns, 120, 220);
    grid->setSpacing(kPackGap);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_tiles.size(); ++i) {
        // Taken out first, as the tile may move to another cell when the number of columns
        // changes.
        grid->removeWidget(m_tiles[i]);
        m_tiles[i]->setFixedWidth(tileW);
        grid->addWidget(m_tiles[i], i / columns, i % columns, Qt::AlignLeading);
    }
    grid->setColumnStretch(columns, 1);
}

void ServerWalletTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    renderPacks();
}

bool ServerWalletTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_packGrid && event->type() == QEvent::Resize)
        renderPacks();
    // The event is passed on, so the grid still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ServerWalletTab::giveFromMine(std::optional<qint64> initial)
{
    // The balance is the one from the last load; without any the dialog does not open.
    const qint64 balance = myBalance();
    if (balance <= 0)
        co_return;
    const async::OwnerGuard guard(this);
    const std::optional<qint64> amount = co_await m_calls.askAmount(this, balance, initial);
    if (!guard || !amount || *amount <= 0)
        co_return;
    // The same amount again after an answer that never came is the same give.
    const QString requestId = m_unanswered && m_unanswered->first == *amount
                                  ? m_unanswered->second
                                  : wallet::newSparksRequestId(m_session.app().clock().nowMs());
    // Forgotten before the call and set again below just if this attempt too goes unanswered.
    // After an unanswered 50, giving 50 again reuses the id, while giving 30 makes a new one and
    // drops the old.
    m_unanswered.reset();
    auto call = caught(m_calls.transfer(*amount, requestId));
    Caught<void> done = co_await std::move(call);
    if (!guard)
        co_return;
    if (done.error) {
        // A refusal is an answer, so the next attempt after it gets a new id; a transport failure
        // leaves open whether the give went through.
        if (describeFailure(done.error).isTransport())
            m_unanswered = std::pair(*amount, requestId);
        m_note = walletFailureLine(done.error, QStringLiteral("sparks_give_failed"));
        render();
        co_return;
    }
    if (m_calls.track)
        m_calls.track(QStringLiteral("sparks_given"), Json{{"surface", kSurface},
                                                           {"amount", *amount},
                                                           {"server_id", m_in.serverId.toStdString()},
                                                           {"preset", initial.has_value() && *initial == *amount}});
    if (m_calls.celebrate)
        m_calls.celebrate(*amount, m_in.server.name(), requestId);
    m_note = i18n::tr(QStringLiteral("sparks_given"));
    // Shows the note at once, before the reload brings the new figures.
    render();
    co_await load();
}

QCoro::Task<> ServerWalletTab::buy(int packIndex)
{
    if (m_buying || packIndex < 0 || packIndex >= m_in.packs.size())
        co_return;
    // Copied, since it is used on both sides of several waits.
    const SparksPack pack = m_in.packs[packIndex];
    const async::OwnerGuard guard(this);
    // Reported before the gate, so taps that do not lead to a purchase count as well.
    if (m_calls.track)
        m_calls.track(QStringLiteral("sparks_pack_tapped"), Json{{"surface", kSurface},
                                                                 {"pack", pack.key.toStdString()},
                                                                 {"sparks", pack.sparks},
                                                                 {"target", "server"},
                                                                 {"server_id", m_in.serverId.toStdString()},
                                                                 {"role", m_in.isOwner ? "owner" : "member"}});
    m_buying = pack.key; // held across the gate, so a second tap starts nothing
    render();
    const bool may = co_await m_calls.canBuy(this);
    if (!guard)
        co_return;
    // When the gate says no, the tiles are released and the earlier note stays.
    if (!may) {
        m_buying.reset();
        render();
        co_return;
    }
    m_note.clear();
    render();
    auto call = caught(m_calls.checkout(pack.key));
    Caught<QString> url = co_await std::move(call);
    if (!guard)
        co_return;
    QString line;
    if (url.error) {
        // An error with a Sparks key of its own gets that text, any other the general checkout
        // failure.
        const std::optional<QString> key = sparks::errorKey(url.error);
        line = i18n::tr(key.value_or(QStringLiteral("sparks_checkout_failed")));
    } else {
        auto open = caught(m_calls.openCheckout(QUrl(*url.value)));
        Caught<bool> opened = co_await std::move(open);
        if (!guard)
            co_return;
        // Having the address is not enough: an error while opening and a plain false both count as
        // a checkout that failed, and no start is reported.
        const bool shown = opened.value.value_or(false);
        if (shown && m_calls.track)
            m_calls.track(QStringLiteral("sparks_checkout_started"), Json{{"surface", kSurface},
                                                                          {"pack", pack.key.toStdString()},
                                                                          {"target", "server"},
                                                                          {"server_id", m_in.serverId.toStdString()}});
        line = i18n::tr(shown ? QStringLiteral("sparks_checkout_opened") : QStringLiteral("sparks_checkout_failed"));
    }
    m_note = line;
    // Released at the very end, after the checkout was opened or failed. No load follows, because
    // this step ends with opening the checkout and not with a payment.
    m_buying.reset();
    render();
}

QCoro::Task<> ServerWalletTab::startPlan(QString planName)
{
    // Starting and stopping share this flag, so one cannot begin while the other's call is
    // running.
    if (m_planBusy)
        co_return;
    const async::OwnerGuard guard(this);
    m_planBusy = true;
    m_note.clear();
    render();
    auto call = caught(m_calls.startPlan(planName));
    Caught<void> done = co_await std::move(call);
    if (!guard)
        co_return;
    // Cleared ahead of both outcomes, so the hero is rendered ready again after a failure as well
    // as after a success.
    m_planBusy = false;
    if (done.error) {
        m_note = walletFailureLine(done.error, QStringLiteral("sparks_plan_failed"));
        render();
        co_return;
    }
    m_note = i18n::tr(QStringLiteral("sparks_plan_started"));
    render();
    co_await load();
}

QCoro::Task<> ServerWalletTab::stopPlan()
{
    if (m_planBusy || !m_wallet || !m_wallet->plan)
        co_return;
    const async::OwnerGuard guard(this);
    // Copied, as a load may replace m_wallet while the question is open.
    const QString plan = m_wallet->plan->plan;
    const bool sure = co_await m_calls.confirmStop(this, plan);
    // The flag is not set while the question is open, so a plan call may have begun meanwhile; it
    // is checked a second time.
    if (!guard || !sure || m_planBusy)
        co_return;
    m_planBusy = true;
    render();
    auto call = caught(m_calls.cancelPlan());
    Caught<void> done = co_await std::move(call);
    if (!guard)
        co_return;
    m_planBusy = false;
    if (done.error) {
        m_note = walletFailureLine(done.error, QStringLiteral("sparks_plan_failed"));
        render();
        co_return;
    }
    render();
    co_await load();
}

QCoro::Task<> ServerWalletTab::setShowMe(bool show)
{
    if (m_savingShowMe)
        co_return;
    const async::OwnerGuard guard(this);
    // Keeps the choice for the switches that render() builds while the save and the reload are
    // running; m_savingShowMe keeps them disabled.
    m_showMe = show;
    m_savingShowMe = true;
    render();
    auto call = caught(m_calls.setShowMe(show));
    Caught<void> done = co_await std::move(call);
    if (!guard)
        co_return;
    // Loaded before the choice is let go, so the switch passes from the chosen value straight to
    // the saved one.
    if (!done.error)
        co_await load();
    // load() waits as well, so the tab may have gone since the check above.
    if (!guard)
        co_return;
    // From here the switch follows the wallet again. After a failed save that is still the old
    // value, so it springs back and the note says why.
    m_showMe.reset();
    if (done.error)
        m_note = i18n::tr(QStringLiteral("sparks_show_me_failed"));
    m_savingShowMe = false;
    render();
}
