/*
 * Supplies the formulas for drawing a waving banner: geometry, shading, raster size, timed effects
 * and text contrast. The strip offset and the shade share one wave, so they must be given the same
 * u and phase to stay aligned. Apart from BannerDraws, which advances its own state with each
 * draw, the functions depend on their arguments alone, so equal input repeats a frame exactly.
 */
#include "core/cosmetics/banner_cloth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/theme/color_math.h"

namespace cosmetics {

namespace {
constexpr double kBleedShare = 0.042 / 0.916;
constexpr double kLargestSide = 1 << 15; // px; beyond this a banner is not drawn at all
constexpr double kFaceSide = 1024;       // px, the longest face raster
constexpr double kStormCycle = 3.1;      // s
constexpr double kStormFlash = 0.35;     // s
constexpr double kVeilStep = 0.05;
constexpr double kVeilLimit = 0.6;
constexpr double kVeilShown = 0.55;
constexpr double kVeilContrast = 4.5;

// std::fmod keeps the sign of the value, so a negative remainder is lifted by one period: -0.5 by
// 3.1 gives 2.6.
double positiveMod(double value, double by)
{
    const double r = std::fmod(value, by);
    return r < 0 ? r + by : r;
}
} // namespace

int clothStrips(double width)
{
    return int(std::lround(std::clamp(width / 4, 12.0, 80.0)));
}

double clothOffset(double u, double phase, double amplitude)
{
    // The last factor grows from 0.25 at the pole to 1 at the free edge, so the cloth swings least
    // where it is held.
    return std::sin(2 * cloth::kWavelengths * std::numbers::pi * u - phase) * amplitude * (0.75 * u + 0.25);
}

double clothShade(double u, double phase, double wave)
{
    // The cosine of the same angle follows the slope of the offset's sine, so light and dark fall
    // on the flanks of the folds and not on their crests.
    return std::cos(2 * cloth::kWavelengths * std::numbers::pi * u - phase) * (0.75 * u + 0.25) * wave;
}

QColor clothShadeColour(double shade)
{
    if (shade >= 0)
        return QColor::fromRgbF(1, 1, 1, float(std::min(1.0, 0.12 * shade)));
    return QColor::fromRgbF(0, 0, 0, float(std::min(1.0, 0.22 * -shade)));
}

double clothBleed(double height)
{
    if (!std::isfinite(height) || height <= 0)
        return 0;
    return height * kBleedShare + 1;
}

bool paintableBannerSize(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0 && width <= kLargestSide &&
           height <= kLargestSide;
}

QString bannerFaceKey(const QString &id, double width, double height)
{
    // Sizes that round to the same pixels share a key: 199.6 and 200.2 both give 200.
    const int w = std::max(1, int(std::lround(width)));
    const int h = std::max(1, int(std::lround(height)));
    return id + QLatin1Char(':') + QString::number(w) + QLatin1Char('x') + QString::number(h);
}

double bannerFaceScale(int width, int height)
{
    // The 1 in the maximum prevents a division by zero. A longer side of 512 or less gets the full
    // 2; 2048 gets 0.5.
    return std::min(2.0, kFaceSide / std::max({width, height, 1}));
}

BannerDraws::BannerDraws(std::uint32_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

double BannerDraws::next()
{
    // splitmix64: every seed, zero included, gives a well-spread sequence.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, and multiplies by 2^-53, so the
    // result stays below 1.
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

double stormFlash(double time)
{
    const double v = positiveMod(time, kStormCycle);
    return v < kStormFlash ? 1 - v / kStormFlash : 0;
}

double auroraPhase(double speed, double time, int band)
{
    return positiveMod(speed * time + 0.4 * band, 1);
}

int emberCount(double width)
{
    return int(std::lround(std::clamp(width / 10, 10.0, 60.0)));
}

double leastLightVeil(const QColor &base, std::span<const QColor> backgrounds, std::span<const QColor> texts)
{
    // Drops the alpha of the base, so the veil is laid over a solid colour.
    const QColor opaqueBase = QColor(base.red(), base.green(), base.blue());
    // Tries steps 0 to 11. The small tolerance keeps rounding in 12 * 0.05 from adding a step at
    // 0.6, which is the fallback.
    for (int step = 0; step * kVeilStep < kVeilLimit - 1e-9; ++step) {
        const double a = step * kVeilStep;
        const QColor veiled = colors::over(QColor::fromRgbF(1, 1, 1, float(a)), opaqueBase);
        // Stays true when there are no backgrounds or no texts, so the answer is then 0.
        bool accepted = true;
        for (const QColor &g : backgrounds) {
            const QColor shown = colors::over(colors::scaleAlpha(veiled, kVeilShown), g);
            // The text is blended over the shown colour first, because a translucent text colour
            // is seen mixed with what lies behind it.
            for (const QColor &t : texts)
                accepted = accepted && colors::contrast(colors::over(t, shown), shown) >= kVeilContrast;
        }
        if (accepted)
            return a;
    }
    return kVeilLimit;
}

} // namespace cosmetics
