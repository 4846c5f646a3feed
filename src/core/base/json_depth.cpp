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

int json::textNestingDepth(QByteArrayView text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return limit + 1;
            break;
        case ']':
        case '}':
            depth = std::max(0, depth - 1);
            break;
        default:
            break;
        }
    }
    return deepest;
}
