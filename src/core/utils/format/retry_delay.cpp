/*
 * Computes a capped, doubling wait from the attempt number alone; counting attempts is the
 * caller's part.
 */
#include "core/utils/format/retry_delay.h"

namespace display {
namespace {
constexpr std::chrono::seconds kFirstDelay{5};
constexpr std::chrono::seconds kLongestDelay{60};
constexpr int kLastDoubling = 3;
} // namespace

std::chrono::seconds retryDelay(int attempt)
{
    if (attempt < 0)
        attempt = 0;
    // Must precede the shift, which then never exceeds 3.
    if (attempt > kLastDoubling)
        return kLongestDelay;
    return kFirstDelay * (1 << attempt);
}

} // namespace display
