// The generator's parts on their own: gcd, the point draw fed a scripted list
// of draws, and the direction counter.

#include "gen.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Gcd, MagnitudesAndSigns) {
    struct Case {
        int a, b, want;
    };
    // The expected divisor is never negative, whatever the signs. For (-4, 6) the magnitudes 4 and
    // 6 step through (6, 4) and (4, 2) to (2, 0), giving 2. INT_MIN has magnitude 2^31, which
    // leaves 2 when divided by 6, so that row also ends at 2.
    const Case cases[] = {
        {-4, 6, 2},
        {0, -7, 7},
        {-1000, 0, 1000},
        {12, 18, 6},
        {0, 0, 0},
        {-5, -5, 5},
        {1, 1000, 1},
        // Magnitudes whose product leaves 32 bits.
        {92682, 139023, 46341},
        {-65536, 98304, 32768},
        {INT_MAX, INT_MAX - 1, 1},
        // A magnitude that int cannot hold.
        {INT_MIN, 6, 2},
        {INT_MIN, INT_MAX, 1},
        {INT_MIN, -1024, 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gcd(c.a, c.b), c.want) << "gcd(" << c.a << ", " << c.b << ")";
        // Swapping the arguments also puts the zero, or the larger magnitude, on the other side of
        // the first remainder.
        EXPECT_EQ(gcd(c.b, c.a), c.want) << "gcd(" << c.b << ", " << c.a << ")";
    }
}

// A scripted source of draws; reading past its end fails the test.
std::vector<int> script;
// Index of the next draw and so also the number taken. It lives at namespace scope because
// draw_point takes a plain function pointer, which cannot carry state.
std::size_t drawn = 0;
int scripted() { return script.at(drawn++); }

// The draw that yields coordinate v: v = 1000 - (draw mod 2001).
constexpr int yields(int v) { return 1000 - v; }

struct DrawCase {
    const char* name;
    std::vector<int> draws;
    Point want;
    // Draws that must be taken: three, plus two for each (0, 0) pair rejected.
    std::size_t consumed;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class DrawPoint : public testing::TestWithParam<DrawCase> {};

TEST_P(DrawPoint, OutcomeAndDrawsTaken) {
    const DrawCase& c = GetParam();
    script = c.draws;
    // With this spare entry, one draw too many shows up as a wrong count below instead of an
    // exception from at().
    script.push_back(yields(7));  // never to be taken
    // The index outlives each row, so it must go back to 0 with every new script.
    drawn = 0;
    const Point p = draw_point(scripted);
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
    EXPECT_EQ(drawn, c.consumed);
}

// In large_draws_bit1 the remainders by 2001 are 0 and 2000, so the pair is (1000, -1000); the odd
// third draw keeps x, giving (1000, 0). In origin_from_large_draws both first remainders are 1000,
// which is the pair (0, 0), so two more draws are taken before the bit.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DrawPoint,
    testing::Values(
        DrawCase{"both_nonzero_bit1", {yields(7), yields(-3), 1}, {7, 0}, 3},
        DrawCase{"both_nonzero_bit0", {yields(7), yields(-3), 0}, {0, -3}, 3},
        DrawCase{"y_zero_bit1", {yields(7), yields(0), 1}, {7, 0}, 3},
        DrawCase{"y_zero_bit0_substitute", {yields(7), yields(0), 0}, {1, 0}, 3},
        DrawCase{"x_zero_bit1", {yields(0), yields(5), 1}, {0, 5}, 3},
        DrawCase{"x_zero_bit0", {yields(0), yields(5), 0}, {0, 5}, 3},
        DrawCase{"origin_drawn_again", {yields(0), yields(0), yields(7), yields(-3), 1}, {7, 0}, 5},
        DrawCase{"origin_twice",
                 {yields(0), yields(0), yields(0), yields(0), yields(0), yields(5), 0},
                 {0, 5},
                 7},
        // Only the remainder by 2001 and the lowest bit of a draw count.
        DrawCase{"large_draws_bit1", {2001 * 5, 2001 * 1000 + 2000, 2147483647}, {1000, 0}, 3},
        DrawCase{"large_draws_bit0", {2001 * 5, 2001 * 1000 + 2000, 2147483646}, {0, -1000}, 3},
        DrawCase{"origin_from_large_draws",
                 {2001 + 1000, 4002 + 1000, yields(-1), yields(1), 7},
                 {-1, 0},
                 5}),
    CaseName());

