#pragma once
// The geometry of weapon swings in the bubble chart, without state: the style a weapon swings
// with, how long a swing lasts, the weapon's pose at each moment of it, when its hits land, how
// area swings time their hits and pick their targets, and how hard a weapon knocks.
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace voice_view {

// Declaration order is the index.
enum class BubbleSwingStyle { slash, quick, chop, thrust, whirl, slam, bump };

struct BubbleSwingPose
{
    double angle = 0; // from the attacker's facing, radians, side included
    double lift = 0;  // 0..1, how far the weapon is raised overhead (slam)
    double reach = 0.5; // the hand's distance from the centre, in bubble radii
    double scale = 1;   // length relative to the weapon at rest
    bool active = false; // cutting: the chart draws a trail
    double blend = 0;    // weight of the swing pose against the rest pose
};

// No weapon, or an id outside the weapon catalogue: bump.
BubbleSwingStyle bubbleSwingStyle(const std::optional<QString> &weaponId);
double bubbleSwingDuration(BubbleSwingStyle style);
bool isAreaStyle(BubbleSwingStyle style);
// x: progress of the swing, 0..1; side +1 or -1 mirrors it; a finisher draws weapons 1.2 longer.
BubbleSwingPose bubbleSwingPose(BubbleSwingStyle style, double x, int side = 1, bool finisher = false);
// Progress values at which hits land, ascending (none for whirl).
std::vector<double> bubbleSwingImpacts(BubbleSwingStyle style);
// Progress at which an area swing reaches one target: angle is its direction minus the facing,
// gap its distance beyond the attacker's rim.
double bubbleAreaHitAt(BubbleSwingStyle style, int side, double angle, double gap, double radius);
// Up to 8 identities (never `me`) within `radius` of `center` (less their own radius), nearest
// centre first; ties keep the order of `positions`.
QStringList bubbleAreaTargets(QPointF center, const std::vector<std::pair<QString, QPointF>> &positions,
                              const std::vector<std::pair<QString, double>> &radii, const QString &me, double radius);
double bubbleKnockStrength(const std::optional<QString> &weaponId);
double bubbleKnockSpeed(const std::optional<QString> &weaponId);
double bubbleSizeKnock(double attackerRadius, double targetRadius);

// The whirl's two turns ending at +0.5 rad.
double bubbleWhirlAngle(double x);
// From a to b the short way round, a fraction t of it.
double bubbleLerpAngle(double a, double b, double t);

inline constexpr int kAreaTargetsMost = 8;

} // namespace voice_view
