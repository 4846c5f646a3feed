#pragma once
#include <chrono>

namespace display {

// The wait before retry number `attempt`: 5 s doubled per attempt (5, 10, 20, 40 s), 60 s from
// the fifth on; a negative attempt counts as the first.
std::chrono::seconds retryDelay(int attempt);

} // namespace display
