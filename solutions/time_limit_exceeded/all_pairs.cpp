// Right but too slow: for every point, every point is reduced by its gcd
// again and compared with it, about N^2 gcds and 2 N^2 divisions, which no
// optimizer can turn into vector work: 10^10 of each on these tests, many
// times a 2 s limit on any machine.
#include <algorithm>
#include <cstdio>
#include <vector>

struct Dir {
    long long x, y;
};

long long gcd(long long a, long long b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        long long t = a % b;
        a = b;
        b = t;
    }
    return a;
}

Dir reduce(Dir d) {
    long long g = gcd(d.x, d.y);
    if (g > 0) {
        d.x /= g;
        d.y /= g;
    }
    return d;
}

int main() {
    long long X, Y;
    int n;
    if (std::scanf("%lld %lld %d", &X, &Y, &n) != 3) return 1;
    std::vector<Dir> p(static_cast<size_t>(n));
    for (Dir& d : p) {
        if (std::scanf("%lld %lld", &d.x, &d.y) != 2) return 1;
        d.x -= X;
        d.y -= Y;
    }
    int best = 0;
    for (size_t i = 0; i < p.size(); i++) {
        int same = 0;
        for (size_t j = 0; j < p.size(); j++) {
            Dir a = reduce(p[i]), b = reduce(p[j]);
            if (a.x == b.x && a.y == b.y) same++;
        }
        best = std::max(best, same);
    }
    std::printf("%d\n", best);
    return 0;
}
