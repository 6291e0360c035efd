// The ledger in a PostgreSQL database that every station of a line shares. A claim is one
// UPDATE whose row is chosen FOR UPDATE SKIP LOCKED: two stations claiming at once each
// take another code, and neither waits on the other. Commits are durable when they return
// (the server's synchronous commit).
#include <libpq-fe.h>

#include <cstdlib>
#include <regex>

#include "batch_log.h"
#include "ledger.h"

namespace dglink {

namespace {

// Serialises the first set-up of a database between stations that start together.
constexpr const char *kSetUpLock = "SELECT pg_advisory_xact_lock(7423100231)";

// Each statement tolerates what already exists, so setUp can run this at every start. seq keeps
// the import order in which claim takes codes, the index serves that search, and the CHECK list
// has to match the names from StateName.
const char *kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS codes(
    seq BIGSERIAL PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    state TEXT NOT NULL DEFAULT 'free'
        CHECK (state IN ('free', 'sent', 'ok', 'ng', 'unknown')),
    station TEXT NOT NULL DEFAULT '',
    device TEXT NOT NULL DEFAULT '',
    pid BIGINT NOT NULL DEFAULT 0,
    sent_at TEXT NOT NULL DEFAULT '',
    done_at TEXT NOT NULL DEFAULT '',
    detail TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS codes_by_state ON codes(state, seq);
)";

// A result, cleared when it goes out of scope.
class Result {
  public:
    // Takes over r. Copying is barred because two owners would both clear it; run can still return
    // a Result, since it is built straight in the caller's place.
    explicit Result(PGresult *r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    [[nodiscard]] bool ok() const {
        ExecStatusType s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    [[nodiscard]] int rows() const { return PQntuples(r_); }
    [[nodiscard]] std::string at(int row, int col) const { return PQgetvalue(r_, row, col); }
    [[nodiscard]] int changed() const { return std::atoi(PQcmdTuples(r_)); }

  private:
    PGresult *r_;
};

// The URI as it may be shown: a password in it is hidden.
std::string Shown(const std::string &uri) {
    // A URI part such as line:abc@db is shown as line:***@db; the second pattern covers a password
    // given as a URI parameter.
    static const std::regex kPassword(R"(^(postgres(ql)?://[^:/@]*):[^@]*@)");
    static const std::regex kPasswordParameter(R"(([?&]password=)[^&]*)");
    return std::regex_replace(std::regex_replace(uri, kPassword, "$1:***@"), kPasswordParameter,
                              "$1***");
}

// Owns the connection and closes it in the destructor. The class has no mutex, and libpq allows
// one thread at a time on a connection, so callers must take turns.
class PostgresLedger final : public Ledger {
  public:
    PostgresLedger(PGconn *c, std::string uri) : c_(c), uri_(std::move(uri)) {}
    ~PostgresLedger() override { PQfinish(c_); }
    PostgresLedger(const PostgresLedger &) = delete;
    PostgresLedger &operator=(const PostgresLedger &) = delete;

    bool setUp(std::string *why);

    // One transaction adds all the codes or none, so *added counts only when the result is true. A
    // code already there changes 0 rows and adds nothing to it.
    bool importCodes(const std::vector<std::string> &codes, size_t *added,
                     std::string *why) override {
        *added = 0;
        if (!exec("BEGIN", why)) return false;
        for (const std::string &c : codes) {
            Result r =
                run("INSERT INTO codes(code) VALUES ($1) ON CONFLICT (code) DO NOTHING", {c});
            // The failed statement has already aborted the transaction; a COMMIT after it would
            // report success while the server rolls back, so the loop must stop here.
            if (!r.ok()) return rollback(why);
            *added += static_cast<size_t>(r.changed());
        }
        return exec("COMMIT", why) || rollback(why);
    }

    bool claim(const Giver &g, bool reuseNg, std::string *code, std::string *why) override {
        code->clear();
        // The loop value serves as the switch and as parameter $5: free codes first, then NG ones
        // if allowed. Each UPDATE is its own transaction, committed before the code is returned.
        // When neither pass yields a row, *code stays empty and the result is true.
        for (const char *from : {"free", "ng"}) {
            if (std::string(from) == "ng" && !reuseNg) break;
            Result r = run("UPDATE codes SET state = 'sent', station = $1, device = $2, "
                           "pid = $3::bigint, sent_at = $4, done_at = '', detail = '' WHERE seq = "
                           "(SELECT seq FROM codes WHERE state = $5 ORDER BY seq LIMIT 1 "
                           "FOR UPDATE SKIP LOCKED) RETURNING code",
                           {g.station, g.device, std::to_string(g.pid), NowUtc(), from});
            if (!r.ok()) return fail(why);
            if (r.rows() == 1) {
                *code = r.at(0, 0);
                return true;
            }
        }
        return true;
    }

    bool claimCode(const Giver &g, const std::string &code, bool reuseNg,
                   std::string *why) override {
        // The state is tested inside the UPDATE, so testing and taking are one step; of two
        // stations asking for the same free code, the second finds it sent and changes 0 rows.
        Result r = run("UPDATE codes SET state = 'sent', station = $1, device = $2, "
                       "pid = $3::bigint, sent_at = $4, done_at = '', detail = '' WHERE code = $5 "
                       "AND (state = 'free' OR ($6::boolean AND state = 'ng'))",
                       {g.station, g.device, std::to_string(g.pid), NowUtc(), code,
                        reuseNg ? "true" : "false"});
        if (!r.ok()) return fail(why);
        if (r.changed() == 1) return true;
        *why = "the ledger does not hold " + code + " as free" + (reuseNg ? " or NG" : "");
        return false;
    }

    bool finish(const Giver &g, const std::string &code, CodeState state, const std::string &detail,
                std::string *why) override {
        // Matching state, station and pid keeps a late answer off a newer give: if process 410
        // sent the code, it was released and process 522 claimed it, the answer from 410 changes 0
        // rows and is reported.
        Result r =
            run("UPDATE codes SET state = $1, done_at = $2, detail = $3 WHERE code = $4 "
                "AND state = 'sent' AND station = $5 AND pid = $6::bigint",
                {StateName(state), NowUtc(), detail, code, g.station, std::to_string(g.pid)});
        if (!r.ok()) return fail(why);
        if (r.changed() == 1) return true;
        *why = "the ledger no longer holds " + code + " as sent by this station";
        return false;
    }

    bool release(const std::string &code, std::string *why) override {
        // Station, device, pid and sent_at stay, so the row still shows its last give; done_at
        // becomes the time of the release.
        Result r = run("UPDATE codes SET state = 'free', done_at = $1, detail = "
                       "'released by the operator' WHERE code = $2 AND state IN "
                       "('sent', 'unknown')",
                       {NowUtc(), code});
        if (!r.ok()) return fail(why);
        if (r.changed() == 1) return true;
        *why = code + " is not in the ledger as sent or unknown";
        return false;
    }

    bool rows(std::vector<LedgerRow> *out, std::string *why) override {
        out->clear();
        Result r = run("SELECT code, state, station, device, pid, sent_at, done_at, detail "
                       "FROM codes ORDER BY seq",
                       {});
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i) {
            LedgerRow row;
            row.code = r.at(i, 0);
            // A state name that is not in the table reads as unknown, which claim does not pick.
            row.state = StateFromName(r.at(i, 1)).value_or(CodeState::Unknown);
            row.station = r.at(i, 2);
            row.device = r.at(i, 3);
            row.pid = std::atoll(r.at(i, 4).c_str());
            row.sentAt = r.at(i, 5);
            row.doneAt = r.at(i, 6);
            row.detail = r.at(i, 7);
            out->push_back(std::move(row));
        }
        return true;
    }

    bool counts(std::map<CodeState, size_t> *out, std::string *why) override {
        out->clear();
        Result r = run("SELECT state, count(*) FROM codes GROUP BY state", {});
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i)
            (*out)[StateFromName(r.at(i, 0)).value_or(CodeState::Unknown)] +=
                static_cast<size_t>(std::atoll(r.at(i, 1).c_str()));
        return true;
    }

