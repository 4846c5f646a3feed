#pragma once
// The one JSON reader for replies, frames and stored files: the size is checked before reading,
// depth and counts while reading, without recursion, so input past a limit is refused before any
// value of it is built (json::parse in json.h reads with the default limits).
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <optional>

#include "core/base/json.h"

namespace json {

// Bounds of the reader. The defaults hold for every reply, frame and stored file: no answer of a
// server nests or counts anywhere near them, while input past them is what would make copies
// recurse without end (depth) or take quadratic time (ordered objects insert in linear time).
struct Limits
{
    int maxDepth = 64;                       // nesting of arrays and objects: [1] is 1, {"a":[1]} is 2
    std::size_t maxMembers = 10'000;         // keys of one object (a repeated key counts each time)
    std::size_t maxItems = 100'000;          // elements of one array
    qsizetype maxBytes = 32LL * 1024 * 1024; // the text itself, in bytes
};

// Why a reading gave no value.
enum class Refusal { none, notJson, tooLarge, tooDeep, tooManyMembers, tooManyItems };
QString toString(Refusal refusal);

struct Reading
{
    std::optional<Json> value;
    Refusal refusal = Refusal::none; // none exactly when there is a value
};

// Reads bytes as JSON within `limits`. The size is checked first; depth and counts are checked
// while reading, without recursion, so refused input stops the reader at the first step past a
// limit and nothing of it is built. Never throws.
Reading read(QByteArrayView bytes, const Limits &limits = {});
// The value of read(), or nullopt when the bytes are not JSON or pass a limit. Never throws.
std::optional<Json> parse(QByteArrayView bytes, const Limits &limits);

} // namespace json
