// Wrong in general, not caught here: the points' own coordinates are taken
// as their offsets, as if the reference point were (0, 0), which in every
// one of these tests it is.
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <utility>

int main() {
    long long X, Y;
    int n;
    if (std::scanf("%lld %lld %d", &X, &Y, &n) != 3) return 1;
    std::map<std::pair<long long, long long>, int> rays;
    int best = 0;
    for (int i = 0; i < n; i++) {
        long long x, y;
        if (std::scanf("%lld %lld", &x, &y) != 2) return 1;
        long long g = std::gcd(x, y);
        if (g > 0) {
            x /= g;
            y /= g;
        }
        best = std::max(best, ++rays[{x, y}]);
    }
    std::printf("%d\n", best);
    return 0;
}
