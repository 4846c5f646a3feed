#pragma once
#include "core/base/json_fwd.h"

// Structural equality of JSON values: objects with the same keys (in any order) and deeply equal
// values, lists with deeply equal elements in the same order, numbers by value (1 equals 1.0).
// An object never equals a list.
bool deepEquals(const Json &a, const Json &b);
