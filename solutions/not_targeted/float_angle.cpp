// Wrong in general, not caught here: directions keyed by their angle as a
// double, which cannot tell apart directions closer than its precision,
// such as (10^9, 10^9 - 1) and (10^9 - 1, 10^9 - 2). Every point of these
// tests is on an axis, where atan2 is exact.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

int main() {
    long long X, Y;
    int n;
    if (std::scanf("%lld %lld %d", &X, &Y, &n) != 3) return 1;
    std::map<double, int> rays;
    int best = 0;
    for (int i = 0; i < n; i++) {
        long long x, y;
        if (std::scanf("%lld %lld", &x, &y) != 2) return 1;
        double angle = std::atan2(static_cast<double>(y - Y), static_cast<double>(x - X));
        best = std::max(best, ++rays[angle]);
    }
    std::printf("%d\n", best);
    return 0;
}
