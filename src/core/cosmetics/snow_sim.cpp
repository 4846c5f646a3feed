/*
 * Simulates falling snow, a drift piling up along the top edge of a box, and puffs knocked off
 * that drift. resize sets the area and the box, advance cuts elapsed time into short steps, and
 * step moves flakes, lands them on the pile, smooths it and ages the puffs. knock and burst take
 * snow from the pile and throw puffs, while pointer records a motion that pushes nearby flakes in
 * later steps. Randomness comes from one seeded sequence, so adding, removing or reordering a draw
 * changes everything drawn after it.
 */
#include "core/cosmetics/snow_sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cosmetics {

namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr double kPushRadius = 120;

double speedFactor(const SnowSim::Flake &f)
{
    switch (f.kind) {
    case SnowSim::Kind::bokeh:
        return 1.5;
    case SnowSim::Kind::crystal:
        return 0.7 + 0.55 * f.depth;
    case SnowSim::Kind::dot:
        break;
    }
    return 0.4 + 0.4 * f.depth;
}

} // namespace

SnowSim::SnowSim() : m_random(kSeed) {}

// splitmix64: the same sequence from the same seed on every run.
double SnowSim::draw()
{
    std::uint64_t z = (m_random += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53 into [0,
    // 1).
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

int SnowSim::drawInt(int below)
{
    return std::min(int(draw() * below), below - 1);
}

int SnowSim::flakeTarget(QSizeF size)
{
    // One flake per 12000 square pixels within 20 to 700: 1920 x 1080 gives 172.8, so 173.
    return int(std::lround(std::clamp(size.width() * size.height() / 12000, 20.0, 700.0)));
}

// Maps an x position to the nearest pile column, with 10 px left free at each end of the box;
// positions outside go to the first or last column. columnX is the reverse mapping.
int SnowSim::column(double x) const
{
    const int n = int(m_pile.size());
    if (!m_field || n < 2)
        return 0;
    const double at = std::round((x - m_field->left() - 10) / (m_field->width() - 20) * (n - 1));
    // Checked before the cast, because converting a non-finite double to int is undefined.
    if (!std::isfinite(at))
        return 0;
    return int(std::clamp(at, 0.0, double(n - 1)));
}

double SnowSim::columnX(int i) const
{
    const int n = int(m_pile.size());
    if (!m_field || n < 2)
        return 0;
    return m_field->left() + 10 + double(i) / (n - 1) * (m_field->width() - 20);
}

void SnowSim::spawn(Flake &f, bool anywhere)
{
    f.depth = draw();
    f.kind = f.depth > 0.985 ? Kind::bokeh : f.depth > 0.5 ? Kind::crystal : Kind::dot;
    f.x = (draw() * 1.3 - 0.15) * m_size.width();
    const double u3 = draw();
    f.y = anywhere ? u3 * m_size.height() : -20 - u3 * 60;
    f.angle = draw() * kTau;
    f.spin = (draw() - 0.5) * 1.4;
    f.phase = draw() * kTau;
    f.variant = drawInt(16);
    f.vx = f.vy = 0;
    switch (f.kind) {
    case Kind::bokeh:
        f.size = 10 + draw() * 18;
        break;
    case Kind::crystal:
        f.size = 0.55 + f.depth * 0.55;
        break;
    case Kind::dot:
        f.size = 0.6 + draw() * 1.1;
        break;
    }
}

// Matches the number of flakes to the area. Existing flakes keep their place, and added ones are
// scattered over the whole height so they do not arrive as a band from above.
void SnowSim::fill()
{
    const auto target = std::size_t(flakeTarget(m_size));
    if (m_flakes.size() > target)
        m_flakes.resize(target);
    while (m_flakes.size() < target) {
        Flake f;
        spawn(f, true);
        m_flakes.push_back(f);
    }
}

// Lays out a fresh drift with a column about every 5 px and at least 10 of them; m_field must
// already be set. Glint columns are drawn again here because they index into the pile, whose
// length may have changed.
void SnowSim::initDrift()
{
    const int n = std::max(int(std::lround(m_field->width() / 5)), 10);
    m_cap.assign(std::size_t(n), 0);
    m_pile.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        // The cap is a flattened dome, 22 in the middle and about 0 at the ends. The max matters
        // because rounding could make the sine slightly negative, and a fractional power of that
        // is NaN.
        const double cap = 22 * std::pow(std::max(std::sin(i * std::numbers::pi / (n - 1)), 0.0), 0.4);
        m_cap[std::size_t(i)] = cap;
        m_pile[std::size_t(i)] =
            std::min(cap, 12 * (0.62 + 0.26 * std::sin(0.15 * i) + 0.12 * std::sin(0.52 * i + 1.7)));
    }
    m_glintColumns.resize(kGlints);
    for (int &c : m_glintColumns)
        c = drawInt(n);
    m_glintPhases.resize(kGlints);
    for (double &p : m_glintPhases)
        p = draw() * kTau;
}

void SnowSim::resize(QSizeF size, std::optional<QRectF> field)
{
    if (size != m_size) {
        m_size = size;
        fill();
    }
    // A box too narrow for its 10 px ends has no columns to pile on.
    if (!field || !field->isValid() || !std::isfinite(field->width()) || field->width() <= kMinDriftWidth) {
        m_field.reset();
        m_pile.clear();
        m_cap.clear();
        return;
    }
    // Decided before m_field is overwritten. A box that merely moves, or changes width by at most
    // half a pixel, keeps its snow.
    const bool keep = m_field && !m_pile.empty() && std::abs(m_field->width() - field->width()) <= 0.5;
    m_field = field;
    if (!keep)
        initDrift();
}

void SnowSim::advance(double dt)
{
    // Written as a negation so that NaN is turned away too.
    if (!(dt > 0))
        return;
    dt = std::min(dt, kMaxAdvance);
    // The small threshold stops the loop from running once more for a remainder left by
    // floating-point subtraction.
    while (dt > 1e-9) {
        const double s = std::min(dt, kMaxStep);
        step(s);
        dt -= s;
    }
}

void SnowSim::land(const Flake &flake)
{
    const int n = int(m_pile.size());
    const int c = column(flake.x);
    if (flake.kind == Kind::dot) {
        m_pile[std::size_t(c)] = std::min(m_cap[std::size_t(c)], m_pile[std::size_t(c)] + 1.26);
        return;
    }
    // Spreads the flake over seven columns on a bell curve: 3.6 in the centre, then about 2.8, 1.3
    // and 0.4 on each side. Columns past the ends are skipped, and the cap limits each one.
    for (int j = -3; j <= 3; ++j) {
        const int at = c + j;
        if (at < 0 || at >= n)
            continue;
        m_pile[std::size_t(at)] =
            std::min(m_cap[std::size_t(at)], m_pile[std::size_t(at)] + 3.6 * std::exp(-j * j / 4.0));
    }
}

void SnowSim::step(double dt)
{
    if (!(m_size.width() > 0) || !(m_size.height() > 0))
        return;
    ++m_steps;
    m_time += dt;
    // Speeds are per sixtieth of a second, so k is 1 for a step of that length. Decay factors are
    // raised to the power k so that the fading does not depend on how time is divided.
    const double k = 60 * dt;
    const double damping = std::pow(0.95, k);
    // Without a recent pointer event the stored velocity would push for ever, so it fades after
    // 0.06 s.
    if (m_time - m_pointerTime > 0.06)
        m_pointerVelocity *= std::pow(0.8, k);
    const double wind = 0.18 * std::sin(0.21 * m_time);
    const double width = m_size.width();
    const double height = m_size.height();

    for (Flake &f : m_flakes) {
        const double g = speedFactor(f);
        if (m_pointerPos) {
            const double dx = f.x - m_pointerPos->x();
            const double dy = f.y - m_pointerPos->y();
            const double distance = std::hypot(dx, dy);
            if (distance < kPushRadius) {
                // Avoids dividing by zero when a flake is right under the pointer. The push fades
                // linearly to nothing at 120 px and is half as strong at 60.
                const double r = std::max(distance, 1.0);
                const double fall = 1 - r / kPushRadius;
                f.vx += (0.09 * m_pointerVelocity.x() + 0.5 * dx / r) * fall * g * k;
                f.vy += (0.06 * m_pointerVelocity.y() + 0.3 * dy / r) * fall * k;
            }
        }
        f.vx *= damping;
        f.vy *= damping;
        f.x += (wind * g + 0.35 * g * std::sin(1.1 * m_time + f.phase) + f.vx) * k;
        f.y += (0.6 * g + f.vy) * k;
        f.angle += f.spin * dt;
        // hasDrift() comes first because the later conditions read m_field and the pile. The last
        // condition lets flakes already more than 8 px below the box's top edge fall on instead of
        // landing.
        if (hasDrift() && f.kind != Kind::bokeh && f.x > m_field->left() + 12 && f.x < m_field->right() - 12 &&
            f.y > m_field->top() - m_pile[std::size_t(column(f.x))] - 1 && f.y < m_field->top() + 8) {
            land(f);
            // Reuses the same element, so the number of flakes stays the same and the loop's
            // reference remains valid.
            spawn(f, false);
            continue;
        }
        if (f.y > height + 30 || f.x < -80 || f.x > width + 80)
            spawn(f, false);
    }

    const int n = int(m_pile.size());
    // Moves each inner column slightly towards the mean of its neighbours, so bumps flatten
    // slowly; the two end columns are left out. With neighbours 4 and 6, a height of 9 loses 0.048
    // at k = 1.
    for (int i = 1; i < n - 1; ++i) {
        double &h = m_pile[std::size_t(i)];
        h += ((m_pile[std::size_t(i - 1)] + m_pile[std::size_t(i + 1)]) / 2 - h) * 0.012 * k;
    }

    const double p = std::pow(0.98, k);
    // Runs backwards so that erasing a puff shifts just those already handled.
    for (auto i = std::ptrdiff_t(m_puffs.size()) - 1; i >= 0; --i) {
        Puff &puff = m_puffs[std::size_t(i)];
        // Gravity acts three times as strongly on rising puffs as on falling ones, and the fall
        // speed is limited to 1.2.
        puff.vy += puff.vy >= 0 ? 0.03 * k : 0.09 * k;
        puff.vy = std::min(puff.vy, 1.2);
        puff.vx *= p;
        puff.x += (puff.vx + 0.6 * wind + 0.25 * std::sin(2 * m_time + 0.05 * puff.x)) * k;
        puff.y += puff.vy * k;
        puff.angle += puff.spin * dt;
        puff.life -= 0.35 * dt;
        if (puff.life <= 0 || puff.y > height)
            m_puffs.erase(m_puffs.begin() + i);
    }
}

void SnowSim::knock(int length, std::optional<QPointF> caret)
{
    if (!hasDrift())
        return;
    const QRectF &box = *m_field;
    // Without a caret position, x is estimated from the text length at 7.6 px per character after
    // a 44 px indent: 10 characters give 120 px from the left edge.
    double x = caret ? caret->x() : box.left() + 44 + std::min(box.width() - 120, 7.6 * length);
    x = std::clamp(x, box.left() + 12, box.right() - 12);
    double y = caret ? caret->y() : box.top() + 10;
    // Keeps the puffs' start between the pile's surface at this column and the bottom of the box.
    y = std::clamp(y, box.top() - m_pile[std::size_t(column(x))], box.bottom());
    const int c = column(x);
    for (int i = c - 2; i <= c + 2; ++i) {
        if (i < 0 || i >= int(m_pile.size()))
            continue;
        m_pile[std::size_t(i)] = std::max(m_pile[std::size_t(i)] - 0.6, 0.6);
    }
    for (int i = 0; i < 2; ++i) {
        Puff puff;
        puff.x = x + (draw() - 0.5) * 10;
        puff.vx = (draw() - 0.5) * 1.2;
        puff.vy = -0.8 - draw() * 1.2;
        puff.size = 0.5 + draw() * 0.6;
        puff.y = y;
        puff.life = 0.6;
        m_puffs.push_back(puff);
    }
}

void SnowSim::burst()
{
    if (!hasDrift())
        return;
    for (int i = 0; i < int(m_pile.size()); ++i) {
        const double h = m_pile[std::size_t(i)];
        // Higher columns are likelier to throw a puff: a height of 9 gives one chance in ten.
        if (draw() < h / 90) {
            Puff puff;
            const bool crystal = draw() < 0.1;
            puff.x = columnX(i) + (draw() - 0.5) * 6;
            puff.y = m_field->top() - draw() * h;
            puff.vx = (draw() - 0.5) * 2.2;
            puff.vy = -1.6 - draw() * 3.2 - 0.08 * h;
            puff.life = 0.8 + draw() * 0.6;
            const double u7 = crystal ? 0 : draw();
            puff.size = crystal ? 0.9 : 0.5 + u7 * 1.2;
            puff.variant = crystal ? drawInt(16) : -1;
            puff.angle = draw() * kTau;
            puff.spin = (draw() - 0.5) * 6;
            m_puffs.push_back(puff);
        }
        // Flattens the column to 4.2, or to its cap where that is lower. It comes last because the
        // puff's chance, start and speed use the old height.
        m_pile[std::size_t(i)] = std::min(m_cap[std::size_t(i)], 4.2);
    }
}

void SnowSim::pointer(QPointF position)
{
    // Averages the latest movement with the previous velocity: two moves of 10 px after rest give
    // 5, then 7.5. The first event has no earlier position to compare with, so it sets no
    // velocity.
    if (m_pointerPos)
        m_pointerVelocity = 0.5 * m_pointerVelocity + 0.5 * (position - *m_pointerPos);
    m_pointerPos = position;
    // Stamped in simulation time, which moves on in step(), so the 0.06 s limit there is measured
    // on the same clock.
    m_pointerTime = m_time;
}

} // namespace cosmetics
