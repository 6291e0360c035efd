// The ledger: every serial code of a line and its state, kept in a database that one or many
// stations (dglink processes, on one PC or many) share. A code goes free -> sent -> ok | ng,
// or unknown when its device's answer never came; a claim is one transaction, so two
// stations never win the same code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dglink {

enum class CodeState { Free, Sent, Ok, Ng, Unknown };
[[nodiscard]] const char *StateName(CodeState s);
[[nodiscard]] std::optional<CodeState> StateFromName(const std::string &name);

constexpr int kLedgerSchema = 1; // stored in the ledger; another one is refused

struct LedgerRow {
    std::string code;
    CodeState state = CodeState::Free;
    std::string station, device;
    int64_t pid = 0;    // the station's process that sent it
    std::string sentAt; // UTC, ISO 8601; empty while free
    std::string doneAt; // when its answer (or its loss) was recorded
    std::string detail;
};

// Who gives a code: recorded with it.
struct Giver {
    std::string station, device;
    int64_t pid = 0;
};

class Ledger {
  public:
    virtual ~Ledger() = default;
    // Adds the codes not yet in the ledger as free, after those there, in the list's order;
    // a code already there keeps its state. *added counts the new ones.
    virtual bool importCodes(const std::vector<std::string> &codes, size_t *added,
                             std::string *why) = 0;
    // In one transaction: takes the first free code (then, with reuseNg, the first NG one)
    // and records it sent by giver. Empty *code when none is left.
    virtual bool claim(const Giver &giver, bool reuseNg, std::string *code, std::string *why) = 0;
    // Takes this one code (free, or ng with reuseNg) for giver; false with *why otherwise.
    virtual bool claimCode(const Giver &giver, const std::string &code, bool reuseNg,
                           std::string *why) = 0;
    // Records the answer of a code giver sent: ok, ng or unknown.
    virtual bool finish(const Giver &giver, const std::string &code, CodeState state,
                        const std::string &detail, std::string *why) = 0;
    // A code in sent or unknown back to free, once the operator checked its device.
    virtual bool release(const std::string &code, std::string *why) = 0;
    virtual bool rows(std::vector<LedgerRow> *out, std::string *why) = 0;
    // Codes per state.
    virtual bool counts(std::map<CodeState, size_t> *out, std::string *why) = 0;
};

// A postgresql:// (or postgres://) URI opens that database, anything else is the path of an
// SQLite file (created when missing). Null with *why naming the place and what to do.
[[nodiscard]] std::unique_ptr<Ledger> OpenLedger(const std::string &where, std::string *why);
[[nodiscard]] bool IsPostgresUri(const std::string &where);

// The backends (ledger_sqlite.cpp, ledger_postgres.cpp).
[[nodiscard]] std::unique_ptr<Ledger> OpenSqliteLedger(const std::string &path, std::string *why);
[[nodiscard]] std::unique_ptr<Ledger> OpenPostgresLedger(const std::string &uri, std::string *why);

// Codes of station left sent by processes of this host that are gone become unknown; *n
// counts them. A station's name stands for one PC, so its processes are this host's.
bool SettleLost(Ledger &ledger, const std::string &station, size_t *n, std::string *why);

// Whether the process pid of this host still runs.
[[nodiscard]] bool ProcessAlive(int64_t pid);

} // namespace dglink
