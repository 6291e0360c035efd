// dglink: the production PC's side of the PC link. Gives each device on the cable the next
// unused serial code of a list (or one code in service work), logs every outcome, and
// resumes a batch from its log.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "dglink/batch_log.h"
#include "dglink/device_link.h"
#include "dglink/serial_list.h"

namespace {

// Exit statuses.
constexpr int kExitDone = 0;       // every device of this run stored its code
constexpr int kExitSomeFailed = 1; // a device answered NG or its link failed
constexpr int kExitBadInput = 2;   // options, serial list or log unusable: nothing sent
constexpr int kExitNoDevice = 3;   // no device came within --wait
constexpr int kExitStopped = 130;  // interrupted (Ctrl-C, SIGTERM)

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

struct Options {
    std::string serials, serial, log, socket;
    double waitS = 0, timeoutS = 60;
    bool reuseNg = false, force = false;
};

struct Tally {
    int devices = 0, ok = 0, ng = 0, lost = 0, failed = 0;
};

std::string DefaultSocket() {
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && *dir ? std::string(dir) + "/dgsim-usb.sock" : std::string();
}

bool ReadFile(const std::string &path, std::string *text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// The codes this run may give, in list order; exits on a bad list or log.
int LoadCodes(const Options &o, std::vector<std::string> *codes, std::set<std::string> *used) {
    if (!o.serials.empty()) {
        std::string text;
        if (!ReadFile(o.serials, &text)) {
            std::cerr << "dglink: cannot read the serial list " << o.serials << "\n";
            return kExitBadInput;
        }
        dglink::SerialList list = dglink::ParseSerialList(text);
        for (const std::string &e : list.errors)
            std::cerr << "dglink: " << o.serials << ": " << e << "\n";
        if (!list.errors.empty()) {
            std::cerr << "dglink: the serial list has bad lines; mend them and start again "
                         "(nothing was sent)\n";
            return kExitBadInput;
        }
        *codes = list.codes;
    } else {
        std::string why = dglink::CheckCode(o.serial);
        if (!why.empty()) {
            std::cerr << "dglink: --serial: " << why << "\n";
            return kExitBadInput;
        }
        codes->push_back(o.serial);
    }
    if (o.log.empty()) return kExitDone;
    dglink::LogContents log = dglink::ReadLog(o.log, dglink::FormatFor(o.log));
    if (!log.error.empty()) {
        std::cerr << "dglink: the log " << o.log << " cannot be read safely (" << log.error
                  << "); mend it or give another log (nothing was sent)\n";
        return kExitBadInput;
    }
    *used = dglink::UsedCodes(log.records, o.reuseNg);
    return kExitDone;
}

const char *AnswerOf(dglink::Outcome::Kind k) {
    switch (k) {
    case dglink::Outcome::Kind::Ok:
        return dglink::kOk;
    case dglink::Outcome::Kind::Ng:
        return dglink::kNg;
    case dglink::Outcome::Kind::Lost:
        return dglink::kLost;
    case dglink::Outcome::Kind::NotSent:
    case dglink::Outcome::Kind::Gone:
        break;
    }
    return dglink::kFail;
}

void Count(Tally &t, dglink::Outcome::Kind k) {
    ++t.devices;
    switch (k) {
    case dglink::Outcome::Kind::Ok:
        ++t.ok;
        break;
    case dglink::Outcome::Kind::Ng:
        ++t.ng;
        break;
    case dglink::Outcome::Kind::Lost:
        ++t.lost;
        break;
    case dglink::Outcome::Kind::NotSent:
        ++t.failed;
        break;
    case dglink::Outcome::Kind::Gone:
        break;
    }
}

int Run(const Options &o) {
    std::vector<std::string> codes;
    std::set<std::string> used;
    if (int rc = LoadCodes(o, &codes, &used); rc != kExitDone) return rc;
    if (!o.serial.empty() && used.count(o.serial) && !o.force) {
        std::cerr << "dglink: the log shows " << o.serial
                  << " given to a device already; give --force to write it again\n";
        return kExitBadInput;
    }
    if (o.force) used.clear();
    dglink::BatchLog log;
    std::string why;
    if (!o.log.empty() && !log.open(o.log, dglink::FormatFor(o.log), &why)) {
        std::cerr << "dglink: " << why << "\n";
        return kExitBadInput;
    }
    auto record = [&](const std::string &code, const char *answer, const std::string &detail) {
        if (o.log.empty() || log.write(code, answer, detail)) return true;
        std::cerr << "dglink: cannot write the log " << o.log << "\n";
        return false;
    };

    dglink::LinkLimits limits;
    limits.answerMs = static_cast<int>(o.timeoutS * 1000);
    limits.waitDeviceMs = static_cast<int>(o.waitS * 1000);
    size_t total = codes.size(), next = 0;
    Tally tally;
    int rc = kExitDone;
    auto left = [&] {
        size_t n = 0;
        for (size_t i = next; i < codes.size(); ++i)
            n += used.count(codes[i]) ? 0 : 1;
        return n;
    };
    if (left() == 0) std::cout << "dglink: every code of the list has been given already\n";
    while (!g_stop) {
        while (next < codes.size() && used.count(codes[next]))
            ++next;
        if (next == codes.size()) break;
        const std::string &code = codes[next];
        std::cout << "[" << total - left() + 1 << "/" << total << "] waiting for a device on "
                  << o.socket << " (next code " << code << ")" << std::endl;
        auto device = dglink::WaitForDevice(o.socket, limits, g_stop, &why);
        if (!device) {
            if (!g_stop) {
                std::cerr << "dglink: " << why << "\n";
                rc = kExitNoDevice;
            }
            break;
        }
        std::cout << "device connected: waiting for its link (run ?.USB S/N on it)" << std::endl;
        dglink::Outcome out = dglink::RunLink(*device, code, limits, g_stop,
                                              [&] { return record(code, dglink::kSent, ""); });
        device.reset();
        if (out.kind == dglink::Outcome::Kind::Gone && out.timedOut) {
            std::cerr << "dglink: " << out.detail << "\n";
            rc = kExitNoDevice;
            break;
        }
        if (out.kind == dglink::Outcome::Kind::Gone) continue; // left before its link
        Count(tally, out.kind);
        bool sent = out.kind != dglink::Outcome::Kind::NotSent;
        if (!record(sent ? code : "", AnswerOf(out.kind), out.detail)) return kExitBadInput;
        if (sent) used.insert(code);
        std::cout << "device " << tally.devices << ": "
                  << (sent ? code + " " + AnswerOf(out.kind) : std::string("link failed"))
                  << (out.detail.empty() ? "" : " (" + out.detail + ")") << std::endl;
        if (out.kind != dglink::Outcome::Kind::Ok) rc = kExitSomeFailed;
        if (!o.serial.empty() && sent) break;
    }
    std::cout << "summary: " << tally.devices << " device(s): " << tally.ok << " OK, " << tally.ng
              << " NG, " << tally.lost << " without answer, " << tally.failed << " failed; "
              << left() << " of " << total << " code(s) left" << std::endl;
    if (g_stop) return kExitStopped;
    return rc;
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"dglink: writes serial numbers into devices on the USB cable (PC link)"};
    Options o;
    o.socket = DefaultSocket();
    auto *batch = app.add_option("--serials", o.serials,
                                 "serial list: one code per line, at most 16 printable "
                                 "characters; each device gets the next unused code");
    auto *single = app.add_option("--serial", o.serial, "one code for one device (service work)");
    batch->excludes(single);
    auto *logOpt = app.add_option("--log", o.log,
                                  "log of the outcomes (CSV; JSON lines for .json/.jsonl); "
                                  "a batch resumes from it");
    batch->needs(logOpt);
    app.add_option("--socket", o.socket, "the device's USB socket (dgsim --set usb.pc=PATH)")
        ->capture_default_str();
    app.add_option("--wait", o.waitS, "seconds to wait for the next device (0: no limit)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--timeout", o.timeoutS, "seconds to wait for each reply of a device")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--reuse-ng", o.reuseNg, "give codes that a device answered NG once more");
    app.add_flag("--force", o.force, "--serial: give the code even if the log shows it given");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int rc = app.exit(e);
        return rc == 0 ? kExitDone : kExitBadInput;
    }
    if (o.serials.empty() && o.serial.empty()) {
        std::cerr << "dglink: give --serials FILE --log FILE, or --serial CODE\n";
        return kExitBadInput;
    }
    if (o.socket.empty()) {
        std::cerr << "dglink: give --socket PATH (XDG_RUNTIME_DIR is not set for a default)\n";
        return kExitBadInput;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return Run(o);
}
