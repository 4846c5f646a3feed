// Arbitrary bytes as the replies a server's wallet, its clan and the bot screens read: a wallet
// into the plan hero, chip-in, give choices and plan notice; a history page into its rows; the
// stored notice dismissals; a clan banner and fortress state into the panels' lists; a bot
// directory page, a bot and its commands into the cards, the picker, the permission switches and
// the server picker's order. Each parses or fails as malformed, never crashes, and what parses
// keeps its promises (a goal is its debt and week, a notice names its state, only shown bits
// are granted, an order keeps every server once).
#include <QSet>

#include <algorithm>

#include "core/base/json.h"
#include "core/bots/bot_rules.h"
#include "core/models/bot_command.h"
#include "core/models/record_rules.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/clan_service.h"
#include "core/sparks/sparks_records.h"
#include "core/utils/text/bot_command_docs.h"
#include "core/wallet/wallet_rules.h"
#include "fuzz_support.h"

namespace {

// An exception of any type not caught here leaves the target and ends the run as a finding. The
// callable must do its reading inside `fn`, since nothing thrown before the call is handled.
template <typename Fn> void parsing(Fn fn)
{
    try {
        fn();
    } catch (const RecordParseError &) {
        // a value of the wrong kind: the reply fails as malformed
    } catch (const std::runtime_error &) {
        // the clan states' own refusal of a mistyped reply
    }
}

// Aborts instead of throwing, so the handlers in `parsing` can't swallow a broken promise as a
// malformed reply.
void check(bool holds)
{
    if (!holds)
        std::abort();
}

void checkWallet(const ServerWallet &w)
{
    // Two tiers stand for both outcomes: `free` may get an offer, which must be of kind `hosting`,
    // while `hosting_small` must get none. With no offer the hero and chip-in rules still run, on
    // `nullopt`.
    for (const QString &tier : {QStringLiteral("free"), QStringLiteral("hosting_small")}) {
        const std::optional<SparksPlanDef> offer = wallet::offerFor(w, tier);
        check(!offer || (tier == u"free" && offer->kind == u"hosting"));
        const wallet::Hero hero = wallet::heroFor(w, offer);
        if (hero.kind == wallet::HeroKind::goal) {
            check(hero.debt >= 0 && hero.week >= 0 && hero.goal >= hero.debt && hero.toGo >= 0);
            check(hero.reached == (w.balance >= hero.goal));
            // A goal not yet reached must leave something to pay. With a balance of 200 and a goal
            // of 200, `reached` has to be true and `toGo` may be 0.
            check(hero.reached || hero.toGo > 0);
            // The balance is capped at the goal first, so 500 held against a goal of 200 is asked
            // as 200 of 200 and may not fill more than `kSegments`.
            const int filled = wallet::filledSegments(std::min(w.balance, hero.goal), hero.goal);
            check(filled >= 0 && filled <= wallet::kSegments);
        }
        // The viewer's own Sparks: nothing, the smallest gift, a number the reply chose, and the
        // largest `qint64`, where a careless sum or product would overflow.
        for (const qint64 mine : {qint64(0), qint64(1), w.balance, std::numeric_limits<qint64>::max()}) {
            const wallet::ChipIn chip = wallet::chipInFor(w, offer, mine);
            // `enough` needs a real shortfall that `mine` covers: with a shortfall of 30, holding
            // 1 must give false. A shortfall of 0 also rules it out, however much is held.
            check(chip.shortfall >= 0 && (!chip.enough || (chip.shortfall >= 1 && mine >= chip.shortfall)));
            if (const std::optional<qint64> days = wallet::packDays(mine, chip.dailyCost))
                check(*days >= 0 || mine < 0);
            // The shortfall is handed on only when `mine` covers it; otherwise the choices are
            // made without one.
            const wallet::GiveChoices give =
                wallet::giveChoicesFor(mine, chip.enough ? std::optional(chip.shortfall) : std::nullopt);
            if (mine >= 1) {
                check(give.selection >= 1 && give.selection <= mine);
                // Sorted presets that end at `mine` mean none offers more than is held. For `mine`
                // = 1 the selection must be 1 and the slider off, as there is nothing to slide
                // between.
                check(!give.presets.isEmpty() && give.presets.last() == mine);
                check(std::is_sorted(give.presets.cbegin(), give.presets.cend()));
                check(give.slider == (mine > 1));
            }
        }
    }
    // The notice at a fixed moment, at the grace's start and a minute past a move to free.
    QList<QDateTime> moments{QDateTime::fromMSecsSinceEpoch(1'767'225'600'000LL, Qt::UTC)};
    // The fixed moment can lie years from the reply's dates, so the moments taken from the reply
    // itself reach the notice rules right at their edges.
    if (w.plan && w.plan->graceStartedAt)
        moments << *w.plan->graceStartedAt;
    if (w.movedToFreeAt && w.movedToFreeAt->isValid())
        moments << w.movedToFreeAt->addSecs(60);
    for (const QDateTime &now : moments) {
        const std::optional<wallet::PlanNotice> notice = wallet::planNoticeFor(w, now);
        if (!notice)
            continue;
        check(!notice->text.isEmpty());
        // These are the two states a notice may have, and its key must start with the same word,
        // so a dismissal of one kind can't stand for the other.
        check((notice->state == u"grace" && notice->key.startsWith(u"grace:")) ||
              (notice->state == u"moved" && notice->key.startsWith(u"moved:")));
        check(notice->state != u"grace" || (w.plan && w.plan->state == u"grace"));
        const QString entry = wallet::dismissalEntry(QStringLiteral("srv"), *notice);
        const QStringList held = wallet::withDismissal(QStringList(), entry);
        check(held == QStringList{entry});
    }
}

void checkHistory(const SparksHistoryPage &page)
{
    check(page.items.size() <= SparksHistoryPage::kRows);
    for (const SparksHistoryItem &item : page.items)
        for (const bool mine : {false, true}) {
            const wallet::HistoryRow row = wallet::historyRowFor(item, mine, QStringLiteral("12:00"));
            check(!row.icon.isEmpty() && !row.title.isEmpty());
            // Each tone demands its own sign, so the sign of `delta` settles the tone: -5 must
            // come out negative, its amount led by the minus sign U+2212 and not by an ASCII
            // hyphen.
            switch (row.tone) {
            case wallet::Tone::positive:
                check(item.delta > 0 && row.amount.startsWith(u'+'));
                break;
            case wallet::Tone::negative:
                check(item.delta < 0 && row.amount.startsWith(QChar(0x2212)));
                break;
            case wallet::Tone::zero:
                check(item.delta == 0 && row.amount == u"0");
                break;
            }
        }
}

// Runs on any JSON value and outside `parsing`, so reading stored dismissals must not throw,
// whatever their kind.
void checkDismissals(const Json &stored)
{
    QStringList list = wallet::dismissalsFrom(stored);
    if (stored.is_array())
        check(list.size() <= qsizetype(stored.size()));
    list = wallet::withDismissal(list, QStringLiteral("srv:grace:x"));
    // The list may exceed the cap only if it comes back just as it was stored. Together with the
    // next check, that means the entry was already in it.
    check(list.size() <= wallet::kMaxDismissed || list == wallet::dismissalsFrom(stored));
    check(list.contains(QStringLiteral("srv:grace:x")));
}

void checkClan(const Json &reply)
{
    // The fortress and the banners are parsed apart, so a refusal of one does not skip the other.
    parsing([&] {
        const clans::FortressState fortress = clans::FortressState::fromJson(reply);
        for (const QString &style : fortress.unlocked) {
            check(clans::fortressStyles().contains(style));
            check(!clans::fortressStyleName(style).isEmpty());
        }
    });
    parsing([&] {
        const clans::BannerState banners = clans::BannerState::fromJson(reply);
        for (const QString &free : clans::freeBannerChoices(banners))
            check(!banners.owned.contains(free));
        for (const clans::BannerOffer &offer : clans::shopOffers(banners))
            check(!banners.owned.contains(offer.bannerId));
        for (const QString &owned : clans::ownedBanners(banners))
            check(banners.owned.contains(owned));
        if (banners.clanTag)
            (void)clans::normalizeClanTag(*banners.clanTag);
    });
    // The tag is read straight from the reply, so it is tested even when the banner state was
    // refused. The `is_string` test must come first because `get` throws on another kind.
    if (const Json *tag = json::member(reply, "clan_tag"); tag && tag->is_string()) {
        const QString typed = QString::fromStdString(tag->get<std::string>());
        const QString filtered = clans::filterTagInput(typed);
        check(filtered.size() <= 3);
        // Having no normal form is a valid answer, and so is an empty one; anything else must pass
        // as a clan tag.
        if (const std::optional<QString> normal = clans::normalizeClanTag(typed))
            check(normal->isEmpty() || clans::isValidClanTag(*normal));
    }
}

void checkBot(const Json &bot)
{
    const bot_rules::BotCardData card = bot_rules::BotCardData::fromJson(bot);
    check(card.description == card.description.trimmed());
    (void)card.tintKey();
    (void)bot_rules::guessDirection(card.name);
    (void)bot_rules::guessDirection(card.description);
    if (const Json *commands = json::member(bot, "commands"))
        for (const BotCommand &command : BotCommand::listFrom(*commands))
            (void)botdocs::commandSignature(command);
    for (const permissions::PermissionInfo &entry : botdocs::grantedList(card.requestedPermissions))
        check((card.requestedPermissions & entry.bit) != 0);
    const qint64 requested = card.requestedPermissions;
    for (const AppMode mode : {AppMode::core, AppMode::offgrid}) {
        const QList<bot_rules::AskedGroup> groups = bot_rules::askedGroups(requested, mode);
        const qint64 shown = bot_rules::shownBits(groups);
        // `a & ~b` is zero when `a` has no bit outside `b`. For a request of 0110, showing 0010
        // gives 0, while showing 1000 leaves 1000 and aborts.
        check((shown & ~requested) == 0);
        // Earlier grants to start from: none, exactly the request, and `serverCount`, used here
        // merely as a number from the input that may carry bits never requested.
        for (const std::optional<qint64> granted :
             {std::optional<qint64>(), std::optional<qint64>(requested), std::optional<qint64>(card.serverCount)}) {
            const qint64 allowed = bot_rules::initialAllowedBits(requested, granted);
            check((allowed & ~requested) == 0);
            // What is sent must be both allowed and shown, so an allowed bit without a switch on
            // the screen is not granted unseen.
            if (const std::optional<qint64> sent = bot_rules::confirmedBits(allowed, groups))
                check((*sent & ~shown) == 0 && (*sent & ~allowed) == 0);
        }
    }
}

void checkBots(const Json &reply)
{
    const BotDirectoryPage page = BotDirectoryPage::fromJson(reply);
    const QList<Json> shown = bot_rules::discoveredBots(page.bots);
    check(shown.size() <= bot_rules::kDiscoveryLimit);
    for (const Json &bot : shown) {
        check(bot.is_object());
        // `checkBot` has no handler of its own: a refusal in one bot leaves this function too and
        // skips the picker and order checks below.
        checkBot(bot);
    }
    QString query;
    if (const Json *q = json::member(reply, "q"); q && q->is_string())
        query = QString::fromStdString(q->get<std::string>());
    const QList<Json> matches = bot_rules::pickerMatches(page.bots, query);
    check(matches.size() <= page.bots.size());
    if (query.trimmed().isEmpty())
        check(matches.size() == page.bots.size());

    // The bots' entries as servers, each checked or not: every server comes out once.
    QList<Server> servers;
    QHash<QString, bool> answers;
    for (const Json &bot : page.bots) {
        const Server server = Server::fromJson(bot);
        servers << server;
        // A bot without a boolean `allowed` gets no answer and counts as unchecked. Bots that
        // share an id share one answer, the last one inserted.
        if (const Json *ok = json::member(bot, "allowed"); ok && ok->is_boolean())
            answers.insert(server.id(), ok->get<bool>());
    }
    const QList<Server> ordered = bot_rules::orderedServers(servers, answers);
    check(ordered.size() == servers.size());
    // Ranks may stay equal or fall along the list, but not rise. `contains` is asked before
    // `value`, which returns false for a missing key and would turn an unchecked server into a
    // refused one.
    for (qsizetype i = 1; i < ordered.size(); ++i)
        check(bot_rules::serverRank(answers.contains(ordered[i - 1].id())
                                        ? std::optional(answers.value(ordered[i - 1].id()))
                                        : std::nullopt) >=
              bot_rules::serverRank(answers.contains(ordered[i].id()) ? std::optional(answers.value(ordered[i].id()))
                                                                      : std::nullopt));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed)
        return 0;
    const Json &reply = *parsed;
    // Comes before the object test because stored dismissals may be an array, which the readers
    // below don't get.
    checkDismissals(reply);
    if (!reply.is_object())
        return 0;
    // Each reader gets the same reply in its own `parsing`, so a refusal by one still lets the
    // next run.
    parsing([&] { checkWallet(ServerWallet::fromJson(reply)); });
    parsing([&] { checkHistory(SparksHistoryPage::fromJson(reply)); });
    checkClan(reply);
    parsing([&] { checkBots(reply); });
    parsing([&] { checkBot(reply); });
    return 0;
}
