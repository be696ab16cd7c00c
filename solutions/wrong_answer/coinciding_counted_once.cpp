// Wrong: the points are gathered in a set first, so a point given twice is
// counted once, though every point counts.
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <utility>

int main() {
    long long X, Y;
    int n;
    if (std::scanf("%lld %lld %d", &X, &Y, &n) != 3) return 1;
    std::set<std::pair<long long, long long>> points;
    for (int i = 0; i < n; i++) {
        long long x, y;
        if (std::scanf("%lld %lld", &x, &y) != 2) return 1;
        points.insert({x, y});
    }
    std::map<std::pair<long long, long long>, int> rays;
    int best = 0;
    for (const auto& [x, y] : points) {
        long long dx = x - X, dy = y - Y;
        long long g = std::gcd(dx, dy);
        if (g > 0) {
            dx /= g;
            dy /= g;
        }
        best = std::max(best, ++rays[{dx, dy}]);
    }
    std::printf("%d\n", best);
    return 0;
}
