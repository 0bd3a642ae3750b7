#pragma once

#include <cmath>

namespace zeb {

// Half away from zero in single precision: add 0.49999997 with the value's sign, then truncate.
// Sizes and colour values are rounded this way everywhere in text rendering, so that the same
// input always gives the same pixel counts.
inline float roundHalfAwayFromZero(float value) {
    return std::trunc(value + std::copysign(0.49999997f, value));
}

} // namespace zeb
