// Scenario script parsing.
#include "script/script.h"

#include <cmath>
#include <map>
#include <sstream>

#include "core/registry.h"
#include "script/events.h"
#include "script/suggest.h"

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

bool ParseSeconds(const std::string &word, double *seconds) {
    double v;
    if (!ParseDouble(word, &v) || !std::isfinite(v) || v < 0 || v > kMaxScriptSeconds) return false;
    *seconds = v;
    return true;
}

bool ParseTolerance(const std::string &word, double *tolerance) {
    if (word.size() < 2 || word[0] != '~') return false;
    return ParseDouble(word.substr(1), tolerance) && std::isfinite(*tolerance) && *tolerance >= 0;
}

const std::vector<std::string> &CommandNames() {
    static const std::vector<std::string> names = {
        "key",          "keys",           "tap",          "pen",          "keyevent",
        "penevent",     "single",         "wait-text",    "wait-trace",   "wait-state",
        "expect-text",  "expect-no-text", "expect-pixel", "expect-trace", "expect-no-trace",
        "expect-state", "expect-screen",  "run",          "screenshot",   "set",
        "power",        "quit",           "profile",      "hang-limit",
    };
    return names;
}

namespace {

std::string SecondsProblem(const std::string &w) {
    return "seconds 0.." + std::to_string(static_cast<int>(kMaxScriptSeconds)) +
           " expected, got '" + w + "'";
}

// A pixel coordinate: an integer on the screen (0 .. size - 1).
std::string CheckCoordinate(const std::string &w, const char *axis, long long size) {
    long long n;
    if (!ParseInt(w, &n) || n < 0 || n >= size)
        return std::string(axis) + " 0.." + std::to_string(size - 1) +
               " (an integer on the screen) expected, got '" + w + "'";
    return {};
}

long long ScreenSize(const Registry &keys, const char *key) {
    long long n = 0;
    if (auto v = keys.get(key)) ParseInt(*v, &n);
    return n;
}

std::string CheckPoint(const std::string &x, const std::string &y, const Registry &keys) {
    if (std::string e = CheckCoordinate(x, "x", ScreenSize(keys, "screen.width")); !e.empty())
        return e;
    return CheckCoordinate(y, "y", ScreenSize(keys, "screen.height"));
}

// The touch panel reports contacts 0..9.
std::string CheckContact(const std::string &w) {
    long long n;
    if (!ParseInt(w, &n) || n < 0 || n > 9) return "contact 0..9 expected, got '" + w + "'";
    return {};
}

std::string Arity(const Command &c, size_t lo, size_t hi, const std::string &usage) {
    if (c.args.size() < lo || c.args.size() > hi) return "usage: " + usage;
    return {};
}

std::vector<std::string> KeyNames(const Registry &keys) {
    std::vector<std::string> names = keys.names();
    for (std::string &n : names)
        if (!n.empty() && n.back() == '*') n.pop_back();
    return names;
}

std::string CheckKeyName(const std::string &key, const Registry &keys) {
    if (keys.known(key)) return {};
    return "unknown device state key '" + key + "'" + DidYouMean(key, KeyNames(keys));
}

std::string CheckInput(const Command &c, const Registry &keys) {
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
        if (!(e = CheckPoint(a[0], a[1], keys)).empty()) return e;
        if (a.size() == 3) return CheckContact(a[2]);
    } else if (n == "pen") {
        if (!(e = Arity(c, 3, 4, "pen down|move|up X Y [CONTACT]")).empty()) return e;
        if (a[0] != "down" && a[0] != "move" && a[0] != "up")
            return "pen takes down, move or up, got '" + a[0] + "'";
        if (!(e = CheckPoint(a[1], a[2], keys)).empty()) return e;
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
            if (a.size() != 3) return "usage: single pen X Y";
            return CheckPoint(a[1], a[2], keys);
        } else {
            return "single takes key or pen";
        }
    } else if (n == "power") {
        return Arity(c, 0, 0, n);
    }
    return {};
}

std::string CheckWait(const Command &c, const Registry &keys) {
    const auto &a = c.args;
    std::string e;
    size_t timeoutAt = 1;
    if (c.name == "wait-state") {
        if (!(e = Arity(c, 2, 3, "wait-state KEY VALUE [SECONDS]")).empty()) return e;
        if (!(e = CheckKeyName(a[0], keys)).empty()) return e;
        timeoutAt = 2;
    } else if (!(e = Arity(c, 1, 2, c.name + " \"TEXT\" [SECONDS]")).empty()) {
        return e;
    }
    double s;
    if (a.size() > timeoutAt && !ParseSeconds(a[timeoutAt], &s))
        return SecondsProblem(a[timeoutAt]);
    return {};
}

