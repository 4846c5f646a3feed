/*
 * Walks a value's containers depth first with a list of its own, tracking the deepest level
 * reached.
 */
#include "core/base/json_depth.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/json.h"

int json::nestingDepth(const Json &value, int limit)
{
    if (!value.is_structured())
        return 0;
    std::vector<std::pair<const Json *, int>> todo{{&value, 0}};
    int deepest = 0;
    while (!todo.empty()) {
        // `above` counts the enclosing containers: in {"a":[1]} the object has 0 and the array 1,
        // so the depth is 2.
        const auto [node, above] = todo.back();
        todo.pop_back();
        if (!node->is_structured())
            continue;
        deepest = std::max(deepest, above + 1);
        if (deepest > limit)
            return limit + 1;
        for (const Json &child : *node)
            todo.emplace_back(&child, above + 1);
    }
    return deepest;
}
