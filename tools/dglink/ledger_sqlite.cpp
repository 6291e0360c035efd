// The ledger in an SQLite file: the default for the stations of one PC. Each claim is one
// UPDATE under SQLite's write lock; WAL with full sync makes every commit durable before
// it returns.
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "dglink/batch_log.h"
#include "ledger.h"

namespace dglink {

namespace {

// In milliseconds. It sets SQLite's busy timeout, the span in which OpenSqliteLedger may begin
// another try, and the seconds that fail() names: 10000 / 1000 gives "10 s".
constexpr int kBusyMs = 10000; // how long a station waits for another's write

// setUp runs this script in one transaction with the insert of schema_version, so another station
// sees both tables and the version or nothing. UNIQUE on code is what importCodes' ON CONFLICT
// clause relies on, and the (state, seq) index lets claim find the lowest seq of a state without a
// full scan.
const char *kSchema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE codes(
    seq INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    state TEXT NOT NULL DEFAULT 'free'
        CHECK (state IN ('free', 'sent', 'ok', 'ng', 'unknown')),
    station TEXT NOT NULL DEFAULT '',
    device TEXT NOT NULL DEFAULT '',
    pid INTEGER NOT NULL DEFAULT 0,
    sent_at TEXT NOT NULL DEFAULT '',
    done_at TEXT NOT NULL DEFAULT '',
    detail TEXT NOT NULL DEFAULT '');
CREATE INDEX codes_by_state ON codes(state, seq);
)";

// One prepared statement, finalized when it goes out of scope.
class Statement {
  public:
    // A failed prepare leaves st_ null and its error in the connection, so callers test ok()
    // before they bind or step and let fail() fetch the text.
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    // Finalizing a null statement is a harmless no-op, so a failed prepare needs no case of its
    // own.
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    [[nodiscard]] bool ok() const { return st_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The copy is needed because
    // callers pass temporaries such as NowUtc(), which are gone before step() runs. Parameters
    // count from 1, whereas column() and number() count from 0.
    Statement &text(int i, const std::string &v) {
        sqlite3_bind_text(st_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &integer(int i, int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    int step() { return sqlite3_step(st_); }
    // A statement that has run must be reset before it takes new values; importCodes does this
    // once per code to reuse one prepared INSERT.
    void reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    // Copies the text out, since SQLite's pointer is good only until the next step, reset or
    // finalize. An SQL NULL becomes an empty string.
    [[nodiscard]] std::string column(int i) const {
        const unsigned char *t = sqlite3_column_text(st_, i);
        return t ? reinterpret_cast<const char *>(t) : "";
    }
    [[nodiscard]] int64_t number(int i) const { return sqlite3_column_int64(st_, i); }

  private:
    sqlite3_stmt *st_ = nullptr;
};

// One connection and the ledger operations on it. Outside setUp and importCodes no method opens a
// transaction, so each UPDATE commits by itself. The connection is opened with
// SQLITE_OPEN_NOMUTEX, so two threads must not use one object at the same time; dglink's main
// opens one per port for that reason.
class SqliteLedger final : public Ledger {
  public:
    SqliteLedger(sqlite3 *db, std::string path) : db_(db), path_(std::move(path)) {}
    // Owns the connection. Each Statement lives inside a single method call, so none is still open
    // when the connection closes.
    ~SqliteLedger() override { sqlite3_close(db_); }
    SqliteLedger(const SqliteLedger &) = delete;
    SqliteLedger &operator=(const SqliteLedger &) = delete;

    bool setUp(std::string *why);
    // The last failure was another connection's lock.
    bool busy() const {
        // Reads the connection's latest error code, so it tells something only straight after a
        // failed call, before another SQLite call replaces the code.
        int rc = sqlite3_errcode(db_);
        return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    }

    bool importCodes(const std::vector<std::string> &codes, size_t *added,
                     std::string *why) override {
        *added = 0;
        // IMMEDIATE takes the write lock at the start, so a wait for another station happens here
        // and not midway through the list. The whole list goes in or none of it does.
        if (!exec("BEGIN IMMEDIATE", why)) return false;
        // A code the ledger holds already is skipped and keeps its state, which is what lets the
        // same list be imported again on a restart. New codes take rising seq values in list
        // order, and claim gives them out in that order.
        Statement ins(db_, "INSERT INTO codes(code) VALUES (?1) ON CONFLICT(code) DO NOTHING");
        if (!ins.ok()) return rollback(why);
        for (const std::string &c : codes) {
            // sqlite3_changes is 1 for a new code and 0 for a skipped one: a list of A, B, B on a
            // ledger that holds A adds 1. The count is worth reading only when the method returns
            // true, since a rollback does not set it back.
            if (ins.text(1, c).step() != SQLITE_DONE) return rollback(why);
            *added += static_cast<size_t>(sqlite3_changes(db_));
            ins.reset();
        }
        // A COMMIT that fails can leave the transaction open, so it is rolled back for the
        // connection to be usable again.
        return exec("COMMIT", why) || rollback(why);
    }

    // True with an empty code means that nothing is left to give; false means that the ledger
    // failed. Callers have to tell the two apart.
    bool claim(const Giver &g, bool reuseNg, std::string *code, std::string *why) override {
        code->clear();
        // Free codes go first, and NG codes only once no free one is left. With seq 1 ok, 2 ng and
        // 3 free, and reuseNg set, the first claim gives 3 and the next gives 2.
        for (const char *from : {"free", "ng"}) {
            if (std::string(from) == "ng" && !reuseNg) break;
            // Finding the row and marking it are one statement, so two stations can't pick the
            // same seq. A separate SELECT before the UPDATE would open that gap.
            Statement st(db_, "UPDATE codes SET state = 'sent', station = ?1, device = ?2, "
                              "pid = ?3, sent_at = ?4, done_at = '', detail = '' WHERE seq = "
                              "(SELECT seq FROM codes WHERE state = ?5 ORDER BY seq LIMIT 1) "
                              "RETURNING code");
            if (!st.ok()) return fail(why);
            st.text(1, g.station).text(2, g.device).integer(3, g.pid).text(4, NowUtc());
            st.text(5, from);
            int rc = st.step();
            if (rc == SQLITE_ROW) {
                *code = st.column(0);
                // RETURNING hands over its row before the statement has ended. The second step
                // finishes it and so commits the claim; a code must not go to a device before that
                // has succeeded.
                return st.step() == SQLITE_DONE || fail(why);
            }
            if (rc != SQLITE_DONE) return fail(why);
        }
        return true;
    }

    bool claimCode(const Giver &g, const std::string &code, bool reuseNg,
                   std::string *why) override {
        // ?6 is bound to 1 or 0 and switches the NG branch on or off within the SQL. The state
        // test sits in the UPDATE itself, so a code that another station took a moment ago changes
        // no row and is refused below.
        Statement st(db_, "UPDATE codes SET state = 'sent', station = ?1, device = ?2, pid = ?3, "
                          "sent_at = ?4, done_at = '', detail = '' WHERE code = ?5 AND "
                          "(state = 'free' OR (?6 AND state = 'ng'))");
        if (!st.ok()) return fail(why);
        st.text(1, g.station).text(2, g.device).integer(3, g.pid).text(4, NowUtc());
        st.text(5, code).integer(6, reuseNg ? 1 : 0);
        if (st.step() != SQLITE_DONE) return fail(why);
        if (sqlite3_changes(db_) == 1) return true;
        *why = "the ledger does not hold " + code + " as free" + (reuseNg ? " or NG" : "");
        return false;
    }

    bool finish(const Giver &g, const std::string &code, CodeState state, const std::string &detail,
                std::string *why) override {
        // Only the station and pid that claimed the code can close it, and only while it is still
        // 'sent'. If the operator has released it meanwhile, no row matches and the late outcome
        // is reported as an error instead of overwriting the new state.
        Statement st(db_, "UPDATE codes SET state = ?1, done_at = ?2, detail = ?3 WHERE "
                          "code = ?4 AND state = 'sent' AND station = ?5 AND pid = ?6");
        if (!st.ok()) return fail(why);
        st.text(1, StateName(state)).text(2, NowUtc()).text(3, detail).text(4, code);
        st.text(5, g.station).integer(6, g.pid);
        if (st.step() != SQLITE_DONE) return fail(why);
        if (sqlite3_changes(db_) == 1) return true;
        *why = "the ledger no longer holds " + code + " as sent by this station";
        return false;
    }

    bool release(const std::string &code, std::string *why) override {
        // Codes in ok, ng or free are left alone. Station, device, pid and sent_at keep the values
        // of the last claim until the next claim replaces them.
        Statement st(db_, "UPDATE codes SET state = 'free', done_at = ?1, detail = "
                          "'released by the operator' WHERE code = ?2 AND state IN "
                          "('sent', 'unknown')");
        if (!st.ok()) return fail(why);
        if (st.text(1, NowUtc()).text(2, code).step() != SQLITE_DONE) return fail(why);
        if (sqlite3_changes(db_) == 1) return true;
        *why = code + " is not in the ledger as sent or unknown";
        return false;
    }

    bool rows(std::vector<LedgerRow> *out, std::string *why) override {
        out->clear();
        Statement st(db_, "SELECT code, state, station, device, pid, sent_at, done_at, detail "
                          "FROM codes ORDER BY seq");
        if (!st.ok()) return fail(why);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            LedgerRow r;
            r.code = st.column(0);
            // A state name that StateFromName can't map is shown as Unknown, not dropped, so the
            // row stays visible.
            r.state = StateFromName(st.column(1)).value_or(CodeState::Unknown);
            r.station = st.column(2);
            r.device = st.column(3);
            r.pid = st.number(4);
            r.sentAt = st.column(5);
            r.doneAt = st.column(6);
            r.detail = st.column(7);
            out->push_back(std::move(r));
        }
        // The loop ends on the last row or on an error, and only the code of the last step tells
        // which. After false, *out may hold just the first part of the rows.
        return rc == SQLITE_DONE || fail(why);
    }

    bool counts(std::map<CodeState, size_t> *out, std::string *why) override {
        out->clear();
        Statement st(db_, "SELECT state, count(*) FROM codes GROUP BY state");
        if (!st.ok()) return fail(why);
        int rc;
        // Adds instead of assigning, because several unmapped names would all land on Unknown. A
        // state without codes has no entry in the map.
        while ((rc = st.step()) == SQLITE_ROW)
            (*out)[StateFromName(st.column(0)).value_or(CodeState::Unknown)] +=
                static_cast<size_t>(st.number(1));
        return rc == SQLITE_DONE || fail(why);
    }

  private:
    bool fail(std::string *why) {
        // The code and message belong to the connection's latest call, so fail() has to run before
        // any other SQLite call. It returns false so that callers can write "return ... ||
        // fail(why)".
        int rc = sqlite3_errcode(db_);
        *why = "the ledger " + path_ + ": " + sqlite3_errmsg(db_);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            *why +=
                " (another process holds it longer than " + std::to_string(kBusyMs / 1000) + " s)";
        return false;
    }
    bool rollback(std::string *why) {
        // The message is taken first, since ROLLBACK would replace the error it reports. The
        // result of ROLLBACK itself is ignored, as the caller fails either way.
        fail(why);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    bool exec(const char *sql, std::string *why) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail(why);
    }
    // -1: no meta table; 0: no version in it; -2: the database could not be read.
    int storedSchema(int *tables, std::string *why);

    sqlite3 *db_;
    std::string path_;
};

// Must run inside setUp's transaction: what it finds decides whether the tables are created, and
// no other station may create them in between.
int SqliteLedger::storedSchema(int *tables, std::string *why) {
    constexpr int kFailed = -2;
    Statement count(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (!count.ok() || count.step() != SQLITE_ROW) {
        fail(why);
        return kFailed;
    }
    *tables = static_cast<int>(count.number(0));
    Statement has(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
    if (!has.ok()) {
        fail(why);
        return kFailed;
    }
    // No meta table is no error in itself. With *tables at 0 it means a new file, with more it
    // means somebody else's database; setUp tells these apart.
    if (has.step() != SQLITE_ROW) return -1;
    Statement v(db_, "SELECT value FROM meta WHERE key = 'schema_version'");
    if (!v.ok()) {
        fail(why);
        return kFailed;
    }
    // The version is stored as text. A missing row, or text that does not begin with a number,
    // gives 0.
    return v.step() == SQLITE_ROW ? std::atoi(v.column(0).c_str()) : 0;
}

bool SqliteLedger::setUp(std::string *why) {
    sqlite3_busy_timeout(db_, kBusyMs);
    if (!exec("PRAGMA journal_mode = WAL", why) || !exec("PRAGMA synchronous = FULL", why) ||
        !exec("PRAGMA wal_autocheckpoint = 64", why) || !exec("BEGIN IMMEDIATE", why))
        return false;
    int tables = 0;
    int schema = storedSchema(&tables, why);
    if (schema == -2) return rollback(why);
    // Tables without a meta table belong to another program, so the file is left as it was found.
    if (schema == -1 && tables > 0) {
        *why = path_ + " is an SQLite database but not a dglink ledger; give another file";
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    if (schema == -1) {
        std::string version = std::to_string(kLedgerSchema);
        if (!exec(kSchema, why) ||
            !exec(("INSERT INTO meta VALUES ('schema_version', '" + version + "')").c_str(), why))
            return rollback(why);
        schema = kLedgerSchema;
    }
    // Any other version is refused, older or newer; there is no migration. A file created just
    // above passes, since schema was set to kLedgerSchema.
    if (schema != kLedgerSchema) {
        *why = "the ledger " + path_ + " has schema version " + std::to_string(schema) +
               "; this dglink knows version " + std::to_string(kLedgerSchema) +
               ": use the dglink that made it, or a new ledger";
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return exec("COMMIT", why) || rollback(why);
}

} // namespace

std::unique_ptr<Ledger> OpenSqliteLedger(const std::string &path, std::string *why) {
    sqlite3 *db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a connection even when the open fails. It carries the message and
    // still has to be closed; closing null does nothing.
    if (rc != SQLITE_OK) {
        *why = "cannot open or create the ledger " + path + ": " +
               (db ? sqlite3_errmsg(db) : "out of memory") +
               " (check that its folder exists and is writable)";
        sqlite3_close(db);
        return nullptr;
    }
    // From here the ledger owns db, so each return of nullptr below closes the connection too.
    auto ledger = std::make_unique<SqliteLedger>(db, path);
    // Stations that open the ledger at once race for its journal mode and its schema, where
    // SQLite answers "busy" at once instead of waiting in its busy handler: try again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMs);
    while (!ledger->setUp(why)) {
        // Only a lock is worth another try; a foreign file or a wrong version would fail the same
        // way again. The deadline is checked between tries, so a try that has begun may run past
        // it.
        if (!ledger->busy() || std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ledger;
}

} // namespace dglink
