// One station's work on one device socket: wait for a device, run its link with the next
// code of the ledger, record the answer, wait for the next. A station may serve several
// sockets at once, one thread each.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ledger.h"
#include "ledger_log.h"
#include "session.h"

namespace dglink {

// The lines a station prints, one at a time whichever port prints them.
class Console {
  public:
    void line(const std::string &port, const std::string &text);
    void error(const std::string &port, const std::string &text);

  private:
    std::mutex mutex_;
};

struct PortJob {
    std::string socket;
    std::string station;
    Ledger *ledger = nullptr;
    LogLedger *failures = nullptr; // the log for links that failed before a code, if any
    LinkLimits limits;
    bool reuseNg = false;
    std::string serial; // --serial: this one code, for one device
    bool force = false; // --serial given again whatever the log shows
};

struct PortTally {
    int devices = 0, ok = 0, ng = 0, lost = 0, failed = 0;
    bool noDevice = false;    // no device came within the wait
    bool ledgerError = false; // the ledger could not be read or written
};

// Serves devices on job.socket until the codes are given, no device comes, or stop. done
// is set when this port finds nothing left to give (the other ports then stop waiting).
void ServePort(const PortJob &job, std::atomic<bool> &stop, std::atomic<bool> &done,
               Console &console, PortTally *tally);

// Codes a station may still give: free ones (and NG ones with reuseNg).
[[nodiscard]] size_t CodesLeft(const std::map<CodeState, size_t> &counts, bool reuseNg);

} // namespace dglink
