// The whole-column kernels of WaveRaster, written once over a lane type and built twice by
// wave_raster_groups.cpp: four columns a step with SSE2, and eight with AVX2 where the processor
// has it. No include guard on purpose: each inclusion sits in its own namespace, after its own
// `Lanes` (N lanes of floats F and of pixels I, and the few operations below).

// The N pixels from `at` on, `step` bytes apart, drawn by `draw` (on N pixels side by side): in
// place, or through a copy when they are not side by side or fewer than N are there.
template <typename Draw>
inline void lanesDraw(uchar *at, int count, qsizetype step, Draw &&draw)
{
    if (count >= Lanes::N && step == 4) {
        draw(reinterpret_cast<QRgb *>(at));
        return;
    }
    QRgb some[Lanes::N] = {};
    for (int k = 0; k < count; ++k)
        std::memcpy(some + k, at + k * step, 4);
    draw(some);
    for (int k = 0; k < count; ++k)
        std::memcpy(at + k * step, some + k, 4);
}

// The run of a column's edge from its left to its right, at least a sliver so that its inverse
// stays finite: a level edge is drawn as one that falls 1/64 px about the same middle, whose mean
// ink is the level one's (but within 1/256 px of where the ink stops growing). In every lane.
inline void lanesRun(typename Lanes::F &from, typename Lanes::F &to)
{
    constexpr float kLeast = 1.0f / 64;
    const auto level = Lanes::less(Lanes::abs(Lanes::sub(to, from)), Lanes::set(kLeast));
    const auto middle = Lanes::mul(Lanes::set(0.5f), Lanes::add(from, to));
    from = Lanes::select(level, Lanes::sub(middle, Lanes::set(0.5f * kLeast)), from);
    to = Lanes::select(level, Lanes::add(middle, Lanes::set(0.5f * kLeast)), to);
}

// The integral of clamp(z, -h, h) from 0 to |z| (rampArea), in every lane.
inline typename Lanes::F lanesRamp(typename Lanes::F z, typename Lanes::F h)
{
    const auto a = Lanes::abs(z);
    const auto m = Lanes::min(a, h);
    return Lanes::mul(m, Lanes::sub(a, Lanes::mul(Lanes::set(0.5f), m)));
}

inline void lanesTouch(WaveGroupTarget &t, int left, int right, int top, int bottom)
{
    t.left = std::min(t.left, left);
    t.right = std::max(t.right, right);
    t.top = std::min(t.top, top);
    t.bottom = std::max(t.bottom, bottom);
}

// N neighbouring columns a step: each lane one column's line (its centre's y at the column's left
// in `a`, at its right in `b`, `d` each way, as strokeColumn; a negative `d` for a column drawn
// otherwise), rows from the highest reach of the N to the lowest; a row's ink is Q(r + 1) - Q(r)
// in each lane.
inline void lanesStroke(WaveGroupTarget &t, QRgb color)
{
    constexpr int N = Lanes::N;
    const auto ink = Lanes::ink(color);
    const auto one = Lanes::set(1.0f);
    for (int c = t.first; c <= t.last; c += N) {
        const int n = std::min(N, t.last + 1 - c);
        // The N columns' lines at once; a lane without one (drawn otherwise, or past the end) has
        // no width, so no ink.
        const std::size_t i = std::size_t(c - t.first);
        const auto a = Lanes::loadu(t.a + i), b = Lanes::loadu(t.b + i), d = Lanes::loadu(t.d + i);
        const auto lined = Lanes::andNot(Lanes::less(d, Lanes::set(0.0f)), Lanes::below(n));
        if (!Lanes::bits(lined))
            continue;
        const float lo = Lanes::lowest(Lanes::select(lined, Lanes::sub(Lanes::min(a, b), d), Lanes::set(3e38f)));
        const float hi = Lanes::highest(Lanes::select(lined, Lanes::add(Lanes::max(a, b), d), Lanes::set(-3e38f)));
        const int top = std::max(int(std::floor(lo)), t.clipTop);
        const int bottom = std::min(int(std::ceil(hi)) - 1, t.clipBottom);
        if (top > bottom)
            continue;
        const auto shift = Lanes::set(float(top)), none = Lanes::set(0.0f);
        const auto hv = Lanes::select(lined, d, none);
        auto c0 = Lanes::select(lined, Lanes::sub(a, shift), none), c1 = Lanes::select(lined, Lanes::sub(b, shift), none);
        lanesRun(c0, c1);
        const auto inverse = Lanes::div(one, Lanes::sub(c1, c0));
        const auto q = [&](typename Lanes::F y) {
            return Lanes::mul(Lanes::sub(lanesRamp(Lanes::sub(y, c0), hv), lanesRamp(Lanes::sub(y, c1), hv)), inverse);
        };
        uchar *line = t.bits + qsizetype(top) * t.rowStep + qsizetype(c) * t.colStep;
        auto y = Lanes::set(0.0f);
        auto above = q(y);
        for (int r = top; r <= bottom; ++r, line += t.rowStep) {
            y = Lanes::add(y, one);
            const auto below = q(y);
            const auto cover = Lanes::sub(below, above);
            above = below;
            if (!Lanes::anyAbove(cover, 0.5f / 255))
                continue;
            lanesDraw(line, n, t.colStep, [&](QRgb *at) { Lanes::cover(at, cover, ink); });
        }
        lanesTouch(t, c, c + n - 1, top, bottom);
    }
}

