// dglink: the production PC's side of the PC link. Gives each device on the cable the next
// free serial code of a ledger (a database one or many stations share, or this station's
// log), records every outcome, and serves one or several device sockets at once.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "ledger.h"
#include "ledger_commands.h"
#include "ledger_log.h"
#include "serial_list.h"
#include "station.h"

namespace {

// Exit statuses.
constexpr int kExitDone = 0;       // every device of this run stored its code
constexpr int kExitSomeFailed = 1; // a device answered NG or its link failed
constexpr int kExitBadInput = 2;   // options, serial list, log or ledger unusable: nothing sent
constexpr int kExitNoDevice = 3;   // no device came within --wait
constexpr int kExitStopped = 130;  // interrupted (Ctrl-C, SIGTERM)

const char *kExitHelp = "Exit status: 0 every device stored its code (or nothing was left), "
                        "1 a device answered NG or its link failed, 2 bad input (nothing was "
                        "sent), 3 no device came within --wait, 130 stopped (Ctrl-C, SIGTERM).";

// Written by the signal handler and polled by every port's thread, hence atomic. Nothing sets it
// back to false.
std::atomic<bool> g_stop{false};

// A handler may do very little, so it just raises the flag; the loops that wait for devices see it
// and end in their own order.
void OnSignal(int) {
    g_stop = true;
}

struct Options {
    // An empty string means that the option was not given. main makes sure that one of serials and
    // serial is set, and CLI11 refuses both together, as it does log with ledger.
    std::string serials, serial, log, ledger, station;
    std::vector<std::string> sockets;
    // In seconds, as typed; Run turns them into whole milliseconds, so 1.5 becomes 1500. A waitS
    // of 0 stands for no limit.
    double waitS = 0, timeoutS = 60;
    bool reuseNg = false, force = false;
};

// Returns the exit status as well as printing, so that a caller can write "return Fail(...)". Each
// use means that the run can't go on with what it was given.
int Fail(const std::string &why) {
    std::cerr << "dglink: " << why << "\n";
    return kExitBadInput;
}

std::string DefaultSocket() {
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    // An unset and an empty variable both give an empty string, which main reports as a missing
    // --socket.
    return dir && *dir ? std::string(dir) + "/dgsim-usb.sock" : std::string();
}

std::string HostName() {
    // The zeroed buffer and the length one short of it keep the name terminated even if
    // gethostname cuts it off. The name matters beyond display: the ledger matches it when an
    // outcome is recorded.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "station";
    return buf;
}

// The whole of a regular file; false with *why (a folder, a FIFO or an unreadable file).
bool ReadRegularFile(const std::string &path, std::string *text, std::string *why) {
    // O_NONBLOCK keeps open() from hanging on a FIFO without a writer; it makes no difference to a
    // regular file. A folder opens without error too, and the S_ISREG test turns both away before
    // any read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // fstat looks at the file already open, so the check and the reads below concern the same file
    // even if the path is replaced meanwhile.
    if (fd < 0 || fstat(fd, &st) != 0) {
        *why = "cannot read " + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        *why = path + " is not a regular file";
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A signal can interrupt read() before it has any data; that is no error, and the same
        // read is made again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = "cannot read " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        // Appends, so the caller passes an empty string. The size is not taken from fstat but
        // found by reading until read() returns 0.
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// The codes the run may give: the list's, or the one --serial names.
int LoadCodes(const Options &o, std::vector<std::string> *codes) {
    // kExitDone here means "go on", as it does from OpenLedgers and CheckSingleCode; any other
    // value becomes the exit status of the run.
    if (o.serials.empty()) {
        if (std::string why = dglink::CheckCode(o.serial); !why.empty())
            return Fail("--serial: " + why);
        codes->push_back(o.serial);
        return kExitDone;
    }
    std::string text, why;
    if (!ReadRegularFile(o.serials, &text, &why))
        return Fail("cannot read the serial list: " + why +
                    "; give a text file of codes, one a line (nothing was sent)");
    dglink::SerialList list = dglink::ParseSerialList(text);
    // Every bad line is printed before the run is refused, so the operator can mend them all in
    // one go. One bad line is enough to stop the whole list, and no ledger has been opened yet.
    for (const std::string &e : list.errors)
        std::cerr << "dglink: " << o.serials << ": " << e << "\n";
    if (!list.errors.empty())
        return Fail("the serial list has bad lines; mend them and start again (nothing was "
                    "sent)");
    *codes = list.codes;
    return kExitDone;
}

// The ledger every port of this run shares (a log ledger), or one connection per port.
struct Ledgers {
    // Set for a run without --ledger, and then perPort stays empty. All port threads call this one
    // object at the same time, whereas each entry of perPort is used by a single thread.
    std::unique_ptr<dglink::LogLedger> log;
    std::vector<std::unique_ptr<dglink::Ledger>> perPort;
    // With a log the port number plays no part. With a database, port must be below the number of
    // sockets; of(0) is also what the main thread uses, but only before the port threads start and
    // after they are joined.
    dglink::Ledger &of(size_t port) {
        return log ? static_cast<dglink::Ledger &>(*log) : *perPort[port];
    }
};

// --serial: a code given already needs the operator's say, before any device is served.
int CheckSingleCode(const Options &o, dglink::Ledger &ledger) {
    // Runs after importCodes, so the code is in the rows even when it is new, and then as free.
    std::vector<dglink::LedgerRow> rows;
    std::string why;
    if (!ledger.rows(&rows, &why)) return Fail(why);
    for (const dglink::LedgerRow &r : rows) {
        // A row is passed over if it is another code, is still free, or --force was given.
        // OpenLedgers refuses --force together with --ledger, so that way round exists only for a
        // log.
        if (r.code != o.serial || r.state == dglink::CodeState::Free || o.force) continue;
        // With --reuse-ng, a code that ended in NG may be given again without a release; ok, sent
        // and unknown still stop the run.
        if (r.state == dglink::CodeState::Ng && o.reuseNg) continue;
        if (o.ledger.empty())
            return Fail("the log shows " + o.serial + " given to a device already (" +
                        dglink::StateName(r.state) + "); give --force to write it again");
        return Fail("the ledger shows " + o.serial + " " + dglink::StateName(r.state) +
                    "; release it first with 'dglink ledger release " + o.serial +
                    " --ledger LEDGER'");
    }
    return kExitDone;
}

// Opens, settles, imports and checks in that order, all before a device is contacted, so a failure
// at any step leaves no code given out.
int OpenLedgers(const Options &o, const std::vector<std::string> &codes, Ledgers *l) {
    std::string why;
    if (o.ledger.empty()) {
        // Stays null for --serial without --log, the one case main lets through with neither a log
        // nor a ledger. LogLedger must therefore accept a null log.
        std::unique_ptr<dglink::BatchLog> log;
        if (!o.log.empty()) {
            log = std::make_unique<dglink::BatchLog>();
            if (!log->open(o.log, dglink::FormatFor(o.log), &why))
                return Fail(why + " (nothing was sent)");
        }
        l->log = std::make_unique<dglink::LogLedger>(std::move(log));
    } else {
        if (o.force)
            return Fail("--force works with a log; release a code with 'dglink ledger "
                        "release CODE --ledger " +
                        o.ledger + "'");
        // One connection per socket, because the port threads claim and finish codes at the same
        // time.
        for (size_t i = 0; i < o.sockets.size(); ++i) {
            auto ledger = dglink::OpenLedger(o.ledger, &why);
            if (!ledger) return Fail(why + " (nothing was sent)");
            l->perPort.push_back(std::move(ledger));
        }
        size_t lost = 0;
        // Has to come before the ports start: from then on this station has 'sent' codes of its
        // own that are still under way, and they must not be taken for leftovers of an earlier
        // run.
        if (!dglink::SettleLost(l->of(0), o.station, &lost, &why)) return Fail(why);
        if (lost)
            std::cout << "dglink: " << lost << " code(s) this station sent before it ended "
                      << "are now unknown; check those devices (dglink ledger status)\n";
    }
    size_t added = 0;
    // Importing on each start is harmless for codes that are known already. In a shared ledger the
    // list is added to whatever other lists brought in before.
    if (!l->of(0).importCodes(codes, &added, &why)) return Fail(why + " (nothing was sent)");
    return o.serial.empty() ? kExitDone : CheckSingleCode(o, l->of(0));
}

void PrintResume(dglink::Ledger &ledger, const Options &o) {
    std::map<dglink::CodeState, size_t> counts;
    std::string why;
    // A service run with --serial has nothing to resume. A failed count is passed over in silence
    // too, since this line only informs.
    if (!o.serial.empty() || !ledger.counts(&counts, &why)) return;
    size_t total = 0;
    for (const auto &[s, n] : counts)
        total += n;
    // Given is what is no longer on offer: with 100 codes of which 70 are left, it prints
    // "resuming: 30 of 100". What counts as left depends on --reuse-ng. With a database the total
    // covers the whole ledger, not just this run's list.
    size_t given = total - dglink::CodesLeft(counts, o.reuseNg);
    if (given == total)
        std::cout << "dglink: every code of the list has been given already\n";
    else if (given > 0)
        std::cout << "resuming: " << given << " of " << total << " codes already given\n";
}

// Everything the threads use by reference (ledgers, console, done, tallies) is a local declared
// before they start, and all threads are joined before any of it goes away. Keep that order when
// adding shared state.
int Run(Options o) {
    std::vector<std::string> codes;
    if (int rc = LoadCodes(o, &codes); rc != kExitDone) return rc;
    Ledgers ledgers;
    if (int rc = OpenLedgers(o, codes, &ledgers); rc != kExitDone) return rc;
    PrintResume(ledgers.of(0), o);

    dglink::Console console;
    std::atomic<bool> done{false};
    // Sized once and never grown, because each thread holds a pointer to its own element. No two
    // threads write to the same tally, so no lock is needed, and the sums are taken after the
    // joins.
    std::vector<dglink::PortTally> tallies(o.sockets.size());
    std::vector<std::thread> ports;
    for (size_t i = 0; i < o.sockets.size(); ++i) {
        dglink::PortJob job;
        job.socket = o.sockets[i];
        job.station = o.station;
        job.ledger = &ledgers.of(i);
        // Null when a database ledger is used, as only the log variant is set in Ledgers::log.
        job.failures = ledgers.log.get();
        job.limits.answerMs = static_cast<int>(o.timeoutS * 1000);
        job.limits.waitDeviceMs = static_cast<int>(o.waitS * 1000);
        job.reuseNg = o.reuseNg;
        job.serial = o.serial;
        job.force = o.force;
        // The job is captured by value, since the variable ends with this pass of the loop; the
        // rest is shared by reference.
        ports.emplace_back([job, &console, &done, tally = &tallies[i]] {
            dglink::ServePort(job, g_stop, done, console, tally);
        });
    }
    for (std::thread &t : ports)
        t.join();

    dglink::PortTally sum;
    bool noDevice = false, ledgerError = false;
    for (const dglink::PortTally &t : tallies) {
        sum.devices += t.devices;
        sum.ok += t.ok;
        sum.ng += t.ng;
        sum.lost += t.lost;
        sum.failed += t.failed;
        noDevice = noDevice || t.noDevice;
        ledgerError = ledgerError || t.ledgerError;
    }
    std::map<dglink::CodeState, size_t> counts;
    std::string why;
    size_t left = 0;
    // Counted afresh after the joins, so with a shared ledger the number includes what other
    // stations took meanwhile.
    if (ledgers.of(0).counts(&counts, &why)) left = dglink::CodesLeft(counts, o.reuseNg);
    std::cout << "summary: " << sum.devices << " device(s): " << sum.ok << " OK, " << sum.ng
              << " NG, " << sum.lost << " without answer, " << sum.failed << " failed; "
              << (o.serial.empty() ? std::to_string(left) + " code(s) left" : "") << std::endl;
    // The order sets which status wins: a stop hides failures, and a failure hides a missing
    // device. With two sockets, one NG and the other without a device, the run ends with 1, not 3.
    if (g_stop) return kExitStopped;
    if (sum.ng + sum.lost + sum.failed > 0 || ledgerError) return kExitSomeFailed;
    if (noDevice) return kExitNoDevice;
    return kExitDone;
}

// dglink ledger status|export|release.
int RunLedgerCommand(const std::string &command, const std::string &where, const std::string &code,
                     const std::string &csv) {
    std::string why;
    auto ledger = dglink::OpenLedger(where, &why);
    if (!ledger) return Fail(why);
    if (command == "release") {
        // The ledger itself refuses a code that is not in sent or unknown, so there is no check
        // beforehand that another station could outrun.
        if (!ledger->release(code, &why)) return Fail(why);
        std::cout << "dglink: " << code << " is free again\n";
        return kExitDone;
    }
    std::vector<dglink::LedgerRow> rows;
    if (!ledger->rows(&rows, &why)) return Fail(why);
    if (command == "status") {
        dglink::PrintStatus(rows, std::cout);
        return kExitDone;
    }
    if (csv == "-") {
        dglink::WriteExport(rows, std::cout);
        return std::cout.good() ? kExitDone : Fail("cannot write the export");
    }
    std::ofstream out(csv, std::ios::binary | std::ios::trunc);
    if (out) dglink::WriteExport(rows, out);
    // Closed before the test, because buffered data may be written only now and a full disk would
    // show up here. A file that could not be opened also ends in the failed state, so one test
    // covers both.
    out.close();
    if (!out) return Fail("cannot write the export " + csv);
    return kExitDone;
}

// The pointers lead to variables in main that must outlive app.parse, which fills them and runs
// the callbacks.
void AddLedgerCommands(CLI::App &app, std::string *command, std::string *where, std::string *code,
                       std::string *csv) {
    auto *group = app.add_subcommand("ledger", "look at or mend a ledger");
    // Exactly one subcommand, which is also why all three can share the one *where string.
    group->require_subcommand(1);
    auto *status = group->add_subcommand("status", "codes per state and per station");
    auto *exp = group->add_subcommand("export", "every code with its state, as CSV");
    auto *release = group->add_subcommand(
        "release", "free a code in sent or unknown once its device was checked");
    for (CLI::App *c : {status, exp, release}) {
        c->add_option("--ledger", *where, "SQLite file or postgresql:// URI")->required();
        // Leaves the subcommand's name in *command. main takes a non-empty name as the sign to run
        // a ledger command and not to serve devices.
        c->callback([command, c] { *command = c->get_name(); });
    }
    exp->add_option("--csv", *csv, "file to write, or - for standard output")->required();
    release->add_option("CODE", *code, "the code")->required();
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"dglink: writes serial numbers into devices on the USB cable (PC link)"};
    app.footer(kExitHelp);
    Options o;
    auto *batch = app.add_option("--serials", o.serials,
                                 "serial list: one code per line, at most 16 printable "
                                 "characters; imported into the ledger, each device gets the "
                                 "next free code");
    auto *single = app.add_option("--serial", o.serial, "one code for one device (service work)");
    batch->excludes(single);
    auto *logOpt = app.add_option("--log", o.log,
                                  "this station's log of the outcomes (CSV; JSON lines for "
                                  ".json/.jsonl), locked for the run; without --ledger a batch "
                                  "resumes from it");
    auto *ledgerOpt = app.add_option("--ledger", o.ledger,
                                     "the ledger: an SQLite file, or a postgresql:// URI that "
                                     "every station of a line shares");
    ledgerOpt->excludes(logOpt);
    app.add_option("--station", o.station, "this station's name in the ledger (default: host)");
    app.add_option("--socket", o.sockets,
                   "a device's USB socket (dgsim --set usb.pc=PATH); give it once per device "
                   "this station serves at once (default $XDG_RUNTIME_DIR/dgsim-usb.sock)");
    app.add_option("--wait", o.waitS, "seconds to wait for the next device (0: no limit)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--timeout", o.timeoutS, "seconds to wait for each reply of a device")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--reuse-ng", o.reuseNg, "give codes that a device answered NG once more");
    app.add_flag("--force", o.force, "--serial: give the code even if the log shows it given");
    std::string command, where, code, csv;
    AddLedgerCommands(app, &command, &where, &code, &csv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // exit() prints the help or the error. It returns 0 for --help; CLI11's other codes are
        // all folded into 2, the status that kExitHelp documents for bad input.
        int rc = app.exit(e);
        return rc == 0 ? kExitDone : kExitBadInput;
    }
    // Comes before the checks below, which would otherwise ask a ledger command for --serials or
    // --serial.
    if (!command.empty()) return RunLedgerCommand(command, where, code, csv);
    if (o.serials.empty() && o.serial.empty())
        return Fail("give --serials FILE with --ledger LEDGER or --log FILE, or --serial CODE");
    // A batch needs a lasting record, or a restart would give the same codes again. A single
    // --serial may go without one.
    if (!o.serials.empty() && o.ledger.empty() && o.log.empty())
        return Fail("--serials needs --ledger LEDGER or --log FILE to keep the codes given");
    if (o.sockets.empty() && !DefaultSocket().empty()) o.sockets.push_back(DefaultSocket());
    if (o.sockets.empty())
        return Fail("give --socket PATH (XDG_RUNTIME_DIR is not set for a default)");
    // Filled in before Run, because both the settling of lost codes and every claim use this name.
    // A station whose name changes between runs does not find its old 'sent' codes.
    if (o.station.empty()) o.station = HostName();
    // Zeroed flags mean no SA_RESTART, so a blocking system call may return with EINTR instead of
    // going on. Ledger commands return before this point and keep the default: Ctrl-C ends them
    // outright.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return Run(o);
}
