/*
 * Turns a credit and a time into what the strike shows at that moment. The credit selects a row of
 * a fixed table, a Timeline points at that row, and each query works out its answer afresh from
 * the milliseconds passed in, so no call depends on an earlier one. Time starts with the charge,
 * and the impact, the shake and the counter are offset by the row's charge time. Reduced motion
 * skips the charge, the sounds, the shake and the count-up.
 */
#include "core/sparks/sparks_strike.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/supporter_levels.h"
#include "core/voice_view/bubble_curves.h"

namespace sparks::strike {

namespace {

using S = SoundType;
namespace curves = voice_view::curves;

// The rows are filled by position, so they follow the field order of SparksStrikeTier. The first
// number must equal the row's place in the table, because counterColor() and the scene code use it
// as the tier's rank.
const std::array<SparksStrikeTier, kTierCount> kTiers = {{
    {0, 0, 0, 1, 1.0, 2, 0.48, 700, 1.0, 0, 12, 1.0, 0.55, false, 0, std::nullopt, S::sparksThunder},
    {1, 1000, 2, 2, 1.3, 2, 0.6, 780, 1.4, 0, 32, 1.1, 0.66, false, 0, S::sparksRumble1, S::sparksStrike2},
    {2, 1500, 3, 3, 1.7, 2, 0.7, 850, 1.8, 7, 55, 1.3, 0.75, false, 1, S::sparksRumble2, S::sparksStrike3},
    {3, 1850, 7, 6, 3.2, 3, 0.8, 950, 2.6, 16, 90, 1.5, 0.86, true, 2, S::sparksRumble3, S::sparksStrike4},
}};

// Pack keys in tier order; other keys are placed by their amount.
constexpr const char *kPackKeys[kTierCount] = {"s", "m", "l", "xl"};
constexpr qint64 kAmountTops[kTierCount - 1] = {50, 110, 300};

// The damping and the periods of the shake, and the share of a re-flash.
constexpr double kShakeDecayMs = 140;
constexpr double kShakeFreqX = 0.11;
constexpr double kShakeFreqY = 0.083;
constexpr double kShakeRatioY = 0.6;
constexpr double kRestrikeShake = 0.55;

// The counter appears, then counts.
constexpr double kCounterAppearMs = 1300;
constexpr double kCounterAppearForMs = 200;
constexpr double kCounterCountMs = 1350;
constexpr double kCounterCountForMs = 550;
constexpr double kCounterScaleFrom = 0.8;
constexpr int kDimExtraMs = 60;

constexpr QRgb kGold = 0xFFE8C98A;

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

} // namespace

const SparksStrikeTier &tier(int index)
{
    return kTiers[std::size_t(std::clamp(index, 0, kTierCount - 1))];
}

// A known key wins over the amount, so "s" with 1000 Sparks is still 0. For other keys the tops
// are inclusive: 50 gives 0, 51 gives 1, 300 gives 2 and 301 gives 3.
int packIndex(const QString &pack, qint64 sparks)
{
    for (int i = 0; i < kTierCount; ++i)
        if (pack == QLatin1String(kPackKeys[i]))
            return i;
    for (int i = 0; i < kTierCount - 1; ++i)
        if (sparks <= kAmountTops[i])
            return i;
    return kTierCount - 1;
}

const SparksStrikeTier &tierFor(const SparksCredit &credit)
{
    return tier(packIndex(credit.pack, credit.sparks));
}

QString subtitle(const SparksCredit &credit)
{
    if (credit.isQuest())
        return credit.quest.isEmpty() ? QString() : rewards::rewardReasonForOwner(credit.quest);
    if (credit.serverName.isEmpty())
        return {};
    return i18n::trArgs(QStringLiteral("sparks_strike_for"), {{QStringLiteral("server"), credit.serverName}});
}

// Keeps only the address of the row, so the tier must outlive the Timeline. Rows from tier() last
// as long as the program.
Timeline timeline(const SparksStrikeTier &t, bool reducedMotion)
{
    return Timeline{&t, reducedMotion};
}

QColor counterColor(const SparksStrikeTier &t)
{
    if (t.index == kTierCount - 1)
        return QColor::fromRgba(kGold);
    return sparks::packLook(t.index).accent;
}

int Timeline::totalMs() const
{
    return reducedMotion ? kReducedMs : tier->chargeMs + kShowMs;
}

std::vector<std::pair<int, SoundType>> Timeline::sounds() const
{
    std::vector<std::pair<int, SoundType>> out;
    if (reducedMotion)
        return out;
    if (tier->rumble)
        out.emplace_back(0, *tier->rumble);
    out.emplace_back(tier->chargeMs + kImpactMs, tier->strikeSound);
    return out;
}

std::vector<SoundType> Timeline::soundsCrossed(double previousMs, double ms) const
{
    std::vector<SoundType> out;
    // When each frame passes the last frame's time as previousMs, a sound is returned once even if
    // frames are dropped. On tier 1 the strike is due at 1260, so the step from 1250 to 1300
    // returns it and the step after that does not.
    for (const auto &[at, sound] : sounds())
        if (at > previousMs && at <= ms)
            out.push_back(sound);
    return out;
}

double Timeline::presence(double ms) const
{
    const double total = totalMs();
    // The lower of the two ramps wins. Reduced motion fades in over 300 ms instead of 150. On tier
    // 0, which ends at 2600, a time of 2450 gives 0.5.
    const double in = reducedMotion ? ms / kFadeOutMs : ms / kFadeInMs;
    return std::min(clamp01(in), clamp01((total - ms) / kFadeOutMs));
}

double Timeline::dim(double ms) const
{
    if (reducedMotion || tier->chargeMs == 0)
        return kBaseDim;
    // Darkens through the charge and reaches dimMax 60 ms after it, ahead of the impact; on tier 3
    // that is at 1910 ms.
    return kBaseDim + (tier->dimMax - kBaseDim) * curves::easeIn(clamp01(ms / (tier->chargeMs + kDimExtraMs)));
}

QPointF Timeline::shake(double ms) const
{
    QPointF offset;
    if (reducedMotion || tier->shakePx == 0)
        return offset;
    // Pulses start 270 ms apart but last 480 ms, so neighbours overlap and their offsets add up.
    // On tier 2 they run from 1760 to 2240 and from 2030 to 2510, the second at 0.55 of the
    // strength. Adding k to the angles keeps them from moving in step.
    for (int k = 0; k <= tier->restrikes; ++k) {
        const double c = ms - (tier->chargeMs + kImpactMs) - double(kRestrikeGapMs) * k;
        if (c < 0 || c > kShakeMs)
            continue;
        const double e = tier->shakePx * std::exp(-c / kShakeDecayMs) * (k == 0 ? 1.0 : kRestrikeShake);
        offset += QPointF(std::sin(kShakeFreqX * c + k) * e, kShakeRatioY * e * std::cos(kShakeFreqY * c + 0.7 + k));
    }
    return offset;
}

Timeline::Counter Timeline::counter(double ms, qint64 amount) const
{
    const double p = presence(ms);
    if (reducedMotion)
        return {amount, p, 1.0};
    const double t = ms - tier->chargeMs;
    // The number appears from 1300 to 1500 ms after the charge and counts from 1350 to 1900, which
    // leaves 700 ms to read the full amount, the last 300 of them fading out with the rest.
    const double appear = clamp01((t - kCounterAppearMs) / kCounterAppearForMs);
    Counter c;
    c.opacity = std::min(p, appear);
    c.scale = kCounterScaleFrom + (1.0 - kCounterScaleFrom) * curves::easeOutBack(appear);
    c.count = qint64(
        std::llround(double(amount) * curves::easeOutCubic(clamp01((t - kCounterCountMs) / kCounterCountForMs))));
    return c;
}

} // namespace sparks::strike
