#pragma once
// The strike that celebrates a Sparks credit, as pure functions of its tier and the milliseconds
// since it began: which of the four tiers plays, how long it lasts, which sound starts on which
// frame, the backdrop's fade and dim, the shake of the lightning layer and the counter's "+N".
// The screens step the time; nothing here keeps a clock.
#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

#include "core/sound/sound_types.h"

struct SparksCredit;

struct SparksStrikeTier
{
    int index = 0;
    int chargeMs = 0; // build-up before the main bolt
    int flickers = 0;
    int bolts = 1;
    double boltWidth = 1.0;
    int rings = 2;
    double ringSpread = 0.48; // fraction of the window's width
    int ringMs = 700;
    double bloom = 1.0;
    double shakePx = 0;
    int particles = 12;
    double particleSpeed = 1.0;
    double dimMax = 0.55;
    bool afterglow = false;
    int restrikes = 0; // re-flashes of the main bolt
    std::optional<SoundType> rumble;
    SoundType strikeSound = SoundType::sparksThunder;
};

namespace sparks::strike {

inline constexpr int kTierCount = 4;
// After the charge: from the strike's first frame to its end.
inline constexpr int kShowMs = 2600;
inline constexpr int kReducedMs = 2000;
// The main bolt lands this long after the charge.
inline constexpr int kImpactMs = 260;
inline constexpr int kRestrikeGapMs = 270;
inline constexpr int kFadeInMs = 150;
inline constexpr int kFadeOutMs = 300;
inline constexpr int kShakeMs = 480;
inline constexpr double kBaseDim = 0.55;

const SparksStrikeTier &tier(int index); // clamped to 0..3
// The place of the pack key among "s", "m", "l", "xl"; else by the amount (<= 50, 110, 300).
int packIndex(const QString &pack, qint64 sparks);
const SparksStrikeTier &tierFor(const SparksCredit &credit);

// The line under the count: "sparks_strike_for" with the server's name, for a credit with one;
// for a quest credit with a quest key, how the user earned it (empty without a key).
QString subtitle(const SparksCredit &credit);

struct Timeline
{
    const SparksStrikeTier *tier = nullptr;
    bool reducedMotion = false;

    int totalMs() const;
    // The moment each sound starts: the rumble at 0, the strike sound at the impact. None with
    // reduced motion.
    std::vector<std::pair<int, SoundType>> sounds() const;
    // The sounds whose moment lies in (previousMs, ms]; a first frame passes previousMs -1.
    std::vector<SoundType> soundsCrossed(double previousMs, double ms) const;
    // The fade in and out, 0..1.
    double presence(double ms) const;
    // The backdrop's alpha before presence.
    double dim(double ms) const;
    // The offset of the backdrop and the lightning (not the counter).
    QPointF shake(double ms) const;

    struct Counter
    {
        qint64 count = 0;
        double opacity = 0;
        double scale = 1;
    };
    Counter counter(double ms, qint64 amount) const;
};

Timeline timeline(const SparksStrikeTier &tier, bool reducedMotion);
// Gold on the top tier, else the tier's pack look.
QColor counterColor(const SparksStrikeTier &tier);

} // namespace sparks::strike