// N neighbouring columns a step, each lane one column's fill between its top edge (`a` at the
// left, `b` at the right) and its bottom edge (`c`, `d`; a top below the bottom for a column drawn
// otherwise), as fillColumn: the rows all N cover whole take the row's colour at once, those at
// the edges their share.
inline void lanesFill(WaveGroupTarget &t)
{
    constexpr int N = Lanes::N;
    const auto one = Lanes::set(1.0f), halfOne = Lanes::set(0.5f);
    for (int c = t.first; c <= t.last; c += N) {
        const int n = std::min(N, t.last + 1 - c);
        // The N columns' fills at once; a lane without one (drawn otherwise, or past the end) has
        // no height, so no ink, and then no row is whole in all of them.
        const std::size_t i = std::size_t(c - t.first);
        const auto a = Lanes::loadu(t.a + i), b = Lanes::loadu(t.b + i);
        const auto cl = Lanes::loadu(t.c + i), d = Lanes::loadu(t.d + i);
        const auto filled = Lanes::andNot(Lanes::less(cl, a), Lanes::below(n));
        const int lanes = Lanes::bits(filled);
        if (!lanes)
            continue;
        const float lo = Lanes::lowest(Lanes::select(filled, Lanes::min(a, b), Lanes::set(3e38f)));
        const float hi = Lanes::highest(Lanes::select(filled, Lanes::max(cl, d), Lanes::set(-3e38f)));
        const bool all = lanes == (1 << N) - 1;
        const float innerTop = all ? Lanes::highest(Lanes::max(a, b)) : 3e38f;
        const float innerBottom = all ? Lanes::lowest(Lanes::min(cl, d)) : 3e38f;
        const int top = std::max(int(std::floor(lo)), t.clipTop);
        const int bottom = std::min(int(std::ceil(hi)) - 1, t.clipBottom);
        if (top > bottom)
            continue;
        int wholeFrom = innerTop > 1e37f ? bottom + 1 : std::max(int(std::ceil(innerTop)), top);
        int wholeTo = innerTop > 1e37f ? bottom : std::min(int(std::floor(innerBottom)) - 1, bottom);
        if (wholeFrom > wholeTo) {
            wholeFrom = bottom + 1;
            wholeTo = bottom;
        }
        const auto shift = Lanes::set(float(top)), none = Lanes::set(0.0f);
        auto tl = Lanes::select(filled, Lanes::sub(a, shift), none), tr = Lanes::select(filled, Lanes::sub(b, shift), none);
        auto bl = Lanes::select(filled, Lanes::sub(cl, shift), none), br = Lanes::select(filled, Lanes::sub(d, shift), none);
        lanesRun(tl, tr);
        lanesRun(bl, br);
        const auto topInverse = Lanes::div(one, Lanes::sub(tr, tl));
        const auto bottomInverse = Lanes::div(one, Lanes::sub(br, bl));
        // The mean of clamp(v - r, 0, 1) as the edge v runs across the column, less the top's.
        const auto cover = [&](int r) {
            const auto centre = Lanes::set(float(r - top) + 0.5f);
            const auto bottomPart = Lanes::mul(
                Lanes::sub(lanesRamp(Lanes::sub(br, centre), halfOne), lanesRamp(Lanes::sub(bl, centre), halfOne)),
                bottomInverse);
            const auto topPart = Lanes::mul(
                Lanes::sub(lanesRamp(Lanes::sub(tr, centre), halfOne), lanesRamp(Lanes::sub(tl, centre), halfOne)),
                topInverse);
            return Lanes::sub(bottomPart, topPart);
        };
        const auto edges = [&](int from, int to) {
            uchar *line = t.bits + qsizetype(from) * t.rowStep + qsizetype(c) * t.colStep;
            for (int r = from; r <= to; ++r, line += t.rowStep) {
                const auto share = cover(r);
                if (!Lanes::anyAbove(share, 0.5f / 255))
                    continue;
                const auto ink = Lanes::ink(t.rows[r]);
                lanesDraw(line, n, t.colStep, [&](QRgb *at) { Lanes::cover(at, share, ink); });
            }
        };
        edges(top, wholeFrom - 1);
        uchar *line = t.bits + qsizetype(wholeFrom) * t.rowStep + qsizetype(c) * t.colStep;
        for (int r = wholeFrom; r <= wholeTo; ++r, line += t.rowStep) {
            // The columns two steps on lie in the next memory line of each row: asked for now,
            // as nothing predicts a walk down the rows.
            _mm_prefetch(reinterpret_cast<const char *>(line + 64), _MM_HINT_T0);
            lanesDraw(line, n, t.colStep, [&](QRgb *at) { Lanes::over(at, t.rows[r]); });
        }
        edges(std::max(wholeTo + 1, wholeFrom), bottom);
        lanesTouch(t, c, c + n - 1, top, bottom);
    }
}
