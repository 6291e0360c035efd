// Profiles and persisted state.
#include "host/profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "device.h"

namespace sim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Scalar(const json &v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    return v.dump();
}

std::string Flatten(const json &obj, const std::string &prefix,
                    std::map<std::string, std::string> *out) {
    for (const auto &[k, v] : obj.items()) {
        std::string name = prefix.empty() ? k : prefix + "." + k;
        if (v.is_object()) {
            if (std::string e = Flatten(v, name, out); !e.empty()) return e;
        } else if (v.is_array() || v.is_null()) {
            return "key " + name + ": expected a text, number or object";
        } else {
            (*out)[name] = Scalar(v);
        }
    }
    return {};
}

} // namespace

std::string ParseProfileText(const std::string &text, std::map<std::string, std::string> *out) {
    json j = json::parse(text, nullptr, false, true);
    if (j.is_discarded()) return "not valid JSON";
    if (!j.is_object()) return "expected a JSON object of keys";
    return Flatten(j, "", out);
}

std::string LoadProfileFile(const std::string &path, std::map<std::string, std::string> *out) {
    std::ifstream in(path);
    if (!in) return "cannot open profile " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string e = ParseProfileText(ss.str(), out);
    return e.empty() ? e : path + ": " + e;
}

std::string ApplySettings(Device &d, const std::map<std::string, std::string> &settings) {
    std::string errors;
    // The screen size comes first: resizing clears the screen and its state.
    for (const char *first : {"screen.width", "screen.height"})
        if (auto it = settings.find(first); it != settings.end())
            if (std::string e = d.registry.set(it->first, it->second); !e.empty())
                errors += e + "\n";
    for (const auto &[k, v] : settings) {
        if (k == "screen.width" || k == "screen.height") continue;
        if (std::string e = d.registry.set(k, v); !e.empty()) errors += e + "\n";
    }
    return errors;
}

std::string DefaultStateDir() {
    if (const char *x = std::getenv("XDG_STATE_HOME"); x && *x)
        return (fs::path(x) / "dgsim").string();
    if (const char *h = std::getenv("HOME"); h && *h)
        return (fs::path(h) / ".local" / "state" / "dgsim").string();
    return ".dgsim-state";
}

std::string LoadState(Device &d, const std::string &dir) {
    d.stateDir = dir;
    fs::path file = fs::path(dir) / "state.json";
    std::error_code ec;
    if (fs::exists(file, ec)) {
        std::map<std::string, std::string> keys;
        if (std::string e = LoadProfileFile(file.string(), &keys); !e.empty()) return e;
        if (std::string e = ApplySettings(d, keys); !e.empty()) return file.string() + ": " + e;
    }
    for (const auto &p : d.persistence)
        if (std::string e = p.load(dir); !e.empty()) return e;
    return {};
}

std::string SaveState(const Device &d, const std::string &dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "cannot create state folder " + dir + ": " + ec.message();
    json j = json::object();
    for (const auto &[k, v] : d.registry.persisted())
        j[k] = v;
    fs::path file = fs::path(dir) / "state.json";
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp);
        out << j.dump(2) << "\n";
        if (!out) return "cannot write " + tmp.string();
    }
    fs::rename(tmp, file, ec);
    if (ec) return "cannot replace " + file.string() + ": " + ec.message();
    for (const auto &p : d.persistence)
        if (std::string e = p.save(dir); !e.empty()) return e;
    return {};
}

} // namespace sim
