// A ledger kept in one station's log (--log without --ledger): the codes of the list in
// memory, each give and answer a record of the locked log, so a restart resumes from it.
#pragma once

#include <memory>
#include <mutex>

#include "batch_log.h"
#include "ledger.h"

namespace dglink {

class LogLedger final : public Ledger {
  public:
    // Takes the open log; without one (a --serial run) nothing is kept after the run.
    explicit LogLedger(std::unique_ptr<BatchLog> log);

    bool importCodes(const std::vector<std::string> &codes, size_t *added,
                     std::string *why) override;
    bool claim(const Giver &giver, bool reuseNg, std::string *code, std::string *why) override;
    bool claimCode(const Giver &giver, const std::string &code, bool reuseNg,
                   std::string *why) override;
    bool finish(const Giver &giver, const std::string &code, CodeState state,
                const std::string &detail, std::string *why) override;
    bool release(const std::string &code, std::string *why) override;
    bool rows(std::vector<LedgerRow> *out, std::string *why) override;
    bool counts(std::map<CodeState, size_t> *out, std::string *why) override;
    // A link that failed before a code was sent, for the log.
    bool noteFailure(const std::string &detail, std::string *why);
    // --force: this code is given again whatever the log shows.
    bool forceClaim(const std::string &code, std::string *why);

  private:
    struct Gives {
        CodeState state = CodeState::Free;
        CodeState stored = CodeState::Free; // ok or unknown once a give may have stored it
    };
    void apply(const LogRecord &r);
    CodeState stateOf(const std::string &code) const;
    bool record(const std::string &code, const char *answer, const std::string &detail,
                std::string *why);

    std::mutex mutex_;
    std::unique_ptr<BatchLog> log_;
    std::vector<std::string> codes_;
    std::map<std::string, Gives> gives_;
};

} // namespace dglink
