// The generator's parts, declared for the unit tests; the program itself is
// the single unit #3_1.cpp.
#pragma once

#include <map>
#include <utility>

struct Point {
    int x;
    int y;
};

// File name of the test file about to be opened; failure messages quote it.
extern char infile[256];

// Count of points per reduced direction from the reference point.
extern std::map<std::pair<int, int>, int> A;

int gcd(int a, int b);
void reset_counter(int& best);
void count_point(Point p, int X, int Y, int& best);
Point draw_point(int (*draw)());
