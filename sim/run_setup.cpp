/*
 * Brings a device into its starting state from profiles, saved state and single settings, and
 * stops at the first problem. The steps share one convention: an empty string means success, any
 * other is the message for the user. SetupOfScript fills a RunSetup from the script, the caller
 * may add its options, and ConfigureRun then applies it. AnchorScriptPaths works on the script's
 * commands instead, rewriting relative paths in their set lines.
 */
#include "run_setup.h"

#include <filesystem>

#include "core/state_files.h"
#include "device.h"
#include "script/suggest.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

std::string ApplyProfile(Device &d, const std::string &path) {
    Settings keys;
    if (std::string e = LoadProfileFile(path, &keys); !e.empty()) return e;
    if (std::string e = ApplySettingsInOrder(d, keys); !e.empty())
        return "bad profile " + path + ":\n" + e;
    return {};
}

// With dir "/tests", "cards/c" becomes "/tests/cards/c". Absolute paths, and any path when dir is
// empty, come back unchanged.
std::string InScriptDir(const std::string &dir, const std::string &path) {
    return fs::path(path).is_relative() && !dir.empty() ? (fs::path(dir) / path).string() : path;
}

} // namespace

RunSetup SetupOfScript(const ScriptSetup &script) {
    RunSetup s;
    s.scriptProfiles = script.profiles;
    s.sets = script.sets;
    return s;
}

std::string ConfigureRun(Device &d, const RunSetup &s, int *stateLock) {
    for (const std::string &p : s.scriptProfiles)
        if (std::string e = ApplyProfile(d, p); !e.empty()) return e;
    if (!s.profile.empty())
        if (std::string e = ApplyProfile(d, s.profile); !e.empty()) return e;
    if (s.keepsState)
        if (std::string e = CheckStateFolder(s.stateDir, StateFiles(d)); !e.empty())
            return "unusable state folder: " + e;
    // The lock is taken before the state is read, so the load already runs under it. If a later
    // step fails, the caller has the lock nevertheless and must release it.
    if (s.keepsState) {
        std::string why;
        int lock = LockStateFolder(s.stateDir, &why);
        if (lock < 0) return why;
        if (stateLock) *stateLock = lock;
    }
    if (s.keepsState && !s.fresh)
        if (std::string e = LoadState(d, s.stateDir); !e.empty())
            return "cannot load the device state: " + e + "\n  (start with --fresh to ignore it)";
    d.stateDir = s.keepsState ? s.stateDir : "";
    // The whole list is checked before any of it is applied, so a bad key at the end does not
    // leave the earlier ones set.
    for (const auto &[k, v] : s.sets) {
        if (d.registry.readOnly(k)) return "key " + k + " is read-only";
        if (!d.registry.known(k)) return UnknownKeyMessage(d.registry, k);
    }
    return ApplySettingsInOrder(d, s.sets);
}

std::string UnknownKeyMessage(const Registry &r, const std::string &key) {
    std::vector<std::string> names = r.names();
    // Some registry names end in '*'; it is dropped so that the suggestions compare and show the
    // plain name.
    for (std::string &n : names)
        if (!n.empty() && n.back() == '*') n.pop_back();
    return "unknown device state key '" + key + "'" + DidYouMean(key, names) +
           " (dgsim --list-keys lists them)";
}

void AnchorScriptPaths(std::vector<Command> *commands, const Registry &r, const std::string &dir) {
    // An empty value is left alone, because joining it to the folder would turn it into the
    // folder's own path.
    for (Command &c : *commands)
        if (c.name == "set" && c.args.size() == 2 && r.takesPath(c.args[0]) && !c.args[1].empty())
            c.args[1] = InScriptDir(c.dir.empty() ? dir : c.dir, c.args[1]);
}

} // namespace sim
