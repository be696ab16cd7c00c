// Reading the keys judge needs from YAML.

#include "yaml.h"

#include <vector>

namespace {

// `line` without a comment: a '#' at its start or after a space, outside quotes.
std::string without_comment(const std::string& line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string trimmed(const std::string& s) {
    const std::size_t start = s.find_first_not_of(" \t\r");
    if (start == std::string::npos) {
        return "";
    }
    return s.substr(start, s.find_last_not_of(" \t\r") - start + 1);
}

// A plain or quoted scalar's text; false for what this reader does not
// take: flow collections, anchors, tags, a quote left open.
bool scalar(const std::string& value, std::string& text) {
    if (value.empty()) {
        return false;
    }
    const char first = value[0];
    if (first == '\'' || first == '"') {
        if (value.size() < 2 || value.back() != first || value.find(first, 1) != value.size() - 1) {
            return false;
        }
        text = value.substr(1, value.size() - 2);
        return true;
    }
    if (std::string("{[&*!|>%@`").find(first) != std::string::npos) {
        return false;
    }
    text = value;
    return true;
}

struct Level {
    std::size_t indent;
    std::string key;  // "-" for an item of a list
};

std::string path_of(const std::vector<Level>& levels, const std::string& key) {
    std::string path;
    for (const Level& l : levels) {
        path += l.key + ".";
    }
    return path + key;
}

// Whether a key that the caller asks for lies at or under `path`.
bool wanted(const std::map<std::string, YamlValue>& values, const std::string& path) {
    for (const auto& [key, value] : values) {
        if (key == path || key.rfind(path + ".", 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string read_yaml(const std::string& text, std::map<std::string, YamlValue>& values) {
    std::vector<Level> levels;
    std::size_t block_indent = std::string::npos;  // the lines of a block scalar, skipped
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string raw = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::string here = std::to_string(number) + ": ";
        const std::size_t indent = raw.find_first_not_of(' ');
        if (indent == std::string::npos || trimmed(without_comment(raw)).empty()) {
            continue;
        }
        if (block_indent != std::string::npos && indent > block_indent) {
            continue;
        }
        block_indent = std::string::npos;
        if (raw[indent] == '\t') {
            return here + "a tab in the indentation";
        }
        const std::string line = trimmed(without_comment(raw));
        if (indent == 0 && (line == "---" || line == "...")) {
            continue;
        }
        while (!levels.empty() && levels.back().indent >= indent) {
            levels.pop_back();
        }
        if (line[0] == '-' && (line.size() == 1 || line[1] == ' ')) {
            levels.push_back({indent, "-"});
            continue;  // nothing judge needs is in a list
        }
        const std::size_t colon = line.find(": ");
        const bool opens = line.back() == ':' && (colon == std::string::npos);
        if (colon == std::string::npos && !opens) {
            if (!levels.empty()) {
                continue;  // a plain scalar going on from the line before
            }
            return here + "expected a key and its value";
        }
        std::string key;
        if (!scalar(trimmed(line.substr(0, opens ? line.size() - 1 : colon)), key)) {
            return here + "a key that is not a plain word";
        }
        const std::string path = path_of(levels, key);
        const std::string value = opens ? "" : trimmed(line.substr(colon + 2));
        if (value.empty()) {
            levels.push_back({indent, key});
            continue;
        }
        if (value[0] == '|' || value[0] == '>') {
            block_indent = indent;
        }
        if (!wanted(values, path)) {
            continue;
        }
        const auto found = values.find(path);
        std::string text_of;
        if (found == values.end() || !scalar(value, text_of)) {
            return here + path + " is given in a form judge does not read: write it as " +
                   (found == values.end() ? "a mapping, one key a line" : "a plain value");
        }
        if (found->second.line != 0) {
            return here + path + " is given twice, first on line " +
                   std::to_string(found->second.line);
        }
        found->second = {text_of, number};
    }
    return "";
}
