/*
 * Converts JSON report values to numbers and texts. numberOf() parses and rejects what is not
 * finite, statLevel() adds the lookup by key, and statNumber() and statInteger() build on it with
 * 0 as the fallback.
 */
#include "core/screen_share/stat_values.h"

#include <algorithm>
#include <cmath>

namespace screen_share {

std::optional<double> numberOf(const Json &value)
{
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        // Blanks around the text are dropped, so " 29.97 " is read, while "30 fps" fails as a
        // whole.
        const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

qint64 wholeNumber(double v)
{
    // The finite test comes first because clamp() would let a NaN through to llround(), whose
    // result is then unspecified.
    return std::isfinite(v) ? std::llround(std::clamp(v, -9.0e15, 9.0e15)) : 0;
}

std::optional<double> statLevel(const Json &report, std::string_view key)
{
    const Json *v = json::member(report, key);
    return v ? numberOf(*v) : std::nullopt;
}

double statNumber(const Json &report, std::string_view key)
{
    return statLevel(report, key).value_or(0.0);
}

qint64 statInteger(const Json &report, std::string_view key)
{
    const double d = statNumber(report, key);
    // Far past any counter a receiver reports: held at the edge rather than overflowing.
    constexpr double kEdge = 9.0e15;
    return std::llround(std::clamp(d, -kEdge, kEdge));
}

std::optional<QString> statText(const Json &report, std::string_view key)
{
    const Json *v = json::member(report, key);
    return v ? json::text(*v) : std::nullopt;
}

} // namespace screen_share
