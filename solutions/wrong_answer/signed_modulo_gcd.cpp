// Wrong: a gcd written with C's % on signed values, whose result takes the
// sign of its operands: gcd(-4, 0) is -4, so (-4, 0) reduces to (1, 0).
// Since gcd(-a, -b) is -gcd(a, b), a direction and its opposite always
// reduce to one key, and it counts lines, not rays.
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

long long gcd(long long a, long long b) { return b == 0 ? a : gcd(b, a % b); }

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
        long long g = gcd(dx, dy);
        if (g != 0) {
            dx /= g;
            dy /= g;
        }
        best = std::max(best, ++rays[{dx, dy}]);
    }
    std::printf("%d\n", best);
    return 0;
}
