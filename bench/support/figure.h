#pragma once
// A benchmark's figure as one line that scripts/bench reads into its table, printed beside the
// text a person reads:
//   FIGURE <name> <value> <unit> <target>
// <name> holds no spaces; <target> is "<N" (met when the value is below N), "<=N", ">=N", ">N",
// "=N" or "-" (none). A figure that could not be measured is printed as "nan" and never meets its
// target: pass benchsupport::kMissing, or missingIfNegative(v) for a figure that gives -1.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace benchsupport {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

inline double missingIfNegative(double value)
{
    return value < 0 ? kMissing : value;
}

inline void figure(const std::string &name, double value, const char *unit, const std::string &target = "-")
{
    if (std::isfinite(value))
        std::printf("FIGURE %s %.6g %s %s\n", name.c_str(), value, unit, target.c_str());
    else
        std::printf("FIGURE %s nan %s %s\n", name.c_str(), unit, target.c_str());
    std::fflush(stdout);
}

} // namespace benchsupport
