#pragma once
// How deep arrays and objects of a value nest, counted without recursion, so that a value nested
// too deep can be refused before anything copies, compares or writes it recursively. (Text is
// bounded as it is read: json::read.)
#include "core/base/json_fwd.h"

namespace json {

// Nesting of a value: 0 for a scalar, 1 for [1,2], 2 for {"a":[1]}. Counting stops past `limit`,
// which then answers limit + 1.
int nestingDepth(const Json &value, int limit);

} // namespace json
