// Arbitrary bytes through the bounded JSON reader, with its default limits and with small ones
// chosen by the first byte. A value it gives stays within the limits, is what the library's own
// reader gives, and reads back to itself; a refusal as "not JSON" is the library's refusal too.
#include <cstdlib>
#include <vector>

#include "core/base/json.h"
#include "core/base/json_reader.h"

namespace {
// Within the limits: depth, keys of each object and elements of each array, walked without recursion.
bool withinLimits(const Json &value, const json::Limits &limits)
{
    std::vector<std::pair<const Json *, int>> todo{{&value, 0}};
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        if (!node->is_structured())
            continue;
        if (depth + 1 > limits.maxDepth)
            return false;
        if (node->is_object() ? node->size() > limits.maxMembers : node->size() > limits.maxItems)
            return false;
        for (const Json &child : *node)
            todo.emplace_back(&child, depth + 1);
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    json::Limits limits;
    if (size > 0 && (data[0] & 1)) {
        limits.maxDepth = (data[0] >> 1) & 7;
        limits.maxMembers = ((data[0] >> 4) & 3) + 1;
        limits.maxItems = ((data[0] >> 6) & 3) + 1;
        limits.maxBytes = 512;
    }
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + (size > 0 ? 1 : 0),
                               qsizetype(size > 0 ? size - 1 : 0));
    const json::Reading reading = json::read(bytes, limits);
    if (reading.value.has_value() != (reading.refusal == json::Refusal::none))
        std::abort();

    const Json library = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (reading.refusal == json::Refusal::notJson && !library.is_discarded())
        std::abort(); // refused as not JSON what the library reads
    if (!reading.value)
        return 0;
    if (library.is_discarded() || !withinLimits(*reading.value, limits))
        std::abort();
    const QByteArray text = json::dump(*reading.value);
    if (text != json::dump(library))
        std::abort();
    // Written back, the value reads as itself (the text may grow past the size limit: no limit then).
    const std::optional<Json> again = json::parse(text, json::Limits{.maxDepth = limits.maxDepth,
                                                                     .maxMembers = limits.maxMembers,
                                                                     .maxItems = limits.maxItems,
                                                                     .maxBytes = text.size()});
    if (!again || json::dump(*again) != text)
        std::abort();
    return 0;
}
