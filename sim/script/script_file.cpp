// Reading script files and their includes.
#include "script/script_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

namespace fs = std::filesystem;

// Includes nest at most this deep (a cycle is refused before that).
constexpr size_t kMaxIncludeDepth = 16;

// Uses the error_code forms of the file tests, so a path that cannot be examined gives a message
// and not an exception.
bool ReadText(const std::string &path, std::string *text, std::string *err) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        *err = "the script " + path + " is not a file" +
               (fs::exists(path, ec) ? "" : " (it does not exist)");
        return false;
    }
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    // For an empty file the insertion sets the fail bit on ss and not on in, so an empty script is
    // read as empty text.
    if (!in || in.bad()) {
        *err = "cannot read the script " + path;
        return false;
    }
    *text = ss.str();
    return true;
}

// One Loader serves a whole include tree, with load calling itself for each include. A failed load
// leaves its entry in open, so a Loader is not reused after an error.
struct Loader {
    std::vector<fs::path> open; // the files being read, outermost first
    std::vector<Command> *out;

    std::vector<std::string> sites; // the include lines being followed, innermost first

    // " (included from b.dgs:2, from a.dgs:7)" for an included file, else empty.
    [[nodiscard]] std::string chain() const {
        std::string text;
        for (const std::string &s : sites)
            text += (text.empty() ? " (included from " : ", from ") + s;
        return text.empty() ? text : text + ")";
    }

    bool load(const std::string &path, std::string *err) {
        std::string chain = this->chain();
        std::error_code ec;
        // The resolved path makes a.dgs and sub/../a.dgs compare equal. Only files still open are
        // compared, so including one file twice in a row is no cycle.
        fs::path canonical = fs::weakly_canonical(path, ec);
        for (const fs::path &p : open)
            if (p == canonical) {
                *err = "include cycle: " + path + " includes itself" + chain;
                return false;
            }
        // The outermost script counts as well: 16 nested files load and the 17th is refused.
        if (open.size() >= kMaxIncludeDepth) {
            *err = "includes nest deeper than " + std::to_string(kMaxIncludeDepth) + chain;
            return false;
        }
        std::string text;
        if (!ReadText(path, &text, err)) {
            *err += chain;
            return false;
        }
        std::vector<Command> commands;
        std::string e;
        if (!ReadScript(text, &commands, &e, fs::path(path).parent_path().string())) {
            *err = path + ":" + e + chain;
            return false;
        }
        open.push_back(canonical);
        for (Command &c : commands) {
            // Set before the command is moved out, and for include lines too, whose usage message
            // needs it.
            c.origin = path + ":" + std::to_string(c.line) + chain;
            if (c.name != "include") {
                out->push_back(std::move(c));
                continue;
            }
            // Include lines never reach CheckCommand, so their argument count is tested here.
            if (c.args.size() != 1) {
                *err = c.origin + ": usage: include FILE";
                return false;
            }
            fs::path inc = c.args[0];
            if (inc.is_relative()) inc = fs::path(c.dir) / inc;
            // Put in front so that chain() names the nearest include first.
            sites.insert(sites.begin(), path + ":" + std::to_string(c.line));
            bool loaded = load(inc.string(), err);
            sites.erase(sites.begin());
            if (!loaded) return false;
        }
        open.pop_back();
        return true;
    }
};

} // namespace

// On failure *out keeps the commands gathered up to the error.
bool LoadScriptFile(const std::string &path, std::vector<Command> *out, std::string *err) {
    Loader l{{}, out, {}};
    return l.load(path, err);
}

} // namespace sim
