// verify's second solution: reduced directions counted in a hash table.

#include "rays.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Counts of reduced directions, in an open-addressing table that doubles
// before it is half full, so that probes stay short however many
// directions there are.
class DirectionCounts {
public:
    // Adds one point in direction (dx, dy); returns that direction's count.
    std::int64_t add(std::int64_t dx, std::int64_t dy) {
        if (2 * (used_ + 1) > slots_.size()) {
            grow();
        }
        Slot& s = find(slots_, dx, dy);
        if (s.count == 0) {
            s = {dx, dy, 0};
            ++used_;
        }
        return ++s.count;
    }

private:
    struct Slot {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        std::int64_t count = 0;  // 0 marks a free slot
    };

    static Slot& find(std::vector<Slot>& slots, std::int64_t dx, std::int64_t dy) {
        const auto ux = static_cast<std::uint64_t>(dx);
        const auto uy = static_cast<std::uint64_t>(dy);
        std::uint64_t h = ux * 0x9E3779B97F4A7C15ULL ^ uy * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.count == 0 || (s.dx == dx && s.dy == dy)) {
                return s;
            }
        }
    }

    void grow() {
        std::vector<Slot> bigger(std::max<std::size_t>(64, 2 * slots_.size()));
        for (const Slot& s : slots_) {
            if (s.count != 0) {
                find(bigger, s.dx, s.dy) = s;
            }
        }
        slots_.swap(bigger);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The first of (a, b) divided by gcd(|a|, |b|), or a itself when both are 0.
// Along an axis the gcd is the other's magnitude, so no division is needed.
std::int64_t reduced(std::int64_t a, std::int64_t b) {
    if (b == 0) {
        return (a > 0) - (a < 0);
    }
    if (a == 0) {
        return 0;
    }
    return a / std::gcd(a, b);
}

}  // namespace

std::int64_t most_on_one_ray(const TestInput& input) {
    DirectionCounts counts;
    std::int64_t best = 0;
    for (const RayPoint& p : input.points) {
        // Offsets in 64 bits: any two 32-bit points differ by less than 2^32.
        const std::int64_t dx = std::int64_t{p.x} - input.X;
        const std::int64_t dy = std::int64_t{p.y} - input.Y;
        best = std::max(best, counts.add(reduced(dx, dy), reduced(dy, dx)));
    }
    return best;
}
