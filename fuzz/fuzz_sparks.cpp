// Arbitrary bytes as the central service's Sparks replies and socket frames: packs, a wallet,
// member levels, the own Sparks, a history page and the credit, gift and grant events must parse
// or fail with RecordParseError, never crash; what parses keeps its promises: kept packs have a key
// and Sparks, a ladder has eight levels whose placing stays inside it, a credit's strike ends and
// its counter never passes its amount, a quest credit's line says how it was earned, and the queue
// plays a credit once.
#include <cmath>

#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_service.h"
#include "core/sparks/sparks_strike.h"
#include "core/sparks/supporter_levels.h"
#include "fuzz_support.h"

namespace {

template <typename Fn> void parsing(Fn fn)
{
    try {
        fn();
    } catch (const RecordParseError &) {
        // a value of the wrong kind: the reply fails as malformed
    }
}

void checkLadder(const std::optional<QList<SparksLevelConfig>> &configs, qint64 total)
{
    const QList<SparksLevel> ladder = sparks::levelsFrom(configs);
    if (ladder.size() != sparks::kLevelCount)
        std::abort();
    const double progress = sparks::levelProgress(total, ladder);
    if (!(progress >= 0.0 && progress <= 1.0))
        std::abort();
    for (const SparksLevel &l : ladder)
        if (!l.color.isValid() || l.icon.isEmpty())
            std::abort();
}

void checkStrike(const SparksCredit &credit)
{
    const SparksStrikeTier &tier = sparks::strike::tierFor(credit);
    for (const bool reduced : {false, true}) {
        const sparks::strike::Timeline t = sparks::strike::timeline(tier, reduced);
        for (double ms = 0; ms <= t.totalMs(); ms += 97) {
            const auto c = t.counter(ms, credit.sparks);
            if (c.count < 0 || c.count > credit.sparks || !(c.opacity >= 0 && c.opacity <= 1))
                std::abort();
            const QPointF p = t.shake(ms);
            if (std::abs(p.x()) > tier.shakePx || std::abs(p.y()) > tier.shakePx)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed)
        return 0;
    const Json &reply = *parsed;
    parsing([&] {
        for (const SparksPack &p : sparks::packsFromJson(reply)) {
            if (p.key.isEmpty() || p.sparks < 1)
                std::abort();
            (void)sparks::packBonus(p);
        }
    });
    if (!reply.is_object())
        return 0;
    parsing([&] {
        const ServerWallet w = ServerWallet::fromJson(reply);
        checkLadder(w.levels, w.balance);
    });
    parsing([&] {
        const MemberLevels m = MemberLevels::fromJson(reply);
        if (m.levels && m.levels->size() != sparks::kLevelCount)
            std::abort();
        checkLadder(m.levels, m.members.isEmpty() ? 0 : m.members.cbegin().value());
    });
    parsing([&] {
        for (const MySparksContribution &c : MySparks::fromJson(reply).contributions)
            checkLadder(c.levelConfig(), c.total);
    });
    parsing([&] {
        const SparksHistoryPage page = SparksHistoryPage::fromJson(reply);
        if ((page.nextCursor && page.nextCursor->isEmpty()) || page.items.size() > SparksHistoryPage::kRows)
            std::abort();
    });
    parsing([&] {
        const std::optional<SparksCredit> credit = SparksCredit::fromEvent(reply);
        if (!credit)
            return;
        if (credit->sparks < 1)
            std::abort();
        checkStrike(*credit);
        // A quest credit with a quest key always says how it was earned.
        if (credit->isQuest() && !credit->quest.isEmpty() && sparks::strike::subtitle(*credit).isEmpty())
            std::abort();
        SparksCelebrations queue;
        queue.add(*credit);
        if (queue.add(*credit) != credit->key().isEmpty())
            std::abort(); // a keyed credit is queued once, an unkeyed one every time
    });
    parsing([&] {
        if (const std::optional<SparksGift> gift = SparksGift::fromEvent(reply))
            (void)gift->message();
    });
    parsing([&] {
        if (const std::optional<SparksGrant> grant = SparksGrant::fromEvent(reply))
            if (grant->amount < 1 || grant->note != grant->note.trimmed() || grant->message().isEmpty())
                std::abort();
    });
    return 0;
}