std::string CheckExpectation(const Command &c, const Registry &keys) {
    const std::string &n = c.name;
    const auto &a = c.args;
    std::string e;
    if (n == "expect-pixel") {
        if (!(e = Arity(c, 3, 3, "expect-pixel X Y RRGGBB")).empty()) return e;
        if (!(e = CheckPoint(a[0], a[1], keys)).empty()) return e;
        long long v;
        std::string hex = a[2].rfind("0x", 0) == 0 ? a[2].substr(2) : a[2];
        if (hex.empty() || hex.size() > 6 || !ParseInt("0x" + hex, &v))
            return "colour RRGGBB expected, got '" + a[2] + "'";
    } else if (n == "expect-state") {
        if (!(e = Arity(c, 2, 3, "expect-state KEY VALUE [~TOLERANCE]")).empty()) return e;
        if (!(e = CheckKeyName(a[0], keys)).empty()) return e;
        double v, tolerance;
        if (a.size() == 3 && (!ParseTolerance(a[2], &tolerance) || !ParseDouble(a[1], &v)))
            return "a number and ~TOLERANCE (e.g. 4.0 ~0.05) expected, got '" + a[1] + " " + a[2] +
                   "'";
    } else if (n == "expect-screen") {
        if (!(e = Arity(c, 1, 2, "expect-screen FILE.png [TOLERANCE]")).empty()) return e;
        long long pixels;
        if (a.size() == 2 && (!ParseInt(a[1], &pixels) || pixels < 0))
            return "TOLERANCE is a number of pixels, got '" + a[1] + "'";
    } else {
        return Arity(c, 1, 1, n + " \"TEXT\"");
    }
    return {};
}

// `set` and the setup lines.
std::string CheckSetting(const Command &c, const Registry &keys, bool setup) {
    const std::string &n = c.name;
    const auto &a = c.args;
    std::string e;
    if (n == "set") {
        if (!(e = Arity(c, 2, 2, "set KEY VALUE")).empty()) return e;
        if (!(e = CheckKeyName(a[0], keys)).empty()) return e;
        if (keys.readOnly(a[0])) return "key " + a[0] + " is read-only: it can only be expected";
        return {};
    }
    if (!setup) return n + " stands only at the top of a script, before the first other command";
    if (n == "profile") return Arity(c, 1, 1, "profile FILE");
    if (!(e = Arity(c, 1, 1, "hang-limit SECONDS")).empty()) return e;
    double s;
    if (!ParseSeconds(a[0], &s) || s <= 0) return SecondsProblem(a[0]) + " (more than 0)";
    return {};
}

} // namespace

std::string CheckCommand(const Command &c, const Registry &keys, bool setup) {
    const std::string &n = c.name;
    const auto &a = c.args;
    if (n == "key" || n == "keys" || n == "tap" || n == "pen" || n == "keyevent" ||
        n == "penevent" || n == "single" || n == "power")
        return CheckInput(c, keys);
    if (n.rfind("wait-", 0) == 0 && (n == "wait-text" || n == "wait-trace" || n == "wait-state"))
        return CheckWait(c, keys);
    if (n.rfind("expect-", 0) == 0 &&
        (n == "expect-text" || n == "expect-no-text" || n == "expect-trace" ||
         n == "expect-no-trace" || n == "expect-pixel" || n == "expect-state" ||
         n == "expect-screen"))
        return CheckExpectation(c, keys);
    if (n == "set" || n == "profile" || n == "hang-limit") return CheckSetting(c, keys, setup);
    if (n == "run") {
        double s;
        if (std::string e = Arity(c, 1, 1, "run SECONDS"); !e.empty()) return e;
        return ParseSeconds(a[0], &s) ? "" : SecondsProblem(a[0]);
    }
    if (n == "screenshot") return Arity(c, 1, 1, "screenshot FILE");
    if (n == "quit") return Arity(c, 0, 0, n);
    return "unknown command '" + n + "'" + DidYouMean(n, CommandNames());
}

bool ReadScript(const std::string &source, std::vector<Command> *out, std::string *err) {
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
            *err = std::to_string(number) + ": " + e;
            return false;
        }
        Command c;
        c.line = number;
        c.name = words[0];
        c.args.assign(words.begin() + 1, words.end());
        c.text = line.substr(start);
        out->push_back(std::move(c));
    }
    return true;
}

ScriptSetup TakeSetup(const std::vector<Command> &commands) {
    ScriptSetup s;
    for (const Command &c : commands) {
        if (c.name == "profile" && c.args.size() == 1) {
            s.profiles.push_back(c.args[0]);
        } else if (c.name == "set" && c.args.size() == 2) {
            s.sets.emplace_back(c.args[0], c.args[1]);
        } else if (c.name == "hang-limit" && c.args.size() == 1) {
            double seconds;
            if (ParseSeconds(c.args[0], &seconds)) s.hangLimit = seconds;
        } else {
            break;
        }
        ++s.count;
    }
    return s;
}

bool CheckScript(const std::vector<Command> &commands, const Registry &keys, std::string *err) {
    size_t setup = TakeSetup(commands).count;
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command &c = commands[i];
        if (std::string problem = CheckCommand(c, keys, i < setup); !problem.empty()) {
            *err = std::to_string(c.line) + ": " + problem;
            return false;
        }
    }
    return true;
}

bool ParseScript(const std::string &source, const Registry &keys, std::vector<Command> *out,
                 std::string *err) {
    std::vector<Command> commands;
    if (!ReadScript(source, &commands, err) || !CheckScript(commands, keys, err)) return false;
    out->insert(out->end(), commands.begin(), commands.end());
    return true;
}

} // namespace sim