TEST(DrawPointFromRand, AlwaysOnAnAxisWithinBounds) {
    std::srand(12345);
    for (int i = 0; i < 200000; ++i) {
        const Point p = draw_point([] { return std::rand(); });
        // Exactly one coordinate is zero, which rules out the origin as well as points off the
        // axes.
        ASSERT_TRUE((p.x == 0) != (p.y == 0)) << p.x << " " << p.y;
        // With one coordinate zero, the sum's magnitude is that of the other.
        ASSERT_LE(std::abs(p.x + p.y), 1000) << p.x << " " << p.y;
    }
}

struct CountCase {
    const char* name;
    Point reference;
    std::vector<Point> points;
    // The whole of A after the last point, keyed by reduced direction.
    std::map<std::pair<int, int>, int> want_counts;
    int want_best;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class Counter : public testing::TestWithParam<CountCase> {};

TEST_P(Counter, CountsReducedDirections) {
    const CountCase& c = GetParam();
    int best = -1;
    // A is a global shared by all rows, so counts left by an earlier one would otherwise be added
    // to.
    reset_counter(best);
    for (const Point& p : c.points) {
        count_point(p, c.reference.x, c.reference.y, best);
    }
    // Comparing whole maps also catches a key that should not be there.
    EXPECT_EQ(A, c.want_counts);
    EXPECT_EQ(best, c.want_best);
}

// In offsets_from_the_reference, (3, 1) and (5, 1) lie (2, 0) and (4, 0) from (1, 1), and both
// reduce to (1, 0), hence a best of 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Counter,
    testing::Values(
        CountCase{"one_point", {0, 0}, {{0, 9}}, {{{0, 1}, 1}}, 1},
        CountCase{"opposite_rays_apart",
                  {0, 0},
                  {{2, 0}, {5, 0}, {-3, 0}},
                  {{{1, 0}, 2}, {{-1, 0}, 1}},
                  2},
        CountCase{
            "diagonal_rays", {0, 0}, {{2, 4}, {3, 6}, {-2, -4}}, {{{1, 2}, 2}, {{-1, -2}, 1}}, 2},
        CountCase{"equal_points_each_counted", {0, 0}, {{4, -6}, {4, -6}}, {{{2, -3}, 2}}, 2},
        CountCase{"best_is_the_largest_count",
                  {0, 0},
                  {{1, 0}, {0, 1}, {0, 2}, {0, -4}},
                  {{{1, 0}, 1}, {{0, 1}, 2}, {{0, -1}, 1}},
                  2},
        CountCase{"offsets_from_the_reference",
                  {1, 1},
                  {{3, 1}, {5, 1}, {1, 0}, {-1, -1}},
                  {{{1, 0}, 2}, {{0, -1}, 1}, {{-1, -1}, 1}},
                  2},
        CountCase{"reference_point_itself", {0, 0}, {{0, 0}}, {{{0, 0}, 1}}, 1}),
    CaseName());

TEST(Counter, ResetForgetsTheLastTest) {
    int best = 0;
    reset_counter(best);
    for (int i = 1; i <= 5; ++i) {
        // Every (i, 0) reduces to (1, 0), so one key reaches 5.
        count_point({i, 0}, 0, 0, best);
    }
    ASSERT_EQ(best, 5);
    reset_counter(best);
    EXPECT_TRUE(A.empty());
    EXPECT_EQ(best, 0);
    // The same direction as before: a count kept across the reset would make this 6.
    count_point({3, 0}, 0, 0, best);
    EXPECT_EQ(best, 1);
    EXPECT_EQ(A.at({1, 0}), 1);
}

}  // namespace
