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

void Put(std::map<std::string, std::string> *out, const std::string &k, const std::string &v) {
    (*out)[k] = v;
}

void Put(Settings *out, const std::string &k, const std::string &v) {
    out->emplace_back(k, v);
}

std::string Scalar(const nlohmann::ordered_json &v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    return v.dump();
}

template <class Out>
std::string Flatten(const nlohmann::ordered_json &obj, const std::string &prefix, Out *out) {
    for (const auto &[k, v] : obj.items()) {
        std::string name = prefix.empty() ? k : prefix + "." + k;
        if (v.is_object()) {
            if (std::string e = Flatten(v, name, out); !e.empty()) return e;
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
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false, true);
    if (j.is_discarded()) return "not valid JSON";
    if (!j.is_object()) return "expected a JSON object of keys";
    return Flatten(j, "", out);
}

template <class Out>
std::string LoadInto(const std::string &path, Out *out) {
    std::ifstream in(path);
    if (!in) return "cannot open profile " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string e = ParseInto(ss.str(), out);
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
