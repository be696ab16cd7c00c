// A program that does nothing: judge's cost for a run, with no run to hide
// it, is its time under judge less its time started by a shell.
//
//   bench_noop

int main() { return 0; }
