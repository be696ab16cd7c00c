// A small, strict reader of the few keys judge needs from a problem.yaml:
// block mappings of plain or quoted scalars, nothing more. What it does not
// understand near a key it needs is an error, never a guess.
#pragma once

#include <map>
#include <string>

// A scalar as read, and the line it is on.
struct YamlValue {
    std::string text;
    int line = 0;
};

// Reads `text` and sets `values[key]` for every key that `values` names
// ("limits.time_limit": time_limit in the mapping limits) and `text` gives a
// scalar. Returns an error message starting with the line number
// ("4: ...") or an empty one. Keys it is not asked for may hold anything
// that keeps to indentation.
std::string read_yaml(const std::string& text, std::map<std::string, YamlValue>& values);
