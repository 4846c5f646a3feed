#pragma once
// The forge show's stage painter: the back, heat and front layers of one frame on a 320 x 310 px
// stage, from the milliseconds since the show began. Soft shapes (glows, flashes, rings' halos)
// are radial pictures made once per colour and only composited; the spark bursts, the bolt and
// the arrival dots come from generators seeded afresh every frame, so a frame needs no stored
// state and looks the same every time. The anvil and hammer are pictures made once.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>

#include "kit/cosmetics/lightning_stroke.h"

class QPainter;

namespace forge::show {

inline constexpr double kStageW = 320;
inline constexpr double kStageH = 310;
inline constexpr QPointF kAnvilPoint{160, 214};
inline constexpr QPointF kAvatarPoint{160, 94};
inline constexpr double kStrikes[3] = {700, 1300, 2000};
inline constexpr double kThirdStrike = 2000;
inline constexpr double kArrived = 3200;
inline constexpr double kTotal = 3500;
// The buyer's avatar on the stage: radius 46 about the avatar point.
inline constexpr double kWearerRadius = 46;
inline constexpr QRectF kWearerBox{kAvatarPoint.x() - kWearerRadius, kAvatarPoint.y() - kWearerRadius,
                                   2 * kWearerRadius, 2 * kWearerRadius};

enum class Layer { back, heat, front };

struct StageLook
{
    QColor rarity;
    bool legendary = false;
    bool rightToLeft = false;
    bool light = false; // a light theme
    QColor primary;
    QColor primaryLight;
    bool operator==(const StageLook &) const = default;
};

double clamp01(double x);
double easeIn(double t);
double easeOut(double t);
double easeInOut(double t);
double easeOutCubic(double t);
double easeInOutCubic(double t);
double easeOutBack(double t);

// The hammer's angle (radians, positive lifts it) and opacity at `ms`.
struct Pose
{
    double angle = 0;
    double opacity = 1;
};
Pose hammerPose(double ms);

// Where the flying item of `kind` ends on the avatar, and its size there.
struct Flight
{
    QPointF target;
    double finalScale = 1.6;
};
Flight flightOf(const QString &kind);

class StagePainter
{
public:
    // Paints `layer` in stage px (the painter already maps the stage).
    void paint(QPainter &p, Layer layer, double ms, const StageLook &look);
    // Makes every picture a show of this look draws, so that no frame of it pays for one.
    void prepare(const StageLook &look);
    void anvil(QPainter &p, double opacity);
    void hammer(QPainter &p, double ms, bool rightToLeft);
    // The radial pictures kept (tests).
    int pictures() const { return int(m_radials.size()); }

private:
    // A radial picture from `inner` at the centre over `middle` at `at` to clear at the edge; kept
    // (a bounded set) for the colours it was made with.
    const QImage &radial(QColor inner, QColor middle, double at);
    // The legendary item's fourteen rays, gold fading out, made once.
    const QImage &rays();
    void sparkBursts(QPainter &p, double ms, const StageLook &look);
    void bolt(QPainter &p, double ms, const StageLook &look);
    void arrival(QPainter &p, double ms, const StageLook &look);
    void soft(QPainter &p, QPointF centre, double rx, double ry, QColor inner, QColor middle, double at);

    QHash<quint64, QImage> m_radials;
    cosmetics::LightningStrokes m_strokes;
    QImage m_anvil;
    QImage m_rays;
    QImage m_hammer;
};

} // namespace forge::show
