/*
 * Decides who can pay for a pet's pack and which pack is preselected. petFeedChoice judges both
 * payers against the cheapest pack, settles on one, then picks a pack that payer can afford.
 * Nothing is kept between calls, so the choice has to be worked out again whenever an input
 * changes.
 */
#include "core/pets/pet_feed_rules.h"

#include <algorithm>
#include <limits>

namespace {

// Amounts come from the servers' answers as any whole number: sums and products are worked out
// wide enough that none wraps round.
using Wide = __int128;
constexpr Wide kMostAmount = std::numeric_limits<qint64>::max();

bool paysPrice(PetFeedPayer payer, const PetFeedInputs &in, qint64 price)
{
    return payer == PetFeedPayer::mine ? petMineCovers(in, price) : petServerCovers(in, price);
}

} // namespace

qint64 petWalletReserve(const ServerWallet &wallet)
{
    if (!wallet.plan)
        return 0;
    const QString &state = wallet.plan->state;
    if (state != QLatin1String("active") && state != QLatin1String("grace") && state != QLatin1String("cancelled"))
        return 0;
    // Two large qint64 factors would overflow, hence Wide; the result is then held within 0 and
    // the qint64 maximum. Debt 20, daily cost 10 and 3 days keep back 50.
    const Wide reserve = Wide(wallet.plan->debt) + Wide(wallet.plan->dailyCost) * Wide(wallet.minStartDays);
    return qint64(std::clamp<Wide>(reserve, 0, kMostAmount));
}

bool petMineCovers(const PetFeedInputs &in, qint64 price)
{
    return in.mine ? *in.mine >= price : in.mineFailed;
}

bool petServerCovers(const PetFeedInputs &in, qint64 price)
{
    if (!in.wallet)
        return in.walletFailed;
    return in.wallet->balance >= price && Wide(in.wallet->balance) - price >= petWalletReserve(*in.wallet);
}

bool petServerRefuses(const PetFeedInputs &in, qint64 price)
{
    if (in.refused)
        return true;
    if (!in.wallet)
        return false;
    const qint64 reserve = petWalletReserve(*in.wallet);
    // With balance 100, price 40 and reserve 70 only 60 would be left, so the server refuses.
    // Without a reserve a short wallet is no refusal; it just fails petServerCovers.
    return reserve > 0 && Wide(in.wallet->balance) - price < reserve;
}

bool PetFeedChoice::packEnabled(const PetFeedInputs &in, const PetPack &pack) const
{
    return !nobodyPays && paysPrice(payer, in, pack.sparks);
}

PetFeedChoice petFeedChoice(const PetFeedInputs &in)
{
    PetFeedChoice out;
    for (const PetPack &pack : in.packs)
        if (!out.cheapest || pack.sparks < out.cheapest->sparks)
            out.cheapest = pack;
    const qint64 c = out.cheapest ? out.cheapest->sparks : 0;
    out.noServer = !in.canFeedServer;
    out.refused = !out.noServer && petServerRefuses(in, c);
    out.serverCovers = !out.noServer && !out.refused && petServerCovers(in, c);
    out.mineCovers = petMineCovers(in, c);
    out.serverPending = !out.noServer && !in.wallet && !in.walletFailed && !in.refused;
    out.nobodyPays = in.mine.has_value() && !out.mineCovers && !out.serverCovers && !out.serverPending;
    // The tapped payer is only a wish. While the wallet still loads, a tapped server falls back to
    // mine, and a later call with the wallet loaded can return server.
    out.payer = in.payer.value_or(PetFeedPayer::mine);
    if (out.payer == PetFeedPayer::mine && !out.mineCovers && out.serverCovers)
        out.payer = PetFeedPayer::server;
    else if (out.payer == PetFeedPayer::server && !out.serverCovers)
        out.payer = PetFeedPayer::mine;
    for (const PetPack &pack : in.packs)
        if (pack.id == in.pack && paysPrice(out.payer, in, pack.sparks))
            out.selected = pack;
    // The wanted pack is missing or too dear: take the dearest one the payer covers, the first
    // among equal prices.
    if (!out.selected)
        for (const PetPack &pack : in.packs)
            if (paysPrice(out.payer, in, pack.sparks) && (!out.selected || pack.sparks > out.selected->sparks))
                out.selected = pack;
    return out;
}
