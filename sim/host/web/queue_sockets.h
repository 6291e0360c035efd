// The host's sockets of a web page: byte queues in memory, for the cable to a device in
// another tab. They work only once the page joins a cable (open), and only at the cable's
// name. Connections pair up inside this process (a listener and a connect here) or with a
// connection of the other tab: the page's worker carries those bytes, taking what the
// program sent (takeOutgoing) and handing in what came (deliver). Every call is thread-safe:
// the program thread sends and waits, the worker's thread carries.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/host_sockets.h"

namespace sim {

// What a connection to the other tab did since the worker last looked.
struct OutgoingEvent {
    enum Kind { Connect, Data, Closed };
    Kind kind;
    int id; // the connection, as deliver and hangUp name it
    std::vector<uint8_t> bytes;
};

class QueueSockets final : public HostSockets {
  public:
    explicit QueueSockets(std::string unavailableWhy) : why_(std::move(unavailableWhy)) {}

    std::string unavailable() override;
    size_t maxPathLength() override { return 107; }
    bool listenersMakeFiles() override { return false; }
    FileResult listen(const std::string &path, bool nonBlocking) override;
    FileResult connect(const std::string &path) override;
    FileResult accept(int listener, bool nonBlocking) override;
    bool peerIsThisUser(int) override { return true; } // the same page's origin only
    FileResult send(int handle, const void *buf, size_t n, bool wait) override;
    FileResult receive(int handle, void *buf, size_t n, bool wait, bool peek) override;
    FileResult poll(int handle, unsigned want, int timeoutMs) override;
    FileResult setSendBuffer(int handle, int bytes) override;
    FileResult close(int handle) override;

    // The worker's side.
    void open(const std::string &cable);  // sockets at the name cable work from now on
    void setRemoteListener(bool present); // the other tab listens at the cable's name
    [[nodiscard]] bool listening();       // this process listens at the cable's name
    // The other tab connects to this process's listener: the connection's id, or -1 when
    // none listens or its queue is full.
    int acceptRemote();
    void deliver(int id, const uint8_t *bytes, size_t n); // what the other tab sent
    void hangUp(int id);                                  // the other tab closed it
    std::vector<OutgoingEvent> takeOutgoing();

  private:
    struct Socket {
        bool listener = false;
        bool nonBlocking = false;
        std::deque<int> backlog;  // a listener's connections not yet accepted
        int peer = -1;            // a connection's other end (-1: closed)
        bool remote = false;      // the worker carries this end to the other tab
        std::deque<uint8_t> in;   // bytes the peer sent, not yet received
        size_t sendLimit = 65536; // the most the peer's queue holds from this end
    };

    int add(Socket s);
    int pair(bool remoteEnd, int *remoteId); // a connection: this process's end
    void closeLocked(int handle);
    unsigned eventsLocked(int handle);
    bool usable(const std::string &path) const { return open_ && path == cable_; }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string why_;
    bool open_ = false;
    std::string cable_;
    bool remoteListener_ = false;
    int listener_ = -1; // the handle listening at the cable's name
    std::map<int, Socket> sockets_;
    std::vector<int> connected_; // remote ends made by a connect, for the worker
    int next_ = 3;
};

// The page's sockets: the host's sockets of a WebAssembly build (host/web/web_host.cpp).
QueueSockets &PageSockets();

} // namespace sim
