# Faults put into gen on purpose, one for each thing README promises about
# it; the suite must catch every one. Run from the checkout:
#   python3 ../shared/faults/run.py tools/faults/gen.py
G = "src/#3_1.cpp"

FAULTS = [
    # The files and their names.
    {"id": "G01", "file": G,
     "edits": [("constexpr int first_test = 51;", "constexpr int first_test = 52;")],
     "desc": "no .51.in or .51.out is written"},
    {"id": "G02", "file": G,
     "edits": [("t <= last_test; ++t", "t < last_test; ++t")],
     "desc": "the set stops after test 54: no .55.in or .55.out"},
    {"id": "G03", "file": G,
     "edits": [('reopen(".%d.in", t)', 'reopen("%d.in", t)')],
     "desc": "the input files are named 51.in ... without the leading dot"},
    {"id": "G04", "file": G,
     "edits": [('reopen(".%d.out", t)', 'reopen(".%d.ans", t)')],
     "desc": "the answer files are named .51.ans ... instead of .51.out"},
    {"id": "G05", "file": G,
     "edits": [('std::freopen(infile, "w", stdout)', 'std::freopen(infile, "a", stdout)')],
     "desc": "files that exist are appended to instead of truncated"},
    # The first line and the point count.
    {"id": "G06", "file": G,
     "edits": [("put({X, Y, N}, true)", "put({N, X, Y}, true)")],
     "desc": "the first line gives the count before the reference point"},
    {"id": "G07", "file": G,
     "edits": [("constexpr int point_count_span = 101;", "constexpr int point_count_span = 100;")],
     "desc": "a test never has 100000 points, and the draws differ from the test plan"},
    {"id": "G08", "file": G,
     "edits": [("constexpr int min_points = 99900;", "constexpr int min_points = 99901;")],
     "desc": "the point counts run 99901 to 100001, past the bound"},
    {"id": "G09", "file": G,
     "edits": [("i < N; ++i", "i < N - 1; ++i")],
     "desc": "each input holds one point fewer than its first line says"},
    {"id": "G10", "file": G,
     "edits": [("const int N = min_points + runtime_draw() % point_count_span;",
                "const int N = min_points + runtime_draw() % point_count_span;\n"
                "        runtime_draw();")],
     "desc": "an extra draw after the count: the files differ from the test plan's"},
    # The points.
    {"id": "G11", "file": G,
     "edits": [("constexpr int coordinate_span = 2 * coordinate_bound + 1;",
                "constexpr int coordinate_span = 2 * coordinate_bound;")],
     "desc": "coordinates never reach -1000, and the draws differ from the test plan"},
    {"id": "G12", "file": G,
     "edits": [("x = coordinate_bound - draw() % coordinate_span;",
                "x = draw() % coordinate_span - coordinate_bound;")],
     "desc": "x comes out mirrored: the same range, other files"},
    {"id": "G13", "file": G,
     "edits": [("} while (x == 0 && y == 0);", "} while (false);")],
     "desc": "a (0, 0) pair is not drawn again: an axis point replaces it"},
    {"id": "G14", "file": G,
     "edits": [("    if (x == 0 && y == 0) {\n        x = 1;\n    }\n", "")],
     "desc": "the point (0, 0), the reference point itself, is written"},
    {"id": "G15", "file": G,
     "edits": [("const bool keep_x = (draw() & 1) == 1;\n    if (keep_x && x != 0) {",
                "if (x != 0 && (draw() & 1) == 1) {")],
     "desc": "the axis bit is drawn only when x is nonzero: later draws fall out of step"},
    {"id": "G16", "file": G,
     "edits": [("if (keep_x && x != 0) {", "if (keep_x || y == 0) {")],
     "desc": "the axis is chosen by another rule than the test plan's"},
    {"id": "G17", "file": G,
     "edits": [("            *end++ = ' ';", "            *end++ = '\\t';")],
     "desc": "numbers on a line are separated by a tab"},
    {"id": "G18", "file": G,
     "edits": [("if (!put({p.x, p.y}, true))", "if (!put({p.x, p.y}, false))")],
     "desc": "the point lines have no line end"},
    # The answer.
    {"id": "G19", "file": G,
     "edits": [("!put({best}, false)", "!put({best}, true)")],
     "desc": "the answer file ends in a newline"},
    {"id": "G20", "file": G,
     "edits": [("        int best = 0;\n        reset_counter(best);\n", "        int best = 0;\n")],
     "desc": "the direction counts carry over from one test to the next: answers too large"},
    {"id": "G21", "file": G,
     "edits": [("    A.clear();\n", "")],
     "desc": "reset_counter keeps the last test's counts"},
    {"id": "G22", "file": G,
     "edits": [("    dx /= g;\n    dy /= g;\n", "")],
     "desc": "offsets are not reduced: points on one ray counted apart"},
    {"id": "G23", "file": G,
     "edits": [("return static_cast<int>(m + n);", "return static_cast<int>(m);")],
     "desc": "gcd(a, 0) and gcd(0, b) come out 0"},
    {"id": "G24", "file": G,
     "edits": [("unsigned m = a < 0 ? 0U - static_cast<unsigned>(a) : static_cast<unsigned>(a);",
                "unsigned m = static_cast<unsigned>(a < 0 ? -a : a);")],
     "desc": "gcd overflows on INT_MIN"},
    {"id": "G25", "file": G,
     "edits": [("if (count > best) {", "if (count < best) {")],
     "desc": "the answer is never raised past 0"},
    {"id": "G26", "file": G,
     "edits": [("        g = 1;  // the reference point itself has no direction: key (0, 0)\n", "")],
     "desc": "a point on the reference point divides by zero"},
    {"id": "G27", "file": G,
     "edits": [("int dx = p.x - X;", "int dx = p.x;")],
     "desc": "the reference point is not subtracted from x"},
    # The seeding.
    {"id": "G28", "file": G,
     "edits": [("std::srand(static_cast<unsigned>(std::time(nullptr)));",
                "std::srand(static_cast<unsigned>(std::time(nullptr) / 2));")],
     "desc": "two seconds in a row give the same set, and no second gives the plan's"},
    {"id": "G29", "file": G,
     "edits": [("        reset_counter(best);\n",
                "        reset_counter(best);\n        std::srand(static_cast<unsigned>(std::time(nullptr)));\n")],
     "desc": "rand is seeded again for every test: all five inputs hold the same points"},
    # Silence and exit status.
    {"id": "G30", "file": G,
     "edits": [("    return 0;\n}", "    std::fprintf(stderr, \"gen: wrote %s\\n\", infile);\n    return 0;\n}")],
     "desc": "a successful run prints a line on stderr"},
    {"id": "G31", "file": G,
     "edits": [("int main() {", "int main(int argc, char**) {\n    if (argc > 1) {\n        return 1;\n    }")],
     "desc": "arguments are not ignored: gen refuses to run with any"},
    {"id": "G32", "file": G,
     "edits": [("        fail(\"close\");\n        return 1;", "        fail(\"close\");\n        return 2;")],
     "desc": "a failed last close exits with status 2"},
    {"id": "G33", "file": G,
     "edits": [("            if (!put({p.x, p.y}, true)) {\n                return 1;\n            }",
                "            put({p.x, p.y}, true);")],
     "desc": "a failed write of a point goes on: many messages, status 0"},
    {"id": "G34", "file": G,
     "edits": [("        if (!reopen(\".%d.in\", t)) {\n            return 1;\n        }",
                "        reopen(\".%d.in\", t);")],
     "desc": "an input file that cannot be opened is skipped over: the points go elsewhere"},
    # Failure messages.
    {"id": "G35", "file": G,
     "edits": [('"gen: cannot %s %s: %s\\n"', '"gen: cannot %s %s: %s"')],
     "desc": "the failure message has no line end"},
    {"id": "G36", "file": G,
     "edits": [('|| fail("open")', '|| fail("create")')],
     "desc": "an open failure says 'cannot create'"},
    {"id": "G37", "file": G,
     "edits": [('return fail("write");', 'return fail("open");')],
     "desc": "a write failure says 'cannot open'"},
    {"id": "G39", "file": G,
     "edits": [("    if (infile[0] != '\\0' && !close_copy()) {\n        return fail(\"close\");\n    }\n"
                "    std::snprintf(infile, sizeof infile, format, t);",
                "    std::snprintf(infile, sizeof infile, format, t);\n"
                "    if (infile[0] != '\\0' && !close_copy()) {\n        return fail(\"close\");\n    }")],
     "desc": "a failed close names the next file instead of the one closed"},
    # Closes and writes that fail.
    {"id": "G40", "file": G,
     "edits": [("if (infile[0] != '\\0' && !close_copy()) {", "if (infile[0] != '\\0' && !close_copy() && false) {")],
     "desc": "a failed close of a file before the next is opened goes unseen"},
    {"id": "G41", "file": G,
     "edits": [("    if (std::fclose(stdout) != 0) {", "    if (std::fflush(stdout) != 0) {")],
     "desc": "the last file is only flushed, its close left to exit: a failed close goes unseen"},
    {"id": "G42", "file": G,
     "edits": [("} else if (written == 0 || errno != EINTR) {", "} else {")],
     "desc": "an interrupted write is taken as a failure"},
    {"id": "G43", "file": G,
     "edits": [("            from += written;", "            from = end;")],
     "desc": "a short write drops the rest of the line"},
    {"id": "G44", "file": G,
     "edits": [("        if (written > 0) {", "        if (written >= 0) {")],
     "desc": "a write that writes nothing is taken as progress: a loop that may never end"},
    {"id": "G45", "file": G,
     "edits": [("return copy >= 0 && close(copy) == 0;", "return copy >= 0 && (close(copy), true);")],
     "desc": "the result of closing the copy is dropped: a late write error goes unseen"},
    {"id": "G38", "file": G,
     "edits": [("        if (!reopen(\".%d.out\", t) || !put({best}, false)) {\n            return 1;",
                "        if (!reopen(\".%d.out\", t) || !put({best}, false)) {\n            continue;")],
     "desc": "a failed answer file is passed over: the next tests are written, status 0"},
    # One write per line, so that each line is in its file as soon as it is written.
    {"id": "G46", "file": G,
     "edits": [("""    if (newline) {
        *end++ = '\\n';
    }
    for (const char* from = line; from < end;) {
        const long written = write_out(from, static_cast<std::size_t>(end - from));
        if (written > 0) {
            from += written;
        } else if (written == 0 || errno != EINTR) {
            return fail("write");
        }
    }
""", """    static const char lf[] = "\\n";
    for (const auto& [first, last] :
         {std::pair<const char*, const char*>{line, end}, {lf, lf + (newline ? 1 : 0)}}) {
        for (const char* from = first; from < last;) {
            const long written = write_out(from, static_cast<std::size_t>(last - from));
            if (written > 0) {
                from += written;
            } else if (written == 0 || errno != EINTR) {
                return fail("write");
            }
        }
    }
""")],
     "desc": "the line end goes out in a write of its own: the same bytes, but a line is in its file in two steps"},
]

EQUIVALENT = [
    "G44",  # write(2) returns 0 only for a count of 0, and put never writes 0 bytes:
            # no file, disk or signal can make the difference show.
]
