// The PC link's wire protocol between the production PC (dglink) and the simulated
// device's USB port: length-prefixed binary messages, every field bounded, so that either
// side can check a message whole before it acts on it. See docs/pclink.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pclink {

constexpr uint16_t kVersion = 1;
constexpr char kMagic[4] = {'D', 'G', 'L', 'K'};

// Bounds of every field; a message past one of them is malformed.
constexpr size_t kMaxPath = 63;        // a file's path from its disk's root
constexpr size_t kMaxPassThrough = 64; // request text, answer text
constexpr size_t kMaxFileData = 4096;  // bytes of a file a read returns
constexpr size_t kMaxEntries = 32;     // files a listing holds
constexpr size_t kMaxReason = 120;     // text of an error message
constexpr uint32_t kMaxBody = 4200;    // the largest body of any message
constexpr size_t kHeaderSize = 4;      // 32-bit little-endian body length

enum class Type : uint8_t {
    // PC -> device
    Hello = 0x01,   // magic, version: must come first
    List = 0x02,    // the files of the disks the PC sees
    Read = 0x03,    // lun, path
    Request = 0x04, // pass-through request (state 0): text
    Answer = 0x05,  // pass-through read (nonzero state)
    // device -> PC
    HelloReply = 0x81,  // magic, version
    Listing = 0x82,     // entries
    FileData = 0x83,    // status, file size, data (at most kMaxFileData bytes)
    RequestDone = 0x84, // the request was handed to the device
    AnswerText = 0x85,  // text
    LinkEnded = 0x86,   // the device's mass-storage service stopped
    Error = 0xFF,       // reason; the sender closes the connection after it
};

enum class From { Pc, Device };

struct Entry {
    uint8_t lun = 0; // the disk, in the order the PC sees them
    std::string path;
    uint32_t size = 0;
};

// FileData status.
constexpr uint8_t kFileOk = 0;
constexpr uint8_t kFileMissing = 1;

struct Message {
    Type type = Type::Hello;
    uint16_t version = kVersion; // Hello, HelloReply
    uint8_t lun = 0;             // Read
    uint8_t status = kFileOk;    // FileData
    uint32_t size = 0;           // FileData: the whole file's size
    std::string text;            // Read: path; Request, AnswerText; FileData: data; Error
    std::vector<Entry> entries;  // Listing
};

[[nodiscard]] bool SentBy(Type t, From from);
[[nodiscard]] const char *TypeName(Type t);

// The whole frame, header included. A message that breaks a bound is cut to it.
[[nodiscard]] std::vector<uint8_t> Encode(const Message &m);

// Checks one body (without its header) sent by `from`; empty with *why set when malformed.
[[nodiscard]] std::optional<Message> DecodeBody(const uint8_t *body, size_t n, From from,
                                                std::string *why);

// Collects frames from a byte stream.
class FrameReader {
  public:
    explicit FrameReader(From from) : from_(from) {}
    void feed(const uint8_t *data, size_t n);
    enum class Result { NeedMore, Ready, Bad };
    // Ready: *out holds the next message. Bad: *why says what was wrong; the stream cannot
    // be read further.
    Result next(Message *out, std::string *why);
    [[nodiscard]] size_t buffered() const { return buf_.size(); }

  private:
    From from_;
    std::vector<uint8_t> buf_;
};

// Helpers both sides use on texts.
[[nodiscard]] bool PrintableAscii(const std::string &s);

} // namespace pclink
