#pragma once
// The snow behind the message box: falling flakes, snow thrown into the air, and the drift on the
// text box's top edge. Pure model: its owner tells it the area, the text box, the pointer, typing
// and sending, steps it from a timer and repaints; it knows nothing of views. Coordinates are
// logical pixels (y down), time is seconds, speeds are pixels per frame at 60 frames a second.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <vector>

namespace cosmetics {

class SnowSim
{
public:
    enum class Kind { dot, crystal, bokeh };

    struct Flake
    {
        double x = 0, y = 0;
        double vx = 0, vy = 0; // the pointer's push
        double depth = 0;      // [0, 1): nearness
        Kind kind = Kind::dot;
        double size = 0; // dot radius, crystal scale or bokeh radius
        double angle = 0, spin = 0, phase = 0;
        int variant = 0; // crystal picture 0..15
    };

    struct Puff
    {
        double x = 0, y = 0, vx = 0, vy = 0;
        double life = 0; // seconds left; also its opacity
        double size = 0;
        double angle = 0, spin = 0;
        int variant = -1; // -1 a dot, else a crystal picture
    };

    static constexpr std::uint64_t kSeed = 7;
    static constexpr double kMaxStep = 0.05;    // s
    static constexpr double kMaxAdvance = 0.25; // s per call
    static constexpr int kGlints = 9;
    // A text box this narrow or narrower holds no drift.
    static constexpr double kMinDriftWidth = 24;

    SnowSim();

    // The area's size and the text box in its coordinates (none: no drift).
    void resize(QSizeF size, std::optional<QRectF> field);
    void advance(double dt);
    void step(double dt);
    // A character was typed: the text's new length and the caret's top centre, when known.
    void knock(int length, std::optional<QPointF> caret);
    // A message was sent.
    void burst();
    void pointer(QPointF position);
    void pointerGone() { m_pointerPos.reset(); }

    // The flake count an area holds: one per 12,000 px², 20 to 700.
    static int flakeTarget(QSizeF size);
    // The drift column of x.
    int column(double x) const;
    // The x of column i.
    double columnX(int i) const;

    QSizeF size() const { return m_size; }
    const std::optional<QRectF> &field() const { return m_field; }
    double time() const { return m_time; }
    int steps() const { return m_steps; }
    const std::vector<Flake> &flakes() const { return m_flakes; }
    std::vector<Flake> &flakes() { return m_flakes; }
    const std::vector<Puff> &puffs() const { return m_puffs; }
    const std::vector<double> &pile() const { return m_pile; }
    std::vector<double> &pile() { return m_pile; }
    const std::vector<double> &cap() const { return m_cap; }
    const std::vector<int> &glintColumns() const { return m_glintColumns; }
    const std::vector<double> &glintPhases() const { return m_glintPhases; }
    const std::optional<QPointF> &pointerPos() const { return m_pointerPos; }
    QPointF pointerVelocity() const { return m_pointerVelocity; }

private:
    double draw();
    int drawInt(int below);
    void spawn(Flake &flake, bool anywhere);
    void fill();
    void initDrift();
    void land(const Flake &flake);
    bool hasDrift() const { return m_field && !m_pile.empty(); }

    std::uint64_t m_random;
    QSizeF m_size{0, 0};
    std::optional<QRectF> m_field;
    double m_time = 0;
    int m_steps = 0;
    std::vector<Flake> m_flakes;
    std::vector<Puff> m_puffs;
    std::vector<double> m_pile;
    std::vector<double> m_cap;
    std::vector<int> m_glintColumns;
    std::vector<double> m_glintPhases;
    std::optional<QPointF> m_pointerPos;
    QPointF m_pointerVelocity{0, 0};
    double m_pointerTime = -10;
};

} // namespace cosmetics
