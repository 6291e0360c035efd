// Scenario script reading and checking.
#include "script/script.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "core/registry.h"
#include "script/commands.h"
#include "script/suggest.h"

namespace sim {

// Turns script text into checked commands in two passes. ReadScript splits each line into words
// and records its number and folder without judging it; CheckScript then looks each command up in
// the command table and lets the entry's own check fill in the typed arguments. TakeSetup finds
// the leading run of setup commands, and CheckScript uses its count to decide where those commands
// may stand. The Parse functions turn single words into key codes, seconds and tolerances. The
// menu hotkeys are state shared by the whole process and stay empty until SetMenuHotkeys is
// called.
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
                // A backslash escapes only a quote or another backslash. Before any other
                // character it is kept, so "C:\dir" stays C:\dir.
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
            // A quote inside an unquoted word is an ordinary character: ab"c d" gives the two
            // words ab"c and d".
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w += line[i++];
        }
        // A quoted word may be empty, so "" still counts as an argument.
        words->push_back(w);
    }
    return true;
}

std::string Printable(const std::string &text) {
    std::string out;
    // The bytes are taken as unsigned because a signed char from 0x80 up would compare as less
    // than 0x20, and UTF-8 text would come out escaped.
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

bool TextPattern::matches(const std::string &s) const {
    // The regular expression, when present, decides alone. Otherwise this is a plain substring
    // search, which an empty text passes on every string.
    if (regex) return std::regex_search(s, *regex);
    return s.find(text) != std::string::npos;
}

std::string TextPattern::shown() const {
    return regex ? text : "\"" + text + "\"";
}

const std::vector<std::pair<std::string, int>> &KeyNames() {
    static const std::vector<std::pair<std::string, int>> names = {
        {"ESC", 1},     {"ENTER", 13},  {"FUNC", 0xD1},   {"DEL", 12},     {"SPACE", 32},
        {"LEFT", 2},    {"UP", 3},      {"RIGHT", 4},     {"DOWN", 5},     {"APPS", 0xB1},
        {"SYMB", 0x91}, {"HELP", 0x95}, {"PLAT", 0xB2},   {"VIEW", 0xB4},  {"NUM", 0xB3},
        {"MENU", 0x93}, {"CAS", 0xB5},  {"ALPHA", 0xB6},  {"SHIFT", 0x8B}, {"F1", 0x84},
        {"SYL", 0x9E},  {"SAV", 0x96},  {"HOME", 0xE047}, {"TAB", 0x22},
    };
    return names;
}

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF.
std::string Upper(std::string s) {
    for (char &ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

bool IsDeviceKeyChar(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ';
}

// What to write instead of a character the device has no key for.
std::string CharHint(char ch) {
    if (ch >= 'a' && ch <= 'z')
        return std::string("the device's letter keys are upper case: key ") +
               static_cast<char>(ch - 'a' + 'A');
    if (ch == '#')
        return "the device's # key gives the code of 3: key 3; a menu row opens with row C";
    if (ch == ':') return "the device's : key is key 0xB7";
    if (ch == '.') return "the device's . key is key 0xB8";
    if (ch == ';') return "the device's ; key is key 0xB9";
    return "a device key is A-Z, 0-9, a space, a number or a key name (ESC, ENTER, ...)";
}

// Edit distance is tried first, then the first key name that begins the word. ESCAPE is three
// edits from ESC, over its limit of two, but starts with ESC and so still gets the hint.
std::string NameHint(const std::string &upper) {
    std::vector<std::string> names;
    for (const auto &[name, code] : KeyNames())
        names.push_back(name);
    std::string near = Nearest(upper, names);
    for (size_t i = 0; near.empty() && i < names.size(); ++i)
        if (upper.size() > names[i].size() && upper.rfind(names[i], 0) == 0) near = names[i];
    return near.empty() ? "" : " (did you mean " + near + "?)";
}

} // namespace

// A single character is settled before names and numbers: the word 7 gives 55, the character's
// code, while 13 gives the number 13. On failure *code is left alone.
bool ParseKeyCode(const std::string &word, int *code, std::string *why) {
    if (word.size() == 1) { // exact entries may carry any character's code
        *code = static_cast<unsigned char>(word[0]);
        return true;
    }
    std::string upper = Upper(word);
    for (const auto &[name, value] : KeyNames())
        if (name == upper) {
            *code = value;
            return true;
        }
    long long n;
    // The upper bound keeps a number within the 16 bits that Command::codes can hold.
    if (ParseInt(word, &n) && n >= 0 && n <= 0xFFFF) {
        *code = static_cast<int>(n);
        return true;
    }
    if (why) *why = "unknown key '" + word + "'" + NameHint(upper);
    return false;
}

// Only single characters are narrowed here. Names and longer numbers go on to ParseKeyCode, which
// is how the 0xB7 that CharHint suggests for a colon gets through.
bool ParseDeviceKey(const std::string &word, int *code, std::string *why) {
    if (word.size() == 1 && !IsDeviceKeyChar(word[0])) {
        if (why) *why = "'" + Printable(word) + "' is not a device key: " + CharHint(word[0]);
        return false;
    }
    return ParseKeyCode(word, code, why);
}

bool ParseSeconds(const std::string &word, double *seconds) {
    double v;
    // NaN passes both range comparisons, so it has to be caught by isfinite. *seconds is written
    // only on success, so a caller's default survives a bad word.
    if (!ParseDouble(word, &v) || !std::isfinite(v) || v < 0 || v > kMaxScriptSeconds) return false;
    *seconds = v;
    return true;
}

bool ParseTolerance(const std::string &word, double *tolerance) {
    if (word.size() < 2 || word[0] != '~') return false;
    // The number is parsed straight into *tolerance, so its value counts only when the result is
    // true.
    return ParseDouble(word.substr(1), tolerance) && std::isfinite(*tolerance) && *tolerance >= 0;
}

namespace {

std::vector<std::pair<char, char>> &HotkeyStore() {
    static std::vector<std::pair<char, char>> rows;
    return rows;
}

} // namespace

void SetMenuHotkeys(const std::vector<std::pair<char, char>> &rows) {
    HotkeyStore() = rows;
}

// The reference is to the live table: a later SetMenuHotkeys replaces the rows behind it.
const std::vector<std::pair<char, char>> &MenuHotkeys() {
    return HotkeyStore();
}

std::string CheckCommand(Command &c, const Registry &keys, bool setup) {
    const CommandEntry *s = FindCommand(c.name);
    if (!s) return "unknown command '" + c.name + "'" + DidYouMean(c.name, CommandNames());
    c.entry = s;
    // The count is tested before the position, so a setup command with the wrong number of
    // arguments gets its usage message wherever it stands.
    if (c.args.size() < s->minArgs || c.args.size() > s->maxArgs)
        return "usage: " + CommandUsage(*s);
    if (s->kind == CommandKind::Setup && !setup)
        return c.name + " stands only at the top of a script, before the first other command";
    // LoadScriptFile replaces include lines before any check, so one that arrives here was read by
    // ReadScript alone.
    if (s->kind == CommandKind::Include)
        return "include is read only from a script file (dgsim --script FILE)";
    return s->check(c, keys);
}

// Commands are appended to *out, and those read before a bad line stay there when false is
// returned.
bool ReadScript(const std::string &source, std::vector<Command> *out, std::string *err,
                const std::string &dir) {
    std::istringstream in(source);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so that messages give the line's number in the
        // source.
        ++number;
        size_t start = line.find_first_not_of(" \t\r");
        // A # opens a comment only as the first nonblank character. Skipping blank lines here also
        // guarantees that words[0] exists below.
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
        c.dir = dir;
        out->push_back(std::move(c));
    }
    return true;
}

namespace {

std::string SetupPath(const Command &c) {
    std::filesystem::path p = c.args[0];
    return p.is_relative() && !c.dir.empty() ? (std::filesystem::path(c.dir) / p).string()
                                             : c.args[0];
}

} // namespace

// Looks only at names and argument counts, so it can run before CheckScript. The first command
// that does not fit ends the setup, even if more setup commands follow.
ScriptSetup TakeSetup(const std::vector<Command> &commands) {
    ScriptSetup s;
    for (const Command &c : commands) {
        if (c.name == "profile" && c.args.size() == 1) {
            s.profiles.push_back(c.path.empty() ? SetupPath(c) : c.path);
        } else if (c.name == "set" && c.args.size() == 2) {
            s.sets.emplace_back(c.args[0], c.args[1]);
        } else if (c.name == "hang-limit" && c.args.size() == 1) {
            double seconds;
            // A bad value sets no limit, but the line still counts as setup, so CheckCommand does
            // not object to its position.
            if (ParseSeconds(c.args[0], &seconds)) s.hangLimit = seconds;
        } else {
            break;
        }
        ++s.count;
    }
    return s;
}

std::string Where(const std::string &scriptName, const Command &c) {
    if (!c.origin.empty()) return c.origin;
    return scriptName.empty() ? std::to_string(c.line) : scriptName + ":" + std::to_string(c.line);
}

// Stops at the first problem; the commands before it already have their typed arguments filled in.
bool CheckScript(std::vector<Command> &commands, const Registry &keys, std::string *err) {
    size_t setup = TakeSetup(commands).count;
    for (size_t i = 0; i < commands.size(); ++i) {
        Command &c = commands[i];
        if (std::string problem = CheckCommand(c, keys, i < setup); !problem.empty()) {
            *err = Where("", c) + ": " + Printable(problem);
            return false;
        }
    }
    return true;
}

// Works on a local list, so *out gains commands only when the whole script is well formed.
bool ParseScript(const std::string &source, const Registry &keys, std::vector<Command> *out,
                 std::string *err) {
    std::vector<Command> commands;
    if (!ReadScript(source, &commands, err) || !CheckScript(commands, keys, err)) return false;
    out->insert(out->end(), commands.begin(), commands.end());
    return true;
}

} // namespace sim
