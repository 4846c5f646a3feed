#ifndef VEBRIN_CORE_BASE_JSON_FWD_H
#define VEBRIN_CORE_BASE_JSON_FWD_H
// Wire JSON keeps integers and reals apart and keeps key order, which the record rules rely on.
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

#endif // VEBRIN_CORE_BASE_JSON_FWD_H
