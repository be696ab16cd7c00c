// Wrong: counts lines through the reference point, not rays. Each reduced
// direction is turned to point right (or up), so that (-1, 0) and (1, 0)
// are one key.
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <utility>

int main() {
    long long X, Y;
    int n;
    if (std::scanf("%lld %lld %d", &X, &Y, &n) != 3) return 1;
    std::map<std::pair<long long, long long>, int> lines;
    int best = 0;
    for (int i = 0; i < n; i++) {
        long long x, y;
        if (std::scanf("%lld %lld", &x, &y) != 2) return 1;
        long long dx = x - X, dy = y - Y;
        long long g = std::gcd(dx, dy);
        if (g > 0) {
            dx /= g;
            dy /= g;
        }
        if (dx < 0 || (dx == 0 && dy < 0)) {
            dx = -dx;
            dy = -dy;
        }
        best = std::max(best, ++lines[{dx, dy}]);
    }
    std::printf("%d\n", best);
    return 0;
}
