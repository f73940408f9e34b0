#pragma once

#include <cmath>

// Nearest integer with halves going to the even neighbour (22.5 → 22, 27.5 → 28): the rounding
// used for every size and position derived from a real value.
inline int round_even(double v)
{
    return static_cast<int>(std::nearbyint(v));
}
