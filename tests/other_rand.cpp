// Loaded with LD_PRELOAD into the whole suite, the tests and the programs
// they start alike, this library puts another generator behind srand and
// rand: a linear congruential one with 15-bit results, as Microsoft's C
// runtime and older C libraries have. The suite must pass on it as on
// glibc's, since what it expects of gen comes from the platform's rand.
//
//   LD_PRELOAD=build/tests/libother_rand.so ctest --test-dir build

namespace {
unsigned long state = 1;
}

extern "C" {

void srand(unsigned seed) { state = seed; }

int rand() {
    state = (state * 214013UL + 2531011UL) & 0xFFFFFFFFUL;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
}
