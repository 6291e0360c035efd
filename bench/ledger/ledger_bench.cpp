// A code claimed and confirmed (free -> sent -> ok, two durable commits) in the ledger: with
// SQLite in a file, and with PostgreSQL when a server is given (DGLINK_TEST_PG; run under
// test/pclink/with_postgres.sh). A line must never wait on its ledger.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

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

// The disk's own price of one durable write in folder: a 4 KiB overwrite and its fdatasync,
// in ms. A claim and its confirm are two commits, so their cost is bounded by this below.
double SyncMs(const fs::path &folder) {
    std::string path = (folder / "sync-probe").string();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    std::string block(4096, 'x');
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i)
        (void)!pwrite(fd, block.data(), block.size(), i * 4096);
    fsync(fd);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        (void)!pwrite(fd, block.data(), block.size(), i * 4096);
        fdatasync(fd);
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
    close(fd);
    unlink(path.c_str());
    return took.count() / kRounds;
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
    state.counters["fdatasync_ms"] = SyncMs(dir);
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
