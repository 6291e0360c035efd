// The serial-number ledger, the same cases on each backend: SQLite in a temporary file and
// PostgreSQL when a server is given (DGLINK_TEST_PG, set by test/pclink/with_postgres.sh).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "dglink/batch_log.h"
#include "dglink/ledger.h"
#include "dglink/ledger_log.h"

namespace {

namespace fs = std::filesystem;
using dglink::CodeState;

// The giver that claim() uses by default and finish() always uses. It carries this process's real
// pid, so a code it holds counts as held by a running process when SettleLost looks for ended
// ones.
const dglink::Giver kStation{"st1", "sock#1", static_cast<int64_t>(getpid())};

// Gives each test an empty ledger on the backend named by the parameter. The helpers check that a
// call succeeded and return its result; a test that expects a refusal calls ledger_ directly.
class LedgerTest : public testing::TestWithParam<std::string> {
  protected:
    // where_ must be set before sql() and open(), which both read it. A skip leaves ledger_ null
    // and dir_ empty, and TearDown, which still runs, copes with both.
    void SetUp() override {
        if (GetParam() == "postgres") {
            const char *uri = std::getenv("DGLINK_TEST_PG");
            if (!uri || !*uri) GTEST_SKIP() << "no PostgreSQL server (DGLINK_TEST_PG)";
            where_ = uri;
            // The server's database outlives a test, so the tables of the previous one go before
            // the ledger is opened; otherwise its codes would still count as known.
            sql("DROP TABLE IF EXISTS codes, meta");
        } else {
            // A parameterised test's name holds a '/' ("Name/sqlite"): one folder, not two,
            // so that TearDown's removal leaves nothing behind.
            std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '-');
            dir_ = fs::temp_directory_path() /
                   ("ledger-test-" + std::to_string(getpid()) + "-" + name);
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            where_ = (dir_ / "ledger.db").string();
        }
        ledger_ = open();
        ASSERT_TRUE(ledger_);
    }
    void TearDown() override {
        // The ledger closes its database before the folder that holds it is removed.
        ledger_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::unique_ptr<dglink::Ledger> open() {
        std::string why;
        auto l = dglink::OpenLedger(where_, &why);
        EXPECT_TRUE(l) << why;
        return l;
    }
    // Runs a statement on the database behind the ledger's back.
    void sql(const std::string &statement) {
        if (GetParam() == "postgres") {
            PGconn *c = PQconnectdb(where_.c_str());
            ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
            // Dropping a table that does not exist raises a notice, which the SET silences. PQexec
            // returns the result of the last command it ran, so the check below judges the
            // statement itself, or the SET if that failed.
            PGresult *r = PQexec(c, ("SET client_min_messages = warning; " + statement).c_str());
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
            PQclear(r);
            PQfinish(c);
            return;
        }
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(where_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // expectAdded counts only codes new to the ledger, not the length of the list. An ASSERT here
    // leaves this helper only; the calling test goes on.
    void import(const std::vector<std::string> &codes, size_t expectAdded) {
        size_t added = 0;
        std::string why;
        ASSERT_TRUE(ledger_->importCodes(codes, &added, &why)) << why;
        EXPECT_EQ(added, expectAdded);
    }
    // An empty string means that no code was left to give, which is a successful call and not an
    // error.
    std::string claim(bool reuseNg = false, const dglink::Giver &g = kStation) {
        std::string code, why;
        EXPECT_TRUE(ledger_->claim(g, reuseNg, &code, &why)) << why;
        return code;
    }
    // Answers as kStation, so it fits only codes claimed with the default giver.
    void finish(const std::string &code, CodeState s) {
        std::string why;
        EXPECT_TRUE(ledger_->finish(kStation, code, s, "", &why)) << why;
    }
    // Keeps the order of rows(); the tests compare whole vectors, so that order is checked too.
    std::vector<std::pair<std::string, CodeState>> states() {
        std::vector<dglink::LedgerRow> rows;
        std::string why;
        EXPECT_TRUE(ledger_->rows(&rows, &why)) << why;
        std::vector<std::pair<std::string, CodeState>> out;
        for (const auto &r : rows)
            out.emplace_back(r.code, r.state);
        return out;
    }

    std::string where_;
    // Empty on PostgreSQL, which tells TearDown that there is no folder to remove.
    fs::path dir_;
    std::unique_ptr<dglink::Ledger> ledger_;
};

// The second import lists four codes of which three are known, so it adds one. A stays Ok, and D
// comes last although it was listed first.
TEST_P(LedgerTest, ImportAgainKeepsEachKnownCodesState) {
    import({"A", "B", "C"}, 3);
    EXPECT_EQ(claim(), "A");
    finish("A", CodeState::Ok);
    import({"D", "B", "A", "C"}, 1);
    using S = CodeState;
    EXPECT_EQ(states(), (std::vector<std::pair<std::string, S>>{
                            {"A", S::Ok}, {"B", S::Free}, {"C", S::Free}, {"D", S::Free}}));
}

TEST_P(LedgerTest, SentAndUnknownCodesAreGivenAgainOnlyOnceReleased) {
    import({"A", "B", "C", "D"}, 4);
    EXPECT_EQ(claim(), "A"); // its station stopped before the answer: stays sent
    EXPECT_EQ(claim(), "B");
    finish("B", CodeState::Unknown);
    EXPECT_EQ(claim(), "C");
    finish("C", CodeState::Ok);
    std::string why;
    EXPECT_FALSE(ledger_->release("C", &why)) << "a stored code freed";
    EXPECT_TRUE(ledger_->release("A", &why)) << why;
    // A, released, comes before D, which was never given: a freed code takes its old place in the
    // order.
    EXPECT_EQ(claim(), "A");
    EXPECT_EQ(claim(), "D");
    EXPECT_EQ(claim(), "") << "a code given twice";
    EXPECT_TRUE(ledger_->release("B", &why)) << why;
    EXPECT_EQ(claim(), "B");
}

// With A Ng and B free, reuseNg still gives B first. Then only A is left: a claim without reuseNg
// gets nothing, one with it gets A.
TEST_P(LedgerTest, NgCodesComeBackOnlyWithReuseNgAndAfterTheFreeOnes) {
    import({"A", "B"}, 2);
    EXPECT_EQ(claim(), "A");
    finish("A", CodeState::Ng);
    EXPECT_EQ(claim(true), "B");
    EXPECT_EQ(claim(false), "");
    EXPECT_EQ(claim(true), "A");
}

TEST_P(LedgerTest, OnlyTheProcessThatSentACodeRecordsItsAnswer) {
    import({"A"}, 1);
    EXPECT_EQ(claim(), "A");
    std::string why;
    dglink::Giver other = kStation;
    // Only the pid differs, so station and device alone do not make a giver the holder. The
    // refused answer must leave the code sent, or the next finish would fail.
    other.pid = kStation.pid + 1;
    EXPECT_FALSE(ledger_->finish(other, "A", CodeState::Ok, "", &why));
    EXPECT_TRUE(ledger_->finish(kStation, "A", CodeState::Ok, "", &why)) << why;
    EXPECT_FALSE(ledger_->finish(kStation, "A", CodeState::Ng, "", &why)) << "answered twice";
}

// A's process is gone, B's is this one, and C's has the same dead pid but belongs to st2. Settling
// st1 may therefore change A alone, and n is 1.
TEST_P(LedgerTest, CodesOfAStationsEndedProcessesBecomeUnknown) {
    import({"A", "B", "C"}, 3);
    dglink::Giver gone = kStation, elsewhere = kStation;
    gone.pid = 0x3FFFFFFF; // above Linux's highest process id
    elsewhere.station = "st2";
    elsewhere.pid = gone.pid;
    EXPECT_EQ(claim(false, gone), "A");
    EXPECT_EQ(claim(false, kStation), "B");
    EXPECT_EQ(claim(false, elsewhere), "C");
    size_t n = 0;
    std::string why;
    ASSERT_TRUE(dglink::SettleLost(*ledger_, "st1", &n, &why)) << why;
    EXPECT_EQ(n, 1u);
    using S = CodeState;
    EXPECT_EQ(states(), (std::vector<std::pair<std::string, S>>{
                            {"A", S::Unknown}, {"B", S::Sent}, {"C", S::Sent}}));
}

TEST_P(LedgerTest, ALedgerOfAnotherSchemaIsRefusedWithWhatToDo) {
    // Closes the fixture's connection before the version is changed from outside, so the check
    // falls to a fresh open.
    ledger_.reset();
    sql("UPDATE meta SET value = '2' WHERE key = 'schema_version'");
    std::string why;
    EXPECT_FALSE(dglink::OpenLedger(where_, &why));
    EXPECT_NE(why.find("schema version 2"), std::string::npos) << why;
    EXPECT_NE(why.find("new"), std::string::npos) << why;
}

TEST_P(LedgerTest, StationsClaimingAtOnceNeverShareACode) {
    std::vector<std::string> codes;
    for (int i = 0; i < 120; ++i)
        codes.push_back("C-" + std::to_string(i));
    import(codes, codes.size());
    constexpr int kStations = 4;
    // One list per thread, all made before the threads start, so each thread appends to its own
    // without a lock.
    std::vector<std::vector<std::string>> got(kStations);
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            std::string why;
            // Each thread opens its own ledger, so the claims compete in the database and not
            // inside one shared object.
            auto mine = dglink::OpenLedger(where_, &why);
            ASSERT_TRUE(mine) << why;
            dglink::Giver g{"st" + std::to_string(s), "d", kStation.pid};
            for (std::string code;;) {
                ASSERT_TRUE(mine->claim(g, false, &code, &why)) << why;
                if (code.empty()) return;
                got[static_cast<size_t>(s)].push_back(code);
            }
        });
    for (auto &t : stations)
        t.join();
    std::multiset<std::string> all;
    for (const auto &g : got)
        all.insert(g.begin(), g.end());
    // Both sizes are needed. If one code were given twice and another never, the multiset would
    // still hold 120, but the set only 119.
    EXPECT_EQ(all.size(), codes.size());
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), codes.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, LedgerTest, testing::Values("sqlite", "postgres"),
                         [](const auto &backend) { return backend.param; });

