#pragma once
// Reading values of WebRTC statistics reports: a value may come as a number or as its text.
// Numbers are taken as they are, texts parsed; a counter that fails reads 0, a level none.
#include <optional>
#include <string_view>

#include "core/base/json.h"

namespace screen_share {

// The number under `key` of `report` (an object), else 0.
double statNumber(const Json &report, std::string_view key);
// Rounded towards the nearest integer.
qint64 statInteger(const Json &report, std::string_view key);
// The number under `key`, none when absent or not readable as one.
std::optional<double> statLevel(const Json &report, std::string_view key);
// The text under `key`, none when absent or not a text.
std::optional<QString> statText(const Json &report, std::string_view key);
// `v` rounded to the nearest integer, held inside ±9e15; 0 for what is not finite.
qint64 wholeNumber(double v);
// The number a value holds (a number, or a text that parses), none otherwise.
std::optional<double> numberOf(const Json &value);

} // namespace screen_share
