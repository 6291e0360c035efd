// Named device state: every piece of simulated state and every fault is a key that can be
// set at start (profile, --set), changed during a run (script `set`) and read back
// (`expect-state`). Models register their keys; values travel as text.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct KeyOptions {
    bool persist = false; // saved in the state folder and restored at the next start
    std::string help;
    bool readOnly = false; // a reading of the device: scripts may expect it, not set it
};

class Registry {
  public:
    using Getter = std::function<std::string()>;
    // Returns an empty string on success, else what was wrong with the value.
    using Setter = std::function<std::string(const std::string &value)>;
    using PrefixGetter = std::function<std::optional<std::string>(const std::string &suffix)>;
    using PrefixSetter =
        std::function<std::string(const std::string &suffix, const std::string &value)>;

    using Options = KeyOptions;

    void add(const std::string &name, Getter get, Setter set, Options opt = {});
    void addReadOnly(const std::string &name, Getter get, std::string help = {});
    // A family of keys such as "sysvar.6": the handler gets the part after the prefix.
    void addPrefix(const std::string &prefix, PrefixGetter get, PrefixSetter set, Options opt = {});

    // Empty on success, else an error message naming the key.
    [[nodiscard]] std::string set(const std::string &name, const std::string &value);
    [[nodiscard]] std::optional<std::string> get(const std::string &name) const;
    [[nodiscard]] bool known(const std::string &name) const;
    [[nodiscard]] bool readOnly(const std::string &name) const;

    // Persisted keys and their current values (prefix families list what they hold).
    [[nodiscard]] std::map<std::string, std::string> persisted() const;
    [[nodiscard]] std::vector<std::string> names() const;

    // Prefix families may list their current members for persistence.
    void setPrefixLister(const std::string &prefix, std::function<std::vector<std::string>()> list);

  private:
    struct Entry {
        Getter get;
        Setter set;
        Options opt;
    };
    struct Prefix {
        PrefixGetter get;
        PrefixSetter set;
        Options opt;
        std::function<std::vector<std::string>()> list;
    };
    std::map<std::string, Entry> keys_;
    std::map<std::string, Prefix> prefixes_;

    const Prefix *findPrefix(const std::string &name, std::string *suffix) const;
};

// A key for an on/off field (most faults): "1" or "0"; `meaning` says what 1 does.
void AddFlagKey(Registry &r, const std::string &name, bool *field, const std::string &meaning,
                KeyOptions opt = {});

// Value parsing shared by the models. They return false on malformed text.
bool ParseInt(const std::string &text, long long *out); // decimal or 0x hex, optional sign
bool ParseBool(const std::string &text, bool *out);     // 1/0, true/false, on/off, yes/no
bool ParseDouble(const std::string &text, double *out);

} // namespace sim
