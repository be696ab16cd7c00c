// Accepted: each offset from the reference point divided by the gcd of its
// magnitudes, signs kept, and the reduced directions counted in a map.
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
        long long dx = x - X, dy = y - Y;
        long long g = std::gcd(dx, dy);  // of the magnitudes: never negative
        if (g > 0) {
            dx /= g;
            dy /= g;
        }
        best = std::max(best, ++rays[{dx, dy}]);
    }
    std::printf("%d\n", best);
    return 0;
}
