// Profiles and persisted state.
#include "host/profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/state_files.h"
#include "device.h"

namespace sim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char *kStateFile = "state.json";

// The two overloads let one Flatten fill either container. Here a key that comes up twice keeps
// its last value; the Settings one below keeps both, in document order.
void Put(std::map<std::string, std::string> *out, const std::string &k, const std::string &v) {
    (*out)[k] = v;
}

void Put(Settings *out, const std::string &k, const std::string &v) {
    out->emplace_back(k, v);
}

// The text a registry key is set from: a string loses its quotes, 320 becomes "320", and a
// fraction is written as JSON would write it.
std::string Scalar(const nlohmann::ordered_json &v) {
    if (v.is_string()) return v.get<std::string>();
    // As written: keys of on/off values take true and false, and a number key refuses them
    // as the wrong type instead of reading 1 or 0.
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    return v.dump();
}

// Key names have a few parts; a deeper file is not a profile (and would exhaust the stack).
constexpr int kMaxDepth = 16;

// Walks the objects recursively and joins the names with dots: {"screen": {"width": 320}} calls
// itself with prefix "screen" and puts screen.width = 320. An empty object adds nothing. It stops
// at the first error, and keys found before that stay in *out.
template <class Out>
std::string Flatten(const nlohmann::ordered_json &obj, const std::string &prefix, int depth,
                    Out *out) {
    // The top object is depth 1, so sixteen levels pass and the seventeenth is refused.
    if (depth > kMaxDepth)
        return "key " + prefix + ": objects nested deeper than " + std::to_string(kMaxDepth) +
               " levels";
    for (const auto &[k, v] : obj.items()) {
        std::string name = prefix.empty() ? k : prefix + "." + k;
        if (v.is_object()) {
            if (std::string e = Flatten(v, name, depth + 1, out); !e.empty()) return e;
        } else if (v.is_array() || v.is_null()) {
            return "key " + name + ": expected a text, number or object";
        } else {
            Put(out, name, Scalar(v));
        }
    }
    return {};
}

template <class Out>
std::string ParseInto(const std::string &text, Out *out) {
    // No callback, no exceptions, comments allowed. Bad text comes back as a discarded value,
    // which the next line tests. The ordered type keeps the keys as the document has them, which
    // Settings relies on.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false, true);
    if (j.is_discarded()) return "not valid JSON";
    if (!j.is_object()) return "expected a JSON object of keys";
    return Flatten(j, "", 1, out);
}

template <class Out>
std::string LoadInto(const std::string &path, Out *out) {
    std::ifstream in(path);
    if (!in) return "cannot open profile " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string e = ParseInto(ss.str(), out);
    // Only errors in the content get the path put in front here; the one for opening already names
    // it.
    return e.empty() ? e : path + ": " + e;
}

} // namespace

std::string ParseProfileText(const std::string &text, std::map<std::string, std::string> *out) {
    return ParseInto(text, out);
}

std::string ParseProfileText(const std::string &text, Settings *out) {
    return ParseInto(text, out);
}

std::string LoadProfileFile(const std::string &path, std::map<std::string, std::string> *out) {
    return LoadInto(path, out);
}

std::string LoadProfileFile(const std::string &path, Settings *out) {
    return LoadInto(path, out);
}

std::string ApplySettings(Device &d, const std::map<std::string, std::string> &settings) {
    // A map hands its keys over in alphabetical order, so use the other function where one key
    // depends on an earlier one.
    return ApplySettingsInOrder(d, Settings(settings.begin(), settings.end()));
}

std::string ApplySettingsInOrder(Device &d, const Settings &settings) {
    std::string errors;
    auto isScreen = [](const std::string &k) {
        return k == "screen.width" || k == "screen.height";
    };
    // The screen size comes first: resizing clears the screen and its state.
    for (bool screen : {true, false})
        for (const auto &[k, v] : settings)
            if (isScreen(k) == screen)
                if (std::string e = d.registry.set(k, v); !e.empty()) errors += e + "\n";
    return errors;
}

std::string DefaultStateDir() {
    // A variable that is set but empty counts as not set. With neither of the two, the folder is
    // relative to the current one.
    if (const char *x = std::getenv("XDG_STATE_HOME"); x && *x)
        return (fs::path(x) / "dgsim").string();
    if (const char *h = std::getenv("HOME"); h && *h)
        return (fs::path(h) / ".local" / "state" / "dgsim").string();
    return ".dgsim-state";
}

std::string LoadState(Device &d, const std::string &dir) {
    // Set before anything is read, so the device knows its folder even when a load fails.
    d.stateDir = dir;
    std::string file = (fs::path(dir) / kStateFile).string();
    std::string text, err;
    // Three outcomes: a failure ends the load, a read file is applied, and otherwise the models'
    // own files are still loaded below.
    ReadResult r = ReadStateFile(file, &text, &err);
    if (r == ReadResult::Failed) return err;
    if (r == ReadResult::Read) {
        std::map<std::string, std::string> keys;
        if (std::string e = ParseProfileText(text, &keys); !e.empty()) return file + ": " + e;
        // Only kept keys belong here: a saved fault (fault.hang) would spoil every later run.
        for (const auto &[k, v] : keys)
            if (!d.registry.persistent(k))
                return file + ": key " + k + " is not kept in the state folder";
        if (std::string e = ApplySettings(d, keys); !e.empty()) return file + ": " + e;
    }
    // Runs after the keys, so the models load with the settings already in place. The first
    // failure ends it, and the models after that one are not loaded.
    for (const auto &p : d.persistence)
        if (std::string e = p.load(dir); !e.empty()) return e;
    return {};
}

std::vector<std::string> StateFiles(const Device &d) {
    std::vector<std::string> files{kStateFile};
    for (const auto &p : d.persistence)
        files.insert(files.end(), p.files.begin(), p.files.end());
    return files;
}

std::string SaveState(const Device &d, const std::string &dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "the device state was not saved: cannot create " + dir + ": " + ec.message();
    json j = json::object();
    for (const auto &[k, v] : d.registry.persisted())
        j[k] = v;
    // Every part is saved that can be, and the answer says which were not.
    std::string failed, saved;
    // Books one part's result: an error goes to failed, and only a part without one has its files
    // listed as saved.
    auto note = [&](const std::string &e, const std::vector<std::string> &files) {
        if (!e.empty()) failed += "\n  not saved: " + e;
        for (const std::string &f : files)
            if (e.empty()) saved += (saved.empty() ? "" : ", ") + f;
    };
    note(WriteStateFile((fs::path(dir) / kStateFile).string(), j.dump(2) + "\n"), {kStateFile});
    for (const auto &p : d.persistence)
        note(p.save(dir), p.files);
    // Silent when all went well. Otherwise the text names both sides, with "nothing" when no part
    // was saved.
    if (failed.empty()) return {};
    return "part of the device state was not saved:" + failed + "\n  saved in " + dir + ": " +
           (saved.empty() ? "nothing" : saved);
}

} // namespace sim
