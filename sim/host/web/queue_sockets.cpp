// Byte queues in memory behind the host's sockets, for the cable between two tabs.
#include "host/web/queue_sockets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace sim {

namespace {

constexpr size_t kBacklog = 4; // as the native listener's queue
constexpr FileResult kBadHandle{-1, EBADF};

} // namespace

std::string QueueSockets::unavailable() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ ? std::string() : why_;
}

// The caller holds mutex_. Numbers only count up from 3, so a closed handle's number doesn't come
// back as another socket, and late use of it answers EBADF.
int QueueSockets::add(Socket s) {
    int h = next_++;
    sockets_.emplace(h, std::move(s));
    return h;
}

// Both ends must be in sockets_ before they are linked, as each stores the other's number: the
// first pair made is 3 and 4, with peers 4 and 3. A remote end is an entry like the near one, and
// its queue holds what the program sent until takeOutgoing collects it. The caller holds mutex_.
int QueueSockets::pair(bool remoteEnd, int *remoteId) {
    Socket far;
    far.remote = remoteEnd;
    int a = add(Socket{});
    int b = add(std::move(far));
    sockets_[a].peer = b;
    sockets_[b].peer = a;
    *remoteId = b;
    return a;
}

FileResult QueueSockets::listen(const std::string &path, bool nonBlocking) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable(path)) return {-1, open_ ? EACCES : ENOTSUP};
    // One listener serves the cable's name for both tabs, so a listener at either end makes the
    // name taken.
    if (listener_ >= 0 || remoteListener_) return {-1, EADDRINUSE};
    Socket s;
    s.listener = true;
    s.nonBlocking = nonBlocking;
    listener_ = add(std::move(s));
    changed_.notify_all();
    return {listener_, 0};
}

// A listener in this process comes before the other tab's. Neither way waits for an accept: the
// near end can send at once, and its bytes wait in the far end's queue.
FileResult QueueSockets::connect(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable(path)) return {-1, open_ ? ECONNREFUSED : ENOTSUP};
    int far = -1;
    if (listener_ >= 0) {
        Socket &l = sockets_[listener_];
        if (l.backlog.size() >= kBacklog) return {-1, EAGAIN};
        int near = pair(false, &far);
        sockets_[listener_].backlog.push_back(far);
        changed_.notify_all();
        return {near, 0};
    }
    if (!remoteListener_) return {-1, ECONNREFUSED};
    int near = pair(true, &far);
    // The worker hears of this connection at its next takeOutgoing, which reports it ahead of its
    // bytes.
    connected_.push_back(far);
    return {near, 0};
}

FileResult QueueSockets::accept(int listener, bool nonBlocking) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Looked up anew in each round, because waiting releases mutex_ and a close may have
        // erased the listener meanwhile. The waiting accept then wakes and answers EBADF.
        auto l = sockets_.find(listener);
        if (l == sockets_.end()) return kBadHandle;
        if (!l->second.listener) return {-1, EINVAL};
        if (!l->second.backlog.empty()) {
            int h = l->second.backlog.front();
            l->second.backlog.pop_front();
            // The flag given here is for the accepted connection; whether accept itself waits
            // depends on the listener's own flag. The other end may have closed already, and then
            // the bytes it left can still be received.
            sockets_[h].nonBlocking = nonBlocking;
            return {h, 0};
        }
        if (l->second.nonBlocking) return {-1, EAGAIN};
        changed_.wait(lock);
    }
}

// Sends what fits and returns that count, so a caller must be ready to send the rest. With the
// limit at 65536 and 65530 bytes queued, a send of 10 takes 6. It waits only when there is no room
// at all.
FileResult QueueSockets::send(int handle, const void *buf, size_t n, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto s = sockets_.find(handle);
        if (s == sockets_.end()) return kBadHandle;
        if (s->second.listener) return {-1, ENOTCONN};
        if (s->second.peer < 0) return {-1, EPIPE};
        std::deque<uint8_t> &to = sockets_[s->second.peer].in;
        size_t limit = s->second.sendLimit;
        // This test also guards the subtraction below: setSendBuffer can put the limit under what
        // is already queued, and the unsigned difference would wrap.
        if (to.size() < limit) {
            size_t k = std::min(n, limit - to.size());
            const auto *p = static_cast<const uint8_t *>(buf);
            to.insert(to.end(), p, p + k);
            changed_.notify_all();
            return {static_cast<int64_t>(k), 0};
        }
        if (!wait || s->second.nonBlocking) return {-1, EAGAIN};
        changed_.wait(lock);
    }
}

FileResult QueueSockets::receive(int handle, void *buf, size_t n, bool wait, bool peek) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto s = sockets_.find(handle);
        if (s == sockets_.end()) return kBadHandle;
        if (s->second.listener) return {-1, ENOTCONN};
        std::deque<uint8_t> &in = s->second.in;
        // Queued bytes come before the check for a closed peer, so the last bytes sent before a
        // close are still received. Only then does 0 mark the end.
        if (!in.empty()) {
            size_t k = std::min(n, in.size());
            std::copy_n(in.begin(), k, static_cast<uint8_t *>(buf));
            if (!peek) in.erase(in.begin(), in.begin() + static_cast<long>(k));
            changed_.notify_all(); // room for the peer's sends
            return {static_cast<int64_t>(k), 0};
        }
        if (s->second.peer < 0) return {0, 0};
        if (!wait || s->second.nonBlocking) return {-1, EAGAIN};
        changed_.wait(lock);
    }
}

