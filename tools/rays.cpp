/*
 * Finds the largest number of points on one ray from the reference point by reducing each offset
 * to its smallest whole-number direction, sorting, and measuring runs of equal directions.
 */
#include "rays.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

std::int64_t most_on_one_ray(const TestInput& input) {
    // Offsets in 64 bits: any two 32-bit points differ by less than 2^32.
    std::vector<std::pair<std::int64_t, std::int64_t>> directions;
    directions.reserve(input.points.size());
    for (const RayPoint& p : input.points) {
        std::int64_t dx = std::int64_t{p.x} - input.X;
        std::int64_t dy = std::int64_t{p.y} - input.Y;
        // The gcd is never negative, so opposite rays stay distinct: (4, -6) becomes (2, -3), but
        // (-4, 6) becomes (-2, 3). It is 0 only when both offsets are, and dividing would then be
        // undefined.
        if (const std::int64_t g = std::gcd(dx, dy); g != 0) {
            dx /= g;
            dy /= g;
        }
        directions.emplace_back(dx, dy);
    }
    std::sort(directions.begin(), directions.end());
    std::int64_t best = 0;
    // Each pass consumes one whole run, i to j; with no points, best stays 0.
    for (std::size_t i = 0; i < directions.size();) {
        std::size_t j = i;
        while (j < directions.size() && directions[j] == directions[i]) {
            ++j;
        }
        best = std::max(best, static_cast<std::int64_t>(j - i));
        i = j;
    }
    return best;
}
