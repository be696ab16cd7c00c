// Accepted, by another method: no gcd at all. The offsets are sorted by
// their angle around the reference point with exact integer cross
// products, and points of one direction, which sort next to each other,
// are counted as runs. Exact while offsets stay within 3 * 10^9, as the
// problem's bounds keep them.
#include <algorithm>
#include <cstdio>
#include <vector>

struct Vec {
    long long x, y;
};

// 0 for the upper half-plane with the positive x axis, 1 for the rest, 2
// for a point on the reference point itself.
int half(const Vec& v) {
    if (v.x == 0 && v.y == 0) return 2;
    return v.y > 0 || (v.y == 0 && v.x > 0) ? 0 : 1;
}

long long cross(const Vec& a, const Vec& b) { return a.x * b.y - a.y * b.x; }

bool before(const Vec& a, const Vec& b) {
    if (half(a) != half(b)) return half(a) < half(b);
    return cross(a, b) > 0;
}

bool same_ray(const Vec& a, const Vec& b) { return half(a) == half(b) && cross(a, b) == 0; }

int main() {
    long long X, Y;
    int n;
    if (std::scanf("%lld %lld %d", &X, &Y, &n) != 3) return 1;
    std::vector<Vec> v(static_cast<size_t>(n));
    for (Vec& p : v) {
        if (std::scanf("%lld %lld", &p.x, &p.y) != 2) return 1;
        p.x -= X;
        p.y -= Y;
    }
    std::sort(v.begin(), v.end(), before);
    int best = 0;
    for (size_t i = 0, j; i < v.size(); i = j) {
        for (j = i + 1; j < v.size() && same_ray(v[i], v[j]); j++) {
        }
        best = std::max(best, static_cast<int>(j - i));
    }
    std::printf("%d\n", best);
    return 0;
}