  private:
    // values points into params, so params has to outlive the call. Types are left to the server,
    // hence the casts to bigint and boolean in the SQL. PQexecParams takes a single statement, so
    // kSchema goes through exec instead.
    Result run(const char *sql, const std::vector<std::string> &params) {
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        return Result(PQexecParams(c_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0));
    }
    // Reads the error of the latest command on the connection, so it has to run before another one
    // is sent. The result is false so that callers can return it directly.
    bool fail(std::string *why) {
        *why = "the ledger " + Shown(uri_) + ": " + PQerrorMessage(c_);
        while (!why->empty() && why->back() == '\n')
            why->pop_back();
        return false;
    }
    // One or more statements without parameters.
    bool exec(const char *sql, std::string *why) {
        return Result(PQexec(c_, sql)).ok() || fail(why);
    }
    bool rollback(std::string *why) {
        // The message is taken first, because the ROLLBACK would replace it.
        fail(why);
        Result r = run("ROLLBACK", {});
        return false;
    }

    PGconn *c_;
    std::string uri_;
};

// The advisory lock is tied to the transaction, so it follows BEGIN and ends by itself with COMMIT
// or ROLLBACK. The SET quiets the notices that IF NOT EXISTS gives for tables already there.
bool PostgresLedger::setUp(std::string *why) {
    if (!exec("SET client_min_messages = warning", why) || !exec("BEGIN", why)) return false;
    if (!exec(kSetUpLock, why) || !exec(kSchema, why)) return rollback(why);
    Result v = run("SELECT value FROM meta WHERE key = 'schema_version'", {});
    if (!v.ok()) return rollback(why);
    int schema = kLedgerSchema;
    // No version row means a new ledger, so this version is recorded in the same transaction as
    // the tables.
    if (v.rows() == 0) {
        Result ins =
            run("INSERT INTO meta VALUES ('schema_version', $1)", {std::to_string(kLedgerSchema)});
        if (!ins.ok()) return rollback(why);
    } else {
        schema = std::atoi(v.at(0, 0).c_str());
    }
    // The message is written here and not through rollback, which would put the connection's error
    // text in its place. The ROLLBACK undoes whatever kSchema just created in a ledger of another
    // version.
    if (schema != kLedgerSchema) {
        *why = "the ledger " + Shown(uri_) + " has schema version " + std::to_string(schema) +
               "; this dglink knows version " + std::to_string(kLedgerSchema) +
               ": use the dglink that made it, or a new database";
        Result r = run("ROLLBACK", {});
        return false;
    }
    return exec("COMMIT", why) || rollback(why);
}

} // namespace

std::unique_ptr<Ledger> OpenPostgresLedger(const std::string &uri, std::string *why) {
    PGconn *c = PQconnectdb(uri.c_str());
    if (!c || PQstatus(c) != CONNECTION_OK) {
        // The text is copied before PQfinish frees it; a connection that failed still has to be
        // finished.
        std::string msg = c ? PQerrorMessage(c) : "out of memory";
        while (!msg.empty() && msg.back() == '\n')
            msg.pop_back();
        *why = "cannot reach the ledger's PostgreSQL server " + Shown(uri) + ": " + msg +
               " (check that the server runs and the URI's host, port, database and user; "
               "keep a password in ~/.pgpass, not in the URI)";
        PQfinish(c);
        return nullptr;
    }
    auto ledger = std::make_unique<PostgresLedger>(c, uri);
    // ledger already owns c, so a failed set-up closes the connection when ledger is destroyed.
    if (!ledger->setUp(why)) return nullptr;
    return ledger;
}

} // namespace dglink
