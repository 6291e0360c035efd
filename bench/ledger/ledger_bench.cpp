// A code claimed and confirmed (free -> sent -> ok, two durable commits) in the ledger: with
// SQLite in a file, and with PostgreSQL when a server is given (DGLINK_TEST_PG; run under
// test/pclink/with_postgres.sh). A line must never wait on its ledger.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "dglink/ledger.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBatch = 5000; // codes imported at a time

void Refill(dglink::Ledger &l, size_t *next, benchmark::State &state) {
    std::vector<std::string> codes;
    for (size_t i = 0; i < kBatch; ++i)
        codes.push_back("BM-" + std::to_string((*next)++));
    size_t added = 0;
    std::string why;
    if (!l.importCodes(codes, &added, &why)) state.SkipWithError(why.c_str());
}

void ClaimAndConfirm(benchmark::State &state, const std::string &where) {
    std::string why;
    auto ledger = dglink::OpenLedger(where, &why);
    if (!ledger) {
        state.SkipWithError(why.c_str());
        return;
    }
    dglink::Giver g{"bench", "sock#1", static_cast<int64_t>(getpid())};
    size_t next = 0;
    Refill(*ledger, &next, state);
    for (auto _ : state) {
        std::string code;
        if (!ledger->claim(g, false, &code, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        if (code.empty()) {
            state.PauseTiming();
            Refill(*ledger, &next, state);
            state.ResumeTiming();
            continue;
        }
        if (!ledger->finish(g, code, dglink::CodeState::Ok, "", &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
}

void BM_LedgerClaimConfirmSqlite(benchmark::State &state) {
    fs::path dir = fs::temp_directory_path() / ("ledger-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ClaimAndConfirm(state, (dir / "ledger.db").string());
    fs::remove_all(dir);
}
BENCHMARK(BM_LedgerClaimConfirmSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LedgerClaimConfirmPostgres(benchmark::State &state) {
    const char *uri = std::getenv("DGLINK_TEST_PG");
    if (!uri || !*uri) {
        state.SkipWithError("no PostgreSQL server (DGLINK_TEST_PG)");
        for (auto _ : state) {
        }
        return;
    }
    ClaimAndConfirm(state, uri);
}
BENCHMARK(BM_LedgerClaimConfirmPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
