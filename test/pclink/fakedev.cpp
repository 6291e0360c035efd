// fakedev: a device on the PC link that serves one link fast, for dglink's tests (many
// devices at once, killed at any moment). It listens on SOCKET, answers hello, lists the
// request file, stores the code it is sent in DIR/tad (a temporary file, synced, renamed)
// and then marks DIR/shown (the device showed success), answers OK, and ends after QUIT.
//   fakedev SOCKET DIR [--answer TEXT] [--silent] [--stall]
// --answer: the answer text instead of OK (the code is still stored). --silent: takes the
// PC and never answers its hello (a busy device). --stall: stores the code and then never
// answers again (a device that hangs in its link).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "pclink/connection.h"

namespace {

using pclink::Message;
using pclink::Type;

bool WriteDurably(const std::string &dir, const std::string &name, const std::string &data) {
    std::string tmp = dir + "/" + name + ".tmp", path = dir + "/" + name;
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok =
        write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) return false;
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);
        close(d);
    }
    return true;
}

int Listen(const std::string &path) {
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(fd, 4) != 0) {
        std::perror("fakedev: listen");
        return -1;
    }
    return fd;
}

Message Reply(const Message &req, const std::string &dir, const std::string &answer, bool *stored,
              bool *quit) {
    Message m;
    switch (req.type) {
    case Type::Hello:
        m.type = Type::HelloReply;
        break;
    case Type::List:
        m.type = Type::Listing;
        m.entries.push_back({0, "\\DIAGNOSE\\UMSREPLY.DAT", 32});
        break;
    case Type::Read:
        m.type = Type::FileData;
        m.text = "CMD$CODE Z:\\DIAGNOSE\\UMSRECV.DAT";
        m.size = static_cast<uint32_t>(m.text.size());
        break;
    case Type::Request:
        m.type = Type::RequestDone;
        if (req.text == "QUIT") {
            *quit = true;
        } else {
            *stored = WriteDurably(dir, "tad", req.text) && WriteDurably(dir, "shown", "");
        }
        break;
    default:
        m.type = Type::AnswerText;
        m.text = !*stored ? "NG" : answer;
        break;
    }
    return m;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fakedev SOCKET DIR [--answer TEXT] [--silent]\n");
        return 2;
    }
    std::string socketPath = argv[1], dir = argv[2], answer = "OK";
    bool silent = false, stall = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--answer" && i + 1 < argc) answer = argv[++i];
        if (a == "--silent") silent = true;
        if (a == "--stall") stall = true;
    }
    int listener = Listen(socketPath);
    if (listener < 0) return 1;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return 1;
    if (silent) {
        for (;;)
            pause();
    }
    pclink::Connection pc(fd, pclink::From::Pc);
    bool stored = false, quit = false;
    for (;;) {
        Message req;
        std::string why;
        switch (pc.receive(&req, 60000, &why)) {
        case pclink::Connection::Got::Message:
            break;
        default:
            return stored ? 0 : 1;
        }
        Message reply = Reply(req, dir, answer, &stored, &quit);
        while (stall && stored)
            pause();
        if (!pc.send(reply, &why)) return 1;
        if (quit) {
            Message end;
            end.type = Type::LinkEnded;
            (void)pc.send(end, &why);
            unlink(socketPath.c_str());
            return 0;
        }
    }
}
