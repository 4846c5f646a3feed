/*
 * Compares two JSON values recursively, looking object members up by key so that their order does
 * not matter.
 */
#include "core/utils/misc/deep_equals.h"

#include "core/base/json.h"

bool deepEquals(const Json &a, const Json &b)
{
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        // With equal sizes and unique keys, finding each key of a in b is enough; no second pass
        // over b is needed.
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !deepEquals(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!deepEquals(a[i], b[i]))
                return false;
        return true;
    }
    // Ordered objects compare in key order, so objects never reach this point.
    return a == b;
}
