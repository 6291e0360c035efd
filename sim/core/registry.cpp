// Named device state registry and value parsing.
#include "core/registry.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace sim {

// A second add under the same name replaces getter, setter and options together. Exact keys live
// apart from the prefix families, and the lookups below try them first.
void Registry::add(const std::string &name, Getter get, Setter set, Options opt) {
    keys_[name] = Entry{std::move(get), std::move(set), std::move(opt)};
}

void Registry::addReadOnly(const std::string &name, Getter get, std::string help) {
    Setter refuse = [name](const std::string &) { return "key " + name + " is read-only"; };
    // The first field, persist, is false, so persisted() leaves a reading out and no later start
    // tries to restore it through the refusing setter.
    add(name, std::move(get), refuse, Options{false, std::move(help), true});
}

void Registry::addPrefix(const std::string &prefix, PrefixGetter get, PrefixSetter set,
                         Options opt) {
    // The lister starts empty, and persisted() skips a family until setPrefixLister gives it one.
    // Adding the same prefix again drops the lister it had.
    prefixes_[prefix] = Prefix{std::move(get), std::move(set), std::move(opt), nullptr};
}

void Registry::setPrefixLister(const std::string &prefix,
                               std::function<std::vector<std::string>()> list) {
    // at() throws std::out_of_range for an unregistered prefix, so addPrefix has to come first.
    prefixes_.at(prefix).list = std::move(list);
}

const Registry::Prefix *Registry::findPrefix(const std::string &name, std::string *suffix) const {
    // Prefixes are tried in map order, so of two nested ones the shorter wins: with "a." and
    // "a.b." registered, "a.b.c" goes to "a." with the suffix "b.c".
    for (const auto &[prefix, entry] : prefixes_) {
        // The name must be longer than the prefix, so a handler is not given an empty suffix from
        // here.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            *suffix = name.substr(prefix.size());
            return &entry;
        }
    }
    return nullptr;
}

std::string Registry::set(const std::string &name, const std::string &value) {
    if (auto it = keys_.find(name); it != keys_.end()) {
        std::string err = it->second.set(value);
        // An empty string is success and passes unchanged; the key's name is put only before a
        // real error.
        return err.empty() ? err : name + ": " + err;
    }
    std::string suffix;
    if (const Prefix *p = findPrefix(name, &suffix)) {
        std::string err = p->set(suffix, value);
        return err.empty() ? err : name + ": " + err;
    }
    return "unknown device state key '" + name + "' (see docs/device-state.md)";
}

std::string Registry::check(const std::string &name, const std::string &value) const {
    // The name is tested first, so the checker is called only for names this registry can serve.
    if (!known(name)) return "unknown device state key '" + name + "' (see docs/device-state.md)";
    return checker_ ? checker_(name, value) : std::string();
}

std::optional<std::string> Registry::get(const std::string &name) const {
    if (auto it = keys_.find(name); it != keys_.end()) return it->second.get();
    std::string suffix;
    // A family's getter may itself give nullopt, so an empty result does not prove the name
    // unknown; known() tells the two apart.
    if (const Prefix *p = findPrefix(name, &suffix)) return p->get(suffix);
    return std::nullopt;
}

bool Registry::known(const std::string &name) const {
    std::string suffix;
    return keys_.count(name) != 0 || findPrefix(name, &suffix) != nullptr;
}

bool Registry::persistent(const std::string &name) const {
    // An exact key's own options decide, even when its name also falls under a persistent family.
    if (auto it = keys_.find(name); it != keys_.end()) return it->second.opt.persist;
    std::string suffix;
    const Prefix *p = findPrefix(name, &suffix);
    return p && p->opt.persist;
}

bool Registry::readOnly(const std::string &name) const {
    auto it = keys_.find(name);
    // Only exact keys are looked up: a name served by a family gives false here, as an unknown
    // name does.
    return it != keys_.end() && it->second.opt.readOnly;
}

bool Registry::takesPath(const std::string &name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second.opt.path;
}

std::map<std::string, std::string> Registry::persisted() const {
    std::map<std::string, std::string> out;
    for (const auto &[name, entry] : keys_)
        if (entry.opt.persist) out[name] = entry.get();
    for (const auto &[prefix, entry] : prefixes_) {
        if (!entry.opt.persist || !entry.list) continue;
        // A listed suffix whose getter gives nothing is left out. Full names are joined again
        // here, "sysvar." and "6" to "sysvar.6", so that set() can take them back.
        for (const std::string &suffix : entry.list())
            if (auto v = entry.get(suffix)) out[prefix + suffix] = *v;
    }
    return out;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto &[name, entry] : keys_)
        out.push_back(name);
    for (const auto &[prefix, entry] : prefixes_)
        out.push_back(prefix + "*");
    return out;
}

void AddFlagKey(Registry &r, const std::string &name, bool *field, const std::string &meaning,
                KeyOptions opt) {
    opt.help = meaning;
    // Both handlers keep the bare pointer, so the field must live as long as the registry can call
    // them.
    r.add(
        name, [field] { return std::string(*field ? "1" : "0"); },
        [field, meaning](const std::string &v) -> std::string {
            bool on;
            // The field is written only after the text has parsed; a refused value leaves the flag
            // as it was.
            if (!ParseBool(v, &on)) return "expected 1 (" + meaning + ") or 0, got '" + v + "'";
            *field = on;
            return {};
        },
        opt);
}

namespace {
// Guards both the counts and the observer below.
std::mutex g_firedMu;
std::map<std::string, uint64_t> &Fired() {
    static std::map<std::string, uint64_t> fired;
    return fired;
}
std::function<void(const char *)> &Observer() {
    static std::function<void(const char *)> observer;
    return observer;
}
} // namespace

void NoteFaultFired(const char *key) {
    std::lock_guard lock(g_firedMu);
    ++Fired()[key];
    // The observer runs with the lock held, so it must not call any of the three fault functions
    // here: the mutex is not recursive.
    if (Observer()) Observer()(key);
}

void SetFaultObserver(std::function<void(const char *key)> observer) {
    // Waits for a running observer call to end, so once this returns the old observer is no longer
    // in use.
    std::lock_guard lock(g_firedMu);
    Observer() = std::move(observer);
}

uint64_t FaultsFired(const std::string &key) {
    std::lock_guard lock(g_firedMu);
    // find() instead of [], so that asking about a fault adds no entry for it.
    auto it = Fired().find(key);
    return it == Fired().end() ? 0 : it->second;
}

bool ParseInt(const std::string &text, long long *out) {
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char *end = nullptr;
    // Decimal unless written as 0x...: a leading zero is not octal here.
    size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Setting bit 0x20 turns 'X' into 'x'. "-0x1F" has sign 1 and is read in base 16 as -31, while
    // "010" is read in base 10 as 10.
    bool hex = text.size() > sign + 1 && text[sign] == '0' && (text[sign + 1] | 0x20) == 'x';
    long long v = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    // Text left after the number fails here, such as "12k" or a bare "0x", and so does a value out
    // of range; out then keeps its old value.
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

bool ParseBool(const std::string &text, bool *out) {
    if (text == "1" || text == "true" || text == "on" || text == "yes") {
        *out = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "off" || text == "no") {
        *out = false;
        return true;
    }
    return false;
}

bool ParseDouble(const std::string &text, double *out) {
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    // strtod also takes exponents, "inf" and "nan", so a caller that needs a finite number has to
    // test for it.
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

} // namespace sim
