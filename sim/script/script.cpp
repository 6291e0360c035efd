// Scenario script parsing.
#include "script/script.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "core/registry.h"
#include "script/events.h"

namespace sim {

bool SplitWords(const std::string &line, std::vector<std::string> *words, std::string *err) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    w += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    w += c;
                }
            }
            if (!closed) {
                *err = "unterminated quoted text";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w += line[i++];
        }
        words->push_back(w);
    }
    return true;
}

std::string Printable(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool ParseKeyCode(const std::string &word, int *code) {
    static const std::map<std::string, int> names = {
        {"ESC", 1},  {"ENTER", 13}, {"FUNC", 0xD1}, {"DEL", 12}, {"SPACE", 32},
        {"LEFT", 2}, {"UP", 3},     {"RIGHT", 4},   {"DOWN", 5},
    };
    if (word.size() == 1) {
        *code = static_cast<unsigned char>(word[0]);
        return true;
    }
    if (auto it = names.find(word); it != names.end()) {
        *code = it->second;
        return true;
    }
    long long n;
    if (ParseInt(word, &n) && n >= 0 && n <= 0xFFFF) {
        *code = static_cast<int>(n);
        return true;
    }
    return false;
}

namespace {

bool IsNumber(const std::string &s, double *out = nullptr) {
    double v;
    if (!ParseDouble(s, &v)) return false;
    if (out) *out = v;
    return true;
}

// The touch panel reports contacts 0..9.
std::string CheckContact(const std::string &w) {
    long long n;
    if (!ParseInt(w, &n) || n < 0 || n > 9) return "contact 0..9 expected, got '" + w + "'";
    return {};
}

std::string Arity(const Command &c, size_t lo, size_t hi, const char *usage) {
    if (c.args.size() < lo || c.args.size() > hi) return std::string("usage: ") + usage;
    return {};
}

} // namespace

std::string CheckCommand(const Command &c, const Registry &keys) {
    const std::string &n = c.name;
    const auto &a = c.args;
    std::string e;
    int code;
    if (n == "key") {
        if (!(e = Arity(c, 1, 1, "key K")).empty()) return e;
        if (!ParseKeyCode(a[0], &code)) return "unknown key '" + a[0] + "'";
    } else if (n == "keys") {
        return Arity(c, 1, 1, "keys TEXT");
    } else if (n == "tap") {
        if (!(e = Arity(c, 2, 3, "tap X Y [CONTACT]")).empty()) return e;
        for (const auto &w : a)
            if (!IsNumber(w)) return "tap needs numbers, got '" + w + "'";
        if (a.size() == 3) return CheckContact(a[2]);
    } else if (n == "pen") {
        if (!(e = Arity(c, 3, 4, "pen down|move|up X Y [CONTACT]")).empty()) return e;
        if (a[0] != "down" && a[0] != "move" && a[0] != "up")
            return "pen takes down, move or up, got '" + a[0] + "'";
        for (size_t i = 1; i < a.size(); ++i)
            if (!IsNumber(a[i])) return "pen needs numbers, got '" + a[i] + "'";
        if (a.size() == 4) return CheckContact(a[3]);
    } else if (n == "keyevent" || n == "penevent") {
        if (a.empty()) return "usage: " + n + " ENTRY ...";
        DgEvent ev;
        return n == "keyevent" ? BuildKeyEvent(a, &ev) : BuildPenEvent(a, &ev);
    } else if (n == "single") {
        if (!(e = Arity(c, 2, 3, "single key CODE | single pen X Y")).empty()) return e;
        if (a[0] == "key") {
            if (a.size() != 2 || !ParseKeyCode(a[1], &code)) return "usage: single key CODE";
        } else if (a[0] == "pen") {
            if (a.size() != 3 || !IsNumber(a[1]) || !IsNumber(a[2])) return "usage: single pen X Y";
        } else {
            return "single takes key or pen";
        }
    } else if (n == "wait-text") {
        if (!(e = Arity(c, 1, 2, "wait-text \"TEXT\" [SECONDS]")).empty()) return e;
        if (a.size() == 2 && !IsNumber(a[1])) return "seconds expected, got '" + a[1] + "'";
    } else if (n == "expect-text" || n == "expect-no-text" || n == "expect-trace" ||
               n == "expect-no-trace") {
        return Arity(c, 1, 1, (n + " \"TEXT\"").c_str());
    } else if (n == "expect-pixel") {
        if (!(e = Arity(c, 3, 3, "expect-pixel X Y RRGGBB")).empty()) return e;
        long long v;
        if (!IsNumber(a[0]) || !IsNumber(a[1])) return "pixel coordinates expected";
        if (!ParseInt("0x" + (a[2].rfind("0x", 0) == 0 ? a[2].substr(2) : a[2]), &v))
            return "colour RRGGBB expected, got '" + a[2] + "'";
    } else if (n == "run") {
        double s;
        if (!(e = Arity(c, 1, 1, "run SECONDS")).empty()) return e;
        if (!IsNumber(a[0], &s) || s < 0) return "seconds expected, got '" + a[0] + "'";
    } else if (n == "screenshot") {
        return Arity(c, 1, 1, "screenshot FILE");
    } else if (n == "set" || n == "expect-state") {
        if (!(e = Arity(c, 2, 2, (n + " KEY VALUE").c_str())).empty()) return e;
        if (!keys.known(a[0])) return "unknown device state key '" + a[0] + "'";
        if (n == "set") return keys.check(a[0], a[1]);
    } else if (n == "power" || n == "quit") {
        return Arity(c, 0, 0, n.c_str());
    } else {
        return "unknown command '" + n + "'";
    }
    return {};
}

bool ParseScript(const std::string &source, const Registry &keys, std::vector<Command> *out,
                 std::string *err) {
    std::istringstream in(source);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        std::vector<std::string> words;
        std::string e;
        if (!SplitWords(line, &words, &e)) {
            *err = std::to_string(number) + ": " + Printable(e);
            return false;
        }
        Command c;
        c.line = number;
        c.name = words[0];
        c.args.assign(words.begin() + 1, words.end());
        c.text = Printable(line.substr(start));
        if (std::string problem = CheckCommand(c, keys); !problem.empty()) {
            *err = std::to_string(number) + ": " + Printable(problem);
            return false;
        }
        out->push_back(std::move(c));
    }
    return true;
}

} // namespace sim
