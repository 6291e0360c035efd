// The ledger's states, the choice of backend and what every backend shares.
#include "ledger.h"

#include <signal.h>

#include <cerrno>

namespace dglink {

namespace {

// Ties the states to their lowercase names, picks the backend for a place and settles codes whose
// station process has ended. One table serves the name lookup in both directions, and SettleLost
// uses only the Ledger interface, so it does not depend on the backend.
constexpr std::pair<CodeState, const char *> kNames[] = {{CodeState::Free, "free"},
                                                         {CodeState::Sent, "sent"},
                                                         {CodeState::Ok, "ok"},
                                                         {CodeState::Ng, "ng"},
                                                         {CodeState::Unknown, "unknown"}};

} // namespace

const char *StateName(CodeState s) {
    for (const auto &[state, name] : kNames)
        if (state == s) return name;
    return "?";
}

std::optional<CodeState> StateFromName(const std::string &name) {
    for (const auto &[state, n] : kNames)
        if (name == n) return state;
    return std::nullopt;
}

bool IsPostgresUri(const std::string &where) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Ledger> OpenLedger(const std::string &where, std::string *why) {
    if (where.empty()) {
        *why = "--ledger: give an SQLite file or a postgresql:// URI";
        return nullptr;
    }
    return IsPostgresUri(where) ? OpenPostgresLedger(where, why) : OpenSqliteLedger(where, why);
}

bool ProcessAlive(int64_t pid) {
    // kill treats zero and negative numbers as process groups, so they are ruled out; signal 0
    // only probes, and EPERM means the process exists under another user.
    if (pid <= 0) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool SettleLost(Ledger &ledger, const std::string &station, size_t *n, std::string *why) {
    *n = 0;
    std::vector<LedgerRow> all;
    if (!ledger.rows(&all, why)) return false;
    for (const LedgerRow &r : all) {
        if (r.state != CodeState::Sent || r.station != station || ProcessAlive(r.pid)) continue;
        // The giver carries the ended process's pid, not this one's, because the PostgreSQL finish
        // matches it against the row.
        Giver g{r.station, r.device, r.pid};
        if (!ledger.finish(g, r.code, CodeState::Unknown,
                           "its station ended before the device answered", why))
            return false;
        ++*n;
    }
    return true;
}

} // namespace dglink
