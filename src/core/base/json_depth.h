#pragma once
// How deep arrays and objects nest, counted without recursion, so that hostile input can be
// refused before anything copies, compares or writes it recursively.
#include <QByteArrayView>

#include "core/base/json_fwd.h"

namespace json {

// Nesting of a value: 0 for a scalar, 1 for [1,2], 2 for {"a":[1]}. Counting stops past `limit`,
// which then answers limit + 1.
int nestingDepth(const Json &value, int limit);
// The same for JSON text, counted on the brackets outside strings without parsing it (text that
// is not JSON still gives a number; the parser rejects it anyway).
int textNestingDepth(QByteArrayView text, int limit);

} // namespace json
