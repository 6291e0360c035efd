// The log-backed ledger: a code's state is what its last records say.
#include "ledger_log.h"

#include <algorithm>

namespace dglink {

namespace {

// Rebuilds each code's state by replaying log records and keeps it current as codes are given and
// answered. The constructor feeds the old records to apply; later claims and answers go through
// record, which writes the log and then calls the same apply, so a restart from the log reaches
// the same states. importCodes supplies the list whose order claim follows. Public methods that
// touch this state take mutex_; the private helpers do not lock.
CodeState FromAnswer(const std::string &answer) {
    if (answer == kSent) return CodeState::Sent;
    if (answer == kOk) return CodeState::Ok;
    if (answer == kNg) return CodeState::Ng;
    return CodeState::Unknown; // LOST: it may have been stored
}

const char *AnswerFor(CodeState s) {
    switch (s) {
    case CodeState::Ok:
        return kOk;
    case CodeState::Ng:
        return kNg;
    // Everything but ok and ng becomes LOST, which keeps claim from giving the code again.
    default:
        return kLost;
    }
}

} // namespace

LogLedger::LogLedger(std::unique_ptr<BatchLog> log) : log_(std::move(log)) {
    if (log_)
        for (const LogRecord &r : log_->records())
            apply(r);
}

// A give that may have stored the code (OK, or LOST) keeps it given even when a later give
// is answered NG.
void LogLedger::apply(const LogRecord &r) {
    if (r.code.empty() || r.answer == kFail) return;
    Gives &g = gives_[r.code];
    CodeState s = FromAnswer(r.answer);
    // After SENT, OK, SENT, NG stored is Ok, so the state returns to Ok and the code is not
    // offered again; after SENT, NG alone stored is still Free and the state is Ng.
    g.state = s == CodeState::Ng && g.stored != CodeState::Free ? g.stored : s;
    if (s == CodeState::Ok || s == CodeState::Unknown) g.stored = s;
}

CodeState LogLedger::stateOf(const std::string &code) const {
    auto it = gives_.find(code);
    return it == gives_.end() ? CodeState::Free : it->second.state;
}

// The caller holds mutex_, which cannot be locked twice. If the log write fails, the state in
// memory stays as it was and claim hands out no code.
bool LogLedger::record(const std::string &code, const char *answer, const std::string &detail,
                       std::string *why) {
    LogRecord r{NowUtc(), code, answer, detail};
    if (log_ && !log_->write(code, answer, detail)) {
        *why = "cannot write the log";
        return false;
    }
    apply(r);
    return true;
}

bool LogLedger::forceClaim(const std::string &code, std::string *why) {
    std::lock_guard<std::mutex> hold(mutex_);
    return record(code, kSent, "", why);
}

bool LogLedger::importCodes(const std::vector<std::string> &codes, size_t *added, std::string *) {
    std::lock_guard<std::mutex> hold(mutex_);
    *added = 0;
    for (const std::string &c : codes) {
        // A repeated code is added once, so A, B, A gives 2. What the log says of a code is kept
        // apart in gives_ and still counts.
        if (std::find(codes_.begin(), codes_.end(), c) != codes_.end()) continue;
        codes_.push_back(c);
        ++*added;
    }
    return true;
}

bool LogLedger::claim(const Giver &, bool reuseNg, std::string *code, std::string *why) {
    std::lock_guard<std::mutex> hold(mutex_);
    code->clear();
    // Two passes over the list let free codes go before NG ones: with A as NG and B free, B is
    // taken first. Running out returns true with an empty code; false means the log could not be
    // written.
    for (CodeState want : {CodeState::Free, CodeState::Ng}) {
        if (want == CodeState::Ng && !reuseNg) break;
        for (const std::string &c : codes_) {
            if (stateOf(c) != want) continue;
            if (!record(c, kSent, "", why)) return false;
            *code = c;
            return true;
        }
    }
    return true;
}

bool LogLedger::claimCode(const Giver &, const std::string &code, bool reuseNg, std::string *why) {
    std::lock_guard<std::mutex> hold(mutex_);
    // stateOf answers Free for a code without records, so a code outside the list can be claimed
    // too.
    CodeState s = stateOf(code);
    if (s != CodeState::Free && !(reuseNg && s == CodeState::Ng)) {
        *why = "the log shows " + code + " given to a device already (" + StateName(s) + ")";
        return false;
    }
    return record(code, kSent, "", why);
}

bool LogLedger::finish(const Giver &, const std::string &code, CodeState state,
                       const std::string &detail, std::string *why) {
    std::lock_guard<std::mutex> hold(mutex_);
    return record(code, AnswerFor(state), detail, why);
}

bool LogLedger::release(const std::string &, std::string *why) {
    *why = "a log cannot release a code; keep the batch in a --ledger for that";
    return false;
}

bool LogLedger::noteFailure(const std::string &detail, std::string *why) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The empty code makes apply skip the record, so no code's state changes.
    return record("", kFail, detail, why);
}

bool LogLedger::rows(std::vector<LedgerRow> *out, std::string *) {
    std::lock_guard<std::mutex> hold(mutex_);
    out->clear();
    // Only codes of the list are shown; station, device, pid and times keep their defaults.
    for (const std::string &c : codes_) {
        LedgerRow r;
        r.code = c;
        r.state = stateOf(c);
        out->push_back(r);
    }
    return true;
}

bool LogLedger::counts(std::map<CodeState, size_t> *out, std::string *) {
    std::lock_guard<std::mutex> hold(mutex_);
    out->clear();
    for (const std::string &c : codes_)
        ++(*out)[stateOf(c)];
    return true;
}

} // namespace dglink
