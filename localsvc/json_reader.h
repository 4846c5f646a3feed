#pragma once
// The one reader for JSON that comes from a client (request bodies, socket frames): a size cap
// before parsing, then a parse without recursion that stops at the first value past the nesting,
// keys-per-object or elements-per-array bound, so nothing oversized is ever built, copied or
// written out again.
#include <QByteArrayView>

#include <optional>

#include "crypto.h" // Json

namespace localsvc {

struct JsonLimits
{
    qsizetype maxBytes = 1024 * 1024;
    int maxDepth = 64;          // nested objects and arrays
    size_t maxKeys = 1000;      // members of one object
    size_t maxElements = 10000; // elements of one array
};

enum class JsonError {
    None,
    Syntax,   // not JSON
    TooLarge, // past maxBytes
    TooDeep,  // past maxDepth
    TooWide,  // an object or array past its bound
};

// The value, or nothing with the reason in `error` (when given).
std::optional<Json> readJson(QByteArrayView bytes, const JsonLimits &limits = {}, JsonError *error = nullptr);

} // namespace localsvc
