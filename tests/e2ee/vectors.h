#pragma once
// Computes every derivation and envelope of tests/fixtures/e2ee/vectors.json from its "inputs",
// in the shape of its "expected" object. Shared by the e2ee tests and the cross-check tool.
#include <qcoro/qcorotask.h>

#include "core/base/json.h"

namespace e2eetest {

QCoro::Task<Json> buildVectors(Json inputs);

} // namespace e2eetest
