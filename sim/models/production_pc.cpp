// The production PC as a state machine over the PC-link messages: each message goes out
// once the device has answered the one before, as dglink's link does.
#include "models/production_pc.h"

#include "core/registry.h"
#include "dglink/device_link.h"
#include "dglink/serial_list.h"

namespace sim {

namespace {

// Both the listing match in after() and the read in next() use this one path, so the file that is
// asked for is the one whose lun was noted.
const char *const kRequestFile = "\\DIAGNOSE\\UMSREPLY.DAT";

using pclink::Message;
using pclink::Type;

// Two flags drive the exchange. receive() hands out the message of the current step and sets
// waiting_; send() takes the device's reply, clears waiting_ and lets after() pick the next step.
// A full run goes Hello, List, Read, Code, Answer, Quit, LinkEnd, and Gone is the end from which
// no step leads back.
class ProductionPc final : public PcPort {
  public:
    ProductionPc(std::string code, std::function<void(const std::string &)> onAnswer)
        : code_(std::move(code)), onAnswer_(std::move(onAnswer)) {}

    [[nodiscard]] const std::string &code() const { return code_; }

    bool acceptPc() override {
        // Only a fresh PC can be accepted: after dropPc() the step is Gone, so the same object
        // never connects a second time.
        if (step_ != Step::Hello || connected_) return false;
        connected_ = true; // on the cable from the start, once
        return true;
    }
    // connected_ stays set when the device ends the link, so the step has to be looked at as well.
    [[nodiscard]] bool pcConnected() const override { return connected_ && step_ != Step::Gone; }
    [[nodiscard]] bool outsideTheClock() const override { return false; }

    Got receive(Message *out, std::string *) override {
        if (!connected_ || step_ == Step::Gone) return Got::Closed;
        // Nothing means the link is still up but has no message now: either a reply is due, or
        // QUIT was answered and the PC waits for the device to end the link.
        if (waiting_ || step_ == Step::LinkEnd) return Got::Nothing;
        *out = next();
        // Holds back the next message until send() has seen a reply; without it the same step
        // would be sent again at every poll.
        waiting_ = true;
        return Got::Message;
    }

    bool send(const Message &m, std::string *why) override {
        if (!connected_) {
            *why = "no PC is connected";
            return false;
        }
        // Looked at before waiting_, because the device may end the link when no reply is due.
        if (m.type == Type::Error || m.type == Type::LinkEnded) {
            step_ = Step::Gone; // cut off, or the device ended its link: the PC leaves
            return true;
        }
        // A message without a question before it is taken and dropped, so it cannot move the step.
        if (!waiting_) return true; // nothing was asked
        waiting_ = false;
        step_ = after(m);
        return true;
    }

    void dropPc() override {
        connected_ = false;
        step_ = Step::Gone;
    }

  private:
    enum class Step { Hello, List, Read, Code, Answer, Quit, LinkEnd, Gone };
    std::string code_;
    std::function<void(const std::string &)> onAnswer_;
    Step step_ = Step::Hello;
    bool connected_ = false, waiting_ = false;
    uint8_t requestLun_ = 0;

    [[nodiscard]] Message next() const {
        Message m;
        switch (step_) {
        case Step::Hello:
            m.type = Type::Hello;
            break;
        case Step::List:
            m.type = Type::List;
            break;
        case Step::Read:
            m.type = Type::Read;
            m.lun = requestLun_;
            m.text = kRequestFile;
            break;
        case Step::Code:
            m.type = Type::Request;
            m.text = code_;
            break;
        case Step::Answer:
            m.type = Type::Answer;
            break;
        // In practice this is Quit, since receive() returns before calling next() in LinkEnd and
        // Gone. QUIT travels as the same Request type as the code.
        default:
            m.type = Type::Request;
            m.text = "QUIT";
            break;
        }
        return m;
    }

    // Where the link goes after the device's reply; a reply out of turn ends it, as it
    // ends dglink's.
    Step after(const Message &reply) {
        switch (step_) {
        case Step::Hello:
            return reply.type == Type::HelloReply ? Step::List : Step::Gone;
        case Step::List:
            if (reply.type != Type::Listing) return Step::Gone;
            for (const pclink::Entry &e : reply.entries)
                if (e.path == kRequestFile) {
                    // Kept for the Read step, which must name the lun the listing gave for the
                    // file.
                    requestLun_ = e.lun;
                    return Step::Read;
                }
            return Step::Gone; // no request file: nothing to answer
        case Step::Read:
            // A file that cannot be read or does not pass the check still leads to QUIT, so the
            // link closes in order but the code is never given.
            if (reply.type != Type::FileData || reply.status != pclink::kFileOk) return Step::Quit;
            return dglink::CheckRequestFile(reply.text).empty() ? Step::Code : Step::Quit;
        case Step::Code:
            return reply.type == Type::RequestDone ? Step::Answer : Step::Gone;
        case Step::Answer:
            if (reply.type != Type::AnswerText) return Step::Gone;
            // Called before the step moves on, so the answer is known even if QUIT then goes
            // wrong.
            if (onAnswer_) onAnswer_(reply.text);
            return Step::Quit;
        case Step::Quit:
            return reply.type == Type::RequestDone ? Step::LinkEnd : Step::Gone;
        default:
            return Step::Gone;
        }
    }
};

} // namespace

std::unique_ptr<PcPort> MakeProductionPc(const std::string &code,
                                         std::function<void(const std::string &)> onAnswer) {
    return std::make_unique<ProductionPc>(code, std::move(onAnswer));
}

void RegisterProductionPcKeys(Registry &r, PcLink &l) {
    // Shared by the keys and by the callback inside the PC, so the text lives as long as any of
    // them does.
    auto answer = std::make_shared<std::string>();
    r.add(
        "usb.pc.serial",
        [&l] {
            // The port may be empty or hold another kind of PC; the cast then gives null and the
            // key reads as empty.
            auto *pc = dynamic_cast<const ProductionPc *>(l.port.get());
            return pc ? pc->code() : std::string();
        },
        [&l, answer](const std::string &v) -> std::string {
            if (!v.empty())
                if (std::string e = dglink::CheckCode(v); !e.empty())
                    return e + " (a code is 1..16 printable characters, not QUIT)";
            // Done only after the code has passed, so a refused value leaves the present PC and
            // its answer alone.
            answer->clear();
            PcLinkReplacePort(l, v.empty() ? nullptr
                                           : MakeProductionPc(v, [answer](const std::string &a) {
                                                 *answer = a;
                                             }));
            return {};
        },
        {.persist = false,
         .help = "a production PC on the cable that gives this serial code, then QUIT"});
    r.addReadOnly(
        "usb.pc.answer", [answer] { return *answer; },
        "what the device answered the production PC's code (OK, NG), empty before");
}

} // namespace sim
