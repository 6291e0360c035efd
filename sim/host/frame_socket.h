// Framed messages over a local (Unix-domain) stream socket, for simulated cables between
// processes: two dgsim units, dgsim and a PC tool. A frame is a 16-bit type and a payload of
// at most kMaxFramePayload bytes; everything received is checked against that bound, and
// only a peer of the same user is accepted.
//
// Wire format, little-endian: type (2 bytes), payload length (4 bytes), payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

constexpr size_t kMaxFramePayload = 65536;
constexpr size_t kFrameHeaderBytes = 6;

struct Frame {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
};

enum class Received {
    Frame,   // *out holds the next frame
    Timeout, // nothing complete arrived in time
    Closed,  // the peer closed its end (or the connection broke)
    Bad,     // the peer sent a frame longer than the bound; the socket is closed
};

class FrameSocket {
  public:
    explicit FrameSocket(int fd) : fd_(fd) {} // a handle of the host's sockets
    ~FrameSocket();
    FrameSocket(const FrameSocket &) = delete;
    FrameSocket &operator=(const FrameSocket &) = delete;

    // Connects to the listener at path, trying again until timeoutMs of wall time passed
    // (the listener may start later). Null with *error on failure.
    static std::unique_ptr<FrameSocket> Connect(const std::string &path, int timeoutMs,
                                                std::string *error);

    // The whole frame is written, or false (the peer has gone; a payload over the bound).
    [[nodiscard]] bool send(uint16_t type, const void *data, size_t n);
    [[nodiscard]] bool send(uint16_t type, const std::vector<uint8_t> &payload) {
        return send(type, payload.data(), payload.size());
    }
    // Waits up to timeoutMs (0: only what is there, -1: no limit) for one whole frame.
    [[nodiscard]] Received receive(Frame *out, int timeoutMs);
    [[nodiscard]] bool open() const { return fd_ >= 0; }
    void close();

  private:
    int fd_;
    std::vector<uint8_t> buffer_; // bytes of frames not yet complete
    bool takeFrame(Frame *out, bool *bad);
};

class FrameListener {
  public:
    ~FrameListener(); // closes, and removes the socket file if it is still its own
    FrameListener(const FrameListener &) = delete;
    FrameListener &operator=(const FrameListener &) = delete;

    // Listens at path, for this user's processes only. A stale socket file there (nobody
    // listens on it) is replaced; a live socket and any other file are refused.
    static std::unique_ptr<FrameListener> Listen(const std::string &path, std::string *error);
    // Waits up to timeoutMs for a peer; null with *error on timeout or a refused peer.
    std::unique_ptr<FrameSocket> accept(int timeoutMs, std::string *error);

  private:
    FrameListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    static std::unique_ptr<FrameListener> ListenByName(const std::string &path, std::string *error);
    int fd_;
    std::string path_;
    uint64_t dev_ = 0; // the socket file this listener made
    uint64_t ino_ = 0;
};

// Little-endian field helpers for payloads.
void PutU16(std::vector<uint8_t> &out, uint16_t v);
void PutU32(std::vector<uint8_t> &out, uint32_t v);
void PutU64(std::vector<uint8_t> &out, uint64_t v);
// Read at *at and advance; false when the payload is too short.
bool GetU16(const std::vector<uint8_t> &in, size_t *at, uint16_t *v);
bool GetU32(const std::vector<uint8_t> &in, size_t *at, uint32_t *v);
bool GetU64(const std::vector<uint8_t> &in, size_t *at, uint64_t *v);

} // namespace sim
