#include "core/voice_view/bubble_swing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/voice_view/bubble_curves.h"
#include "core/voice_view/bubble_weapons.h"

namespace voice_view {

namespace {

constexpr double kPi = std::numbers::pi;

double swingSeg(double x, double a, double b)
{
    return std::clamp((x - a) / (b - a), 0.0, 1.0);
}

double swingSmooth(double u)
{
    return u * u * (3 - 2 * u);
}

double swingBlend(double x)
{
    if (x < 0.1)
        return swingSmooth(x / 0.1);
    if (x <= 0.86)
        return 1;
    return 1 - swingSmooth(std::min(1.0, (x - 0.86) / 0.14));
}

BubbleSwingPose slashPose(double x, double b)
{
    BubbleSwingPose p;
    p.reach = 0.5;
    if (x < 0.30) {
        const double e = curves::easeOut(swingSeg(x, 0, 0.3));
        p.angle = -2 * e;
        p.scale = (1 + 0.15 * e) * b;
    } else if (x < 0.46) {
        const double e = curves::easeInOutCubic(swingSeg(x, 0.3, 0.46));
        p.angle = 3.6 * e - 2;
        p.scale = 1.15 * b;
        p.active = true;
    } else {
        const double e = curves::easeOut(swingSeg(x, 0.46, 0.8));
        p.angle = 1.6 + 0.25 * e;
        p.scale = (1.15 - 0.15 * e) * b;
    }
    return p;
}

BubbleSwingPose quickPose(double x, double b)
{
    BubbleSwingPose p;
    p.reach = 0.55;
    p.scale = 1.15 * b;
    if (x < 0.18) {
        p.angle = -1.4 * curves::easeOut(swingSeg(x, 0, 0.18));
    } else if (x < 0.27) {
        p.angle = 2.8 * curves::easeInOutSine(swingSeg(x, 0.18, 0.27)) - 1.4;
        p.active = true;
    } else if (x < 0.37) {
        p.angle = 1.4 + 0.08 * swingSeg(x, 0.27, 0.37);
    } else if (x < 0.46) {
        p.angle = 1.48 - 2.88 * curves::easeInOutSine(swingSeg(x, 0.37, 0.46));
        p.active = true;
    } else if (x < 0.56) {
        p.angle = -1.4 - 0.08 * swingSeg(x, 0.46, 0.56);
    } else if (x < 0.65) {
        p.angle = 2.88 * curves::easeInOutSine(swingSeg(x, 0.56, 0.65)) - 1.48;
        p.active = true;
    } else {
        p.angle = 1.4 + 0.15 * curves::easeOut(swingSeg(x, 0.65, 0.85));
    }
    return p;
}

BubbleSwingPose chopPose(double x, double b)
{
    BubbleSwingPose p;
    if (x < 0.36) {
        const double e = curves::easeOutCubic(swingSeg(x, 0, 0.36));
        p.angle = -2.7 * e;
        p.reach = 0.5 - 0.2 * e;
        p.scale = (1 + 0.5 * e) * b;
    } else if (x < 0.46) {
        p.angle = -2.7 - 0.05 * std::sin(3 * kPi * swingSeg(x, 0.36, 0.46));
        p.reach = 0.3;
        p.scale = 1.5 * b;
    } else if (x < 0.56) {
        const double e = curves::easeInCubic(swingSeg(x, 0.46, 0.56));
        p.angle = 2.9 * e - 2.7;
        p.reach = 0.3 + 0.25 * e;
        p.scale = (1.5 - 0.4 * e) * b;
        p.active = true;
    } else {
        p.angle = 0.2 + 0.06 * std::sin(kPi * swingSeg(x, 0.56, 0.75));
        p.reach = 0.55;
        p.scale = 1.1 * b;
    }
    return p;
}

BubbleSwingPose thrustPose(double x, double b)
{
    BubbleSwingPose p;
    p.scale = 1.1 * b;
    if (x < 0.30) {
        p.reach = 0.45 - 0.7 * curves::easeOut(swingSeg(x, 0, 0.3));
    } else if (x < 0.38) {
        p.reach = 1.5 * curves::easeOutQuart(swingSeg(x, 0.3, 0.38)) - 0.25;
        p.active = true;
    } else if (x < 0.52) {
        p.reach = 1.25 - 0.1 * swingSeg(x, 0.38, 0.52);
    } else {
        const double e = curves::easeInOut(swingSeg(x, 0.52, 0.86));
        p.angle = 2 * kPi * e;
        p.reach = 1.15 - 0.7 * e;
        p.active = e > 0.05 && e < 0.95;
    }
    return p;
}

BubbleSwingPose slamPose(double x, double b)
{
    BubbleSwingPose p;
    if (x < 0.36) {
        const double e = curves::easeOutCubic(swingSeg(x, 0, 0.36));
        p.lift = e;
        p.reach = 0.5 - 0.05 * e;
        p.scale = (1 + 0.55 * e) * b;
    } else if (x < 0.48) {
        p.lift = 1;
        p.reach = 0.45;
        p.scale = (1.55 + 0.04 * std::sin(4 * kPi * swingSeg(x, 0.36, 0.48))) * b;
    } else if (x < 0.56) {
        const double e = curves::easeInCubic(swingSeg(x, 0.48, 0.56));
        p.lift = 1 - e;
        p.reach = 0.45 + 0.2 * e;
        p.scale = (1.55 - 0.45 * e) * b;
        p.active = true;
    } else {
        p.reach = 0.65;
        p.scale = 1.1 * b;
    }
    return p;
}

// The first step in (a, b] at which the pose's angle passes straight ahead; the middle when none.
double swingCrossing(BubbleSwingStyle style, double a, double b, int side)
{
    double c = bubbleSwingPose(style, a).angle * side;
    for (int i = 1; i <= 200; ++i) {
        const double x = a + i * (b - a) / 200;
        const double d = bubbleSwingPose(style, x).angle * side;
        if ((c <= 0 && 0 <= d) || (c >= 0 && 0 >= d))
            return x;
        c = d;
    }
    return (a + b) / 2;
}

} // namespace

BubbleSwingStyle bubbleSwingStyle(const std::optional<QString> &weaponId)
{
    if (!weaponById(weaponId))
        return BubbleSwingStyle::bump;
    const QString &id = *weaponId;
    if (id == QLatin1String("katana"))
        return BubbleSwingStyle::quick;
    if (id == QLatin1String("axe") || id == QLatin1String("war_hammer"))
        return BubbleSwingStyle::chop;
    if (id == QLatin1String("spear") || id == QLatin1String("trident"))
        return BubbleSwingStyle::thrust;
    if (id == QLatin1String("flail"))
        return BubbleSwingStyle::whirl;
    if (id == QLatin1String("crystal_staff"))
        return BubbleSwingStyle::slam;
    return BubbleSwingStyle::slash;
}

double bubbleSwingDuration(BubbleSwingStyle style)
{
    switch (style) {
    case BubbleSwingStyle::slash:
        return 0.62;
    case BubbleSwingStyle::quick:
        return 0.95;
    case BubbleSwingStyle::chop:
        return 0.8;
    case BubbleSwingStyle::thrust:
        return 0.9;
    case BubbleSwingStyle::whirl:
        return 1.15;
    case BubbleSwingStyle::slam:
        return 0.95;
    case BubbleSwingStyle::bump:
        return 0.45;
    }
    return 0.45;
}

bool isAreaStyle(BubbleSwingStyle style)
{
    return style == BubbleSwingStyle::whirl || style == BubbleSwingStyle::slam;
}

double bubbleWhirlAngle(double x)
{
    const double u = swingSeg(x, 0.1, 0.86);
    return 0.5 - (1 - (0.35 * u + 0.65 * swingSmooth(u))) * 4 * kPi;
}

double bubbleLerpAngle(double a, double b, double t)
{
    double d = std::fmod(b - a, 2 * kPi);
    if (d < 0)
        d += 2 * kPi;
    if (d > kPi)
        d -= 2 * kPi;
    return a + d * t;
}

BubbleSwingPose bubbleSwingPose(BubbleSwingStyle style, double x, int side, bool finisher)
{
    const double b = finisher ? 1.2 : 1.0;
    BubbleSwingPose p;
    switch (style) {
    case BubbleSwingStyle::slash:
        p = slashPose(x, b);
        break;
    case BubbleSwingStyle::quick:
        p = quickPose(x, b);
        break;
    case BubbleSwingStyle::chop:
        p = chopPose(x, b);
        break;
    case BubbleSwingStyle::thrust:
        p = thrustPose(x, b);
        break;
    case BubbleSwingStyle::whirl:
        p.angle = bubbleWhirlAngle(x);
        p.reach = 0.55;
        p.scale = 1.4 * b;
        p.active = x > 0.12 && x < 0.86;
        break;
    case BubbleSwingStyle::slam:
        p = slamPose(x, b);
        break;
    case BubbleSwingStyle::bump:
        return BubbleSwingPose{};
    }
    p.angle *= side;
    p.blend = swingBlend(x);
    return p;
}

namespace {
std::vector<double> searchedImpacts(BubbleSwingStyle style)
{
    switch (style) {
    case BubbleSwingStyle::slash:
        return {swingCrossing(style, 0.30, 0.46, 1)};
    case BubbleSwingStyle::quick:
        return {swingCrossing(style, 0.18, 0.27, 1), swingCrossing(style, 0.37, 0.46, -1),
                swingCrossing(style, 0.56, 0.65, 1)};
    case BubbleSwingStyle::chop:
        return {swingCrossing(style, 0.46, 0.56, 1)};
    case BubbleSwingStyle::thrust:
        return {0.36};
    case BubbleSwingStyle::whirl:
        return {};
    case BubbleSwingStyle::slam:
        return {0.56};
    case BubbleSwingStyle::bump:
        return {0.5};
    }
    return {};
}
} // namespace

std::vector<double> bubbleSwingImpacts(BubbleSwingStyle style)
{
    // The searches depend on nothing but the style: done once per process.
    static const std::vector<double> table[] = {
        searchedImpacts(BubbleSwingStyle::slash), searchedImpacts(BubbleSwingStyle::quick),
        searchedImpacts(BubbleSwingStyle::chop),  searchedImpacts(BubbleSwingStyle::thrust),
        searchedImpacts(BubbleSwingStyle::whirl), searchedImpacts(BubbleSwingStyle::slam),
        searchedImpacts(BubbleSwingStyle::bump)};
    return table[int(style)];
}

double bubbleAreaHitAt(BubbleSwingStyle style, int side, double angle, double gap, double radius)
{
    if (style == BubbleSwingStyle::slam)
        return 0.56 + std::clamp(gap / std::max(radius, 1.0), 0.0, 1.0) * 0.42 / 0.95;
    double a = angle * side;
    while (a > 0.5)
        a -= 2 * kPi;
    while (a <= 0.5 - 2 * kPi)
        a += 2 * kPi;
    double prev = bubbleWhirlAngle(0.1);
    for (int i = 1; i <= 400; ++i) {
        const double x = 0.1 + i * 0.76 / 400;
        const double cur = bubbleWhirlAngle(x);
        if (prev <= a && a <= cur)
            return x;
        prev = cur;
    }
    return 0.85;
}

QStringList bubbleAreaTargets(QPointF center, const std::vector<std::pair<QString, QPointF>> &positions,
                              const std::vector<std::pair<QString, double>> &radii, const QString &me, double radius)
{
    std::vector<std::pair<double, QString>> hit;
    for (const auto &[id, pos] : positions) {
        if (id == me)
            continue;
        double own = 0;
        for (const auto &[rid, r] : radii)
            if (rid == id)
                own = r;
        const double d = std::hypot(pos.x() - center.x(), pos.y() - center.y());
        if (d - own <= radius)
            hit.emplace_back(d, id);
    }
    std::stable_sort(hit.begin(), hit.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &entry : hit) {
        if (out.size() >= kAreaTargetsMost)
            break;
        out << entry.second;
    }
    return out;
}

double bubbleKnockStrength(const std::optional<QString> &weaponId)
{
    const WeaponStats s = weaponById(weaponId) ? weaponById(weaponId)->stats : WeaponStats{};
    return 0.25 + 0.35 * s.weight + 0.05 * std::max(0.0, s.damage - 8) + 0.015 * s.reach;
}

double bubbleKnockSpeed(const std::optional<QString> &weaponId)
{
    return 1.1 * bubbleKnockStrength(weaponId) + 0.2;
}

double bubbleSizeKnock(double attackerRadius, double targetRadius)
{
    if (attackerRadius > 0 && targetRadius > 0)
        return std::clamp(attackerRadius / targetRadius, 0.5, 2.0);
    return 1;
}

} // namespace voice_view
