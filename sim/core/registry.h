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
    bool path =
        false; // the value is a file or folder: a script's relative one starts in its folder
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
    // As set, but only says whether the value would be taken: nothing changes here. The
    // device answers by setting it on a scratch device (see setChecker); without a checker
    // only the name is checked.
    [[nodiscard]] std::string check(const std::string &name, const std::string &value) const;
    using Checker = std::function<std::string(const std::string &name, const std::string &value)>;
    void setChecker(Checker checker) { checker_ = std::move(checker); }
    [[nodiscard]] std::optional<std::string> get(const std::string &name) const;
    [[nodiscard]] bool known(const std::string &name) const;
    // The key is kept in the state folder (a key of a kept prefix family counts).
    [[nodiscard]] bool persistent(const std::string &name) const;
    [[nodiscard]] bool readOnly(const std::string &name) const;
    [[nodiscard]] bool takesPath(const std::string &name) const;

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
    Checker checker_;

    const Prefix *findPrefix(const std::string &name, std::string *suffix) const;
};

// A key for an on/off field (most faults): "1" or "0"; `meaning` says what 1 does.
void AddFlagKey(Registry &r, const std::string &name, bool *field, const std::string &meaning,
                KeyOptions opt = {});

// Faults that took effect (an allocation failed, an open was refused, a pen event was
// dropped...), counted for the whole process: the fault sweep asks whether the fault it set
// was met at all.
void NoteFaultFired(const char *key);
uint64_t FaultsFired(const std::string &key);
// Told of each fault as it takes effect, on the thread that met it (the fault sweep looks
// at who met it); empty for none.
void SetFaultObserver(std::function<void(const char *key)> observer);

// Value parsing shared by the models. They return false on malformed text.
bool ParseInt(const std::string &text, long long *out); // decimal or 0x hex, optional sign
bool ParseBool(const std::string &text, bool *out);     // 1/0, true/false, on/off, yes/no
bool ParseDouble(const std::string &text, double *out);

} // namespace sim
