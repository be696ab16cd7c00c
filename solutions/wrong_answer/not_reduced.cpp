// Wrong: the offsets are never divided by their gcd, so (1, 2) and (2, 4)
// are counted apart; only coinciding points share a key.
#include <algorithm>
#include <cstdio>
#include <map>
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
        best = std::max(best, ++rays[{x - X, y - Y}]);
    }
    std::printf("%d\n", best);
    return 0;
}
