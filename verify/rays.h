// The second solution: most points on one ray from the reference point.
#pragma once

#include "formats.h"

#include <cstdint>

// Reduces each point's offset from the reference point by the gcd of its
// magnitudes, signs kept, and returns the largest number of points sharing
// one reduced direction. Points equal to the reference point share (0, 0).
std::int64_t most_on_one_ray(const TestInput& input);
