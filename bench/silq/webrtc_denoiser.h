#pragma once

#include "denoiser.h"

#include <memory>

namespace silq::bench {

// level 0..3: low, moderate, high, very high. With binaryVad the probability
// is the voice detector's yes/no, else the suppressor's speech probability.
std::unique_ptr<Denoiser> createWebrtcDenoiser(int level, bool binaryVad);

} // namespace silq::bench
