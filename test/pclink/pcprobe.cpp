// pcprobe: a PC on the device's USB socket that does exactly the steps it is given, for the
// PC link's end-to-end tests (a link without a request, a cable pulled, bad messages).
//   pcprobe SOCKET STEP...
// Steps: hello, list, read PATH, send TEXT, answer, expect-answer TEXT, raw HEX (bytes as
// they are, no framing), expect-error (the device cuts the connection with a reason),
// wait-end (the device's service stops), close, flood N (N list requests, no reply read:
// a PC that stops reading), drain (reads until the device closes; prints the last message),
// sleep S. Every reply is printed; exit 0 when every step got the reply it asks for, 1
// otherwise.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pclink/connection.h"

namespace {

using pclink::Message;
using pclink::Type;

constexpr int kReplyMs = 20000;

std::unique_ptr<pclink::Connection> Connect(const std::string &path) {
    std::string why;
    for (int i = 0; i < 200; ++i) {
        int fd = pclink::ConnectUnix(path, &why);
        if (fd >= 0) return std::make_unique<pclink::Connection>(fd, pclink::From::Device);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("cannot connect: %s\n", why.c_str());
    return nullptr;
}

void Print(const Message &m) {
    std::printf("%s", pclink::TypeName(m.type));
    for (const pclink::Entry &e : m.entries)
        std::printf(" %d:%s(%u)", e.lun, e.path.c_str(), e.size);
    if (!m.text.empty()) std::printf(" '%s'", m.text.c_str());
    std::printf("\n");
}

bool Reply(pclink::Connection &c, Type want, Message *m) {
    std::string why;
    switch (c.receive(m, kReplyMs, &why)) {
    case pclink::Connection::Got::Message:
        Print(*m);
        return m->type == want;
    case pclink::Connection::Got::Nothing:
        std::printf("no reply\n");
        return false;
    case pclink::Connection::Got::Closed:
        std::printf("closed\n");
        return false;
    case pclink::Connection::Got::Bad:
        std::printf("bad: %s\n", why.c_str());
        return false;
    }
    return false;
}

bool Ask(pclink::Connection &c, Type t, const std::string &text, Type want, Message *m) {
    Message out;
    out.type = t;
    out.text = text;
    std::string why;
    if (!c.send(out, &why)) {
        std::printf("send failed: %s\n", why.c_str());
        return false;
    }
    return Reply(c, want, m);
}

bool Raw(int fd, const std::string &hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Reads every message until the device closes the connection; the last one is printed.
bool Drain(pclink::Connection &c) {
    Message m, last;
    std::string why;
    int count = 0;
    for (;;) {
        switch (c.receive(&m, kReplyMs, &why)) {
        case pclink::Connection::Got::Message:
            last = m;
            ++count;
            continue;
        case pclink::Connection::Got::Closed:
            std::printf("closed after %d message(s), the last: ", count);
            Print(last);
            return true;
        default:
            std::printf("no close: %s\n", why.c_str());
            return false;
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pcprobe SOCKET STEP...\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each reply is seen as it comes
    // The raw step needs the socket itself: keep a second descriptor of it.
    auto c = Connect(argv[1]);
    if (!c) return 1;
    Message m;
    for (int i = 2; i < argc; ++i) {
        std::string step = argv[i];
        std::string arg = i + 1 < argc ? argv[i + 1] : "";
        bool ok = true;
        std::printf("> %s\n", step.c_str());
        if (step == "hello") {
            ok = Ask(*c, Type::Hello, "", Type::HelloReply, &m);
        } else if (step == "list") {
            ok = Ask(*c, Type::List, "", Type::Listing, &m);
        } else if (step == "read") {
            ok = Ask(*c, Type::Read, arg, Type::FileData, &m);
            ++i;
        } else if (step == "send") {
            ok = Ask(*c, Type::Request, arg, Type::RequestDone, &m);
            ++i;
        } else if (step == "answer" || step == "expect-answer") {
            ok = Ask(*c, Type::Answer, "", Type::AnswerText, &m);
            if (step == "expect-answer") ok = ok && m.text == arg, ++i;
        } else if (step == "raw") {
            ok = Raw(c->fd(), arg);
            ++i;
        } else if (step == "expect-error") {
            ok = Reply(*c, Type::Error, &m);
        } else if (step == "wait-end") {
            ok = Reply(*c, Type::LinkEnded, &m);
        } else if (step == "flood") {
            Message list;
            list.type = Type::List;
            std::string why;
            // The device may cut the PC off before all are sent: drain tells.
            for (int n = std::stoi(arg); n > 0; --n)
                if (!c->send(list, &why)) {
                    std::printf("flood stopped: %s\n", why.c_str());
                    break;
                }
            ++i;
        } else if (step == "drain") {
            ok = Drain(*c);
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg) * 1000));
            ++i;
        } else if (step == "close") {
            c.reset();
            return 0;
        } else {
            std::fprintf(stderr, "pcprobe: unknown step %s\n", step.c_str());
            return 2;
        }
        if (!ok) {
            std::printf("step %s failed\n", step.c_str());
            return 1;
        }
    }
    return 0;
}