unsigned QueueSockets::eventsLocked(int handle) {
    auto s = sockets_.find(handle);
    if (s == sockets_.end()) return kSocketBroken;
    const Socket &k = s->second;
    if (k.listener) return k.backlog.empty() ? 0u : unsigned{kSocketReadable};
    // Readable even with an empty queue, since receive then answers 0 without waiting. Writable is
    // left out because send would answer EPIPE.
    if (k.peer < 0) return kSocketReadable | kSocketPeerClosed | kSocketHungUp;
    unsigned got = k.in.empty() ? 0u : unsigned{kSocketReadable};
    // The same test as in send, so a writable connection takes at least one byte.
    if (sockets_[k.peer].in.size() < k.sendLimit) got |= kSocketWritable;
    return got;
}

FileResult QueueSockets::poll(int handle, unsigned want, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A hang-up or an unknown handle ends the wait even if the caller didn't ask for it. A poll
    // for writable alone, on a connection whose peer has closed, answers hung up.
    const unsigned counted = want | kSocketHungUp | kSocketBroken;
    auto holds = [&] { return eventsLocked(handle) & counted; };
    // A negative timeout waits without limit, and 0 looks once. The events are worked out again
    // after the wait, so a timeout with nothing to report answers 0.
    if (timeoutMs < 0)
        changed_.wait(lock, holds);
    else
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), holds);
    return {static_cast<int64_t>(holds()), 0};
}

FileResult QueueSockets::setSendBuffer(int handle, int bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto s = sockets_.find(handle);
    if (s == sockets_.end()) return kBadHandle;
    if (bytes <= 0) return {-1, EINVAL};
    s->second.sendLimit = static_cast<size_t>(bytes);
    return {0, 0};
}

// The caller holds mutex_. The socket leaves the map before its waiting connections are closed, so
// the recursion works on a map that no longer has it. Those connections have no backlog, so it
// goes one level deep.
void QueueSockets::closeLocked(int handle) {
    auto s = sockets_.find(handle);
    if (s == sockets_.end()) return;
    Socket gone = std::move(s->second);
    sockets_.erase(s);
    if (handle == listener_) listener_ = -1;
    for (int waiting : gone.backlog)
        closeLocked(waiting);
    // The other end stays in the map, so its unread bytes outlive this close. The program closes a
    // local end itself; takeOutgoing erases a remote one.
    if (gone.peer >= 0) sockets_[gone.peer].peer = -1;
    changed_.notify_all();
}

FileResult QueueSockets::close(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sockets_.count(handle) == 0) return kBadHandle;
    closeLocked(handle);
    return {0, 0};
}

void QueueSockets::open(const std::string &cable) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cable_ = cable;
}

void QueueSockets::setRemoteListener(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    remoteListener_ = present;
}

bool QueueSockets::listening() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listener_ >= 0;
}

int QueueSockets::acceptRemote() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The listener is checked first because operator[] would otherwise add an empty socket under
    // -1.
    if (listener_ < 0 || sockets_[listener_].backlog.size() >= kBacklog) return -1;
    int far = -1;
    int near = pair(true, &far);
    // The reverse of a remote connect: the near end waits for the program's accept, and the worker
    // keeps the far end's id.
    sockets_[listener_].backlog.push_back(near);
    changed_.notify_all();
    return far;
}

void QueueSockets::deliver(int id, const uint8_t *bytes, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto s = sockets_.find(id);
    // Bytes for a connection the program has closed are dropped, since no one is left to receive
    // them.
    if (s == sockets_.end() || !s->second.remote || s->second.peer < 0) return;
    std::deque<uint8_t> &to = sockets_[s->second.peer].in;
    to.insert(to.end(), bytes, bytes + n);
    changed_.notify_all();
}

void QueueSockets::hangUp(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto s = sockets_.find(id);
    // Erases the remote end along with bytes not yet taken from it, so takeOutgoing reports no
    // Closed event for what the other tab closed itself. The program's end lives on and reads what
    // was delivered.
    if (s != sockets_.end() && s->second.remote) closeLocked(id);
}

// The order matters to the other tab: new connections first, then for each connection its data
// before its close.
std::vector<OutgoingEvent> QueueSockets::takeOutgoing() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<OutgoingEvent> out;
    for (int id : connected_)
        out.push_back({OutgoingEvent::Connect, id, {}});
    connected_.clear();
    for (auto s = sockets_.begin(); s != sockets_.end();) {
        Socket &k = s->second;
        if (!k.remote) {
            ++s;
            continue;
        }
        if (!k.in.empty()) {
            out.push_back({OutgoingEvent::Data, s->first, {k.in.begin(), k.in.end()}});
            k.in.clear();
            changed_.notify_all(); // room for the program's sends
        }
        // An end whose peer has closed is erased only here, after its last bytes have been taken.
        if (k.peer >= 0) {
            ++s;
            continue;
        }
        out.push_back({OutgoingEvent::Closed, s->first, {}});
        s = sockets_.erase(s);
    }
    return out;
}

} // namespace sim