// The single station's log: whatever a device answered, the log reads back as written.
TEST(BatchLogRoundTrip, HostileDetailsReadBackUnchanged) {
    const std::vector<std::string> details = {
        "plain", "a,comma", "a \"quote\"", "line\nbreak", "cr\r\nlf", "\x1b[2J", "", ",\"\n,",
    };
    // The file's extension picks the format through FormatFor, so the same details go through
    // both.
    for (const char *name : {"log.csv", "log.jsonl"}) {
        fs::path dir = fs::temp_directory_path() / ("batchlog-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string path = (dir / name).string();
        {
            // The inner scope destroys this log before the file is opened again for reading back.
            dglink::BatchLog log;
            std::string why;
            ASSERT_TRUE(log.open(path, dglink::FormatFor(path), &why)) << why;
            for (const std::string &d : details)
                ASSERT_TRUE(log.write("X", dglink::kNg, d));
        }
        dglink::BatchLog again;
        std::string why;
        ASSERT_TRUE(again.open(path, dglink::FormatFor(path), &why)) << name << ": " << why;
        // Fatal on a mismatch, because the loop below indexes records() by the positions in
        // details.
        ASSERT_EQ(again.records().size(), details.size()) << name;
        for (size_t i = 0; i < details.size(); ++i)
            EXPECT_EQ(again.records()[i].detail, details[i]) << name << " record " << i;
        fs::remove_all(dir);
    }
}

// A is first in order and its latest answer is Ng, yet claims with reuseNg give B and then
// nothing: the earlier Ok outweighs the later Ng.
TEST(LogLedger, AStoredCodeStaysGivenWhenALaterGiveIsAnsweredNg) {
    std::string why;
    dglink::LogLedger l(nullptr);
    size_t added = 0;
    ASSERT_TRUE(l.importCodes({"A", "B"}, &added, &why));
    ASSERT_TRUE(l.forceClaim("A", &why));
    ASSERT_TRUE(l.finish(kStation, "A", CodeState::Ok, "", &why));
    ASSERT_TRUE(l.forceClaim("A", &why)); // --force: the operator writes it again
    ASSERT_TRUE(l.finish(kStation, "A", CodeState::Ng, "", &why));
    std::string code;
    ASSERT_TRUE(l.claim(kStation, true, &code, &why));
    EXPECT_EQ(code, "B");
    ASSERT_TRUE(l.claim(kStation, true, &code, &why));
    EXPECT_EQ(code, "") << "a stored code given again as NG";
}

} // namespace
