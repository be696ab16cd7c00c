// A small strict JSON reader for judge's tests, and a check of a document
// against a schema of field paths and types: what a reader of --json
// relies on.
#pragma once

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Json {
    enum Type { null, boolean, number, string, array, object } type = null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Json> items;
    // An object's members: a vector of an incomplete type may be declared,
    // a pair of one may not.
    std::vector<std::string> keys;
    std::vector<Json> values;

    const Json* at(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) {
                return &values[i];
            }
        }
        return nullptr;
    }
};

inline const char* type_name(Json::Type t) {
    static const char* const names[] = {"null", "boolean", "number", "string", "array", "object"};
    return names[t];
}

// Reads one document, all of `text` but whitespace; false at the first
// thing JSON does not allow, `at` then its offset.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    bool read(Json& value) {
        if (!element(value)) {
            return false;
        }
        space();
        return at_ == text_.size();
    }
    std::size_t at() const { return at_; }

private:
    void space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }
    bool word(const char* w) {
        const std::string s(w);
        if (text_.compare(at_, s.size(), s) != 0) {
            return false;
        }
        at_ += s.size();
        return true;
    }
    bool element(Json& v) {
        space();
        if (at_ == text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '{') {
            return object(v);
        }
        if (c == '[') {
            return array(v);
        }
        if (c == '"') {
            v.type = Json::string;
            return string(v.s);
        }
        if (word("true") || word("false")) {
            v.type = Json::boolean;
            v.b = c == 't';
            return true;
        }
        if (word("null")) {
            v.type = Json::null;
            return true;
        }
        return number(v);
    }
    bool object(Json& v) {
        v.type = Json::object;
        ++at_;
        space();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            space();
            std::string key;
            if (at_ == text_.size() || text_[at_] != '"' || !string(key)) {
                return false;
            }
            space();
            if (at_ == text_.size() || text_[at_++] != ':') {
                return false;
            }
            Json member;
            if (!element(member)) {
                return false;
            }
            v.keys.push_back(key);
            v.values.push_back(member);
            space();
            if (at_ == text_.size()) {
                return false;
            }
            const char c = text_[at_++];
            if (c == '}') {
                return true;
            }
            if (c != ',') {
                return false;
            }
        }
    }
    bool array(Json& v) {
        v.type = Json::array;
        ++at_;
        space();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            Json item;
            if (!element(item)) {
                return false;
            }
            v.items.push_back(item);
            space();
            if (at_ == text_.size()) {
                return false;
            }
            const char c = text_[at_++];
            if (c == ']') {
                return true;
            }
            if (c != ',') {
                return false;
            }
        }
    }
    // A string, its escapes read; no control character may stand in it raw.
    bool string(std::string& s) {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                s += c;
                continue;
            }
            if (at_ == text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            const std::string simple = "\"\\/bfnrt";
            const std::string meant = "\"\\/\b\f\n\r\t";
            if (const auto k = simple.find(e); k != std::string::npos) {
                s += meant[k];
            } else if (e == 'u' && at_ + 4 <= text_.size()) {
                const std::string hex = text_.substr(at_, 4);
                if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                    return false;
                }
                s += "\\u" + hex;  // kept as written: the tests' strings need no more
                at_ += 4;
            } else {
                return false;
            }
        }
        return false;
    }
    bool number(Json& v) {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ - from;
        };
        const std::size_t first = at_;
        const std::size_t whole = digits();
        if (whole == 0 || (whole > 1 && text_[first] == '0')) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) {
                return false;
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (digits() == 0) {
                return false;
            }
        }
        v.type = Json::number;
        v.n = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// The fields of a document, each path ("programs[].runs[].verdict") with
// the types it was found with: arrays' items all under "[]".
inline void fields_of(const Json& v, const std::string& path,
                      std::map<std::string, std::set<std::string>>& found) {
    found[path].insert(type_name(v.type));
    for (const Json& item : v.items) {
        fields_of(item, path + "[]", found);
    }
    for (std::size_t i = 0; i < v.keys.size(); ++i) {
        fields_of(v.values[i], path.empty() ? v.keys[i] : path + "." + v.keys[i], found);
    }
}
