// The PC link's messages: encoding, and the checks that every received body passes before
// either side looks at it.
#include "pclink/protocol.h"

#include <cstring>

namespace pclink {

namespace {

// Turns messages into length-prefixed frames and back. Encode writes the fields through Writer and
// cuts what is too long; in the other direction FrameReader gathers stream bytes until a frame is
// complete and hands its body to DecodeBody, which checks type and sender, has DecodeFields read
// the fields through Reader, and refuses leftover bytes. The switches in Encode and DecodeFields
// must agree field by field, in order and width; numbers go low byte first.
class Writer {
  public:
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void bytes(const std::string &s) { out.insert(out.end(), s.begin(), s.end()); }
    // A text with a one-byte length, cut to max.
    void text8(const std::string &s, size_t max) {
        // The length has to fit one byte; the limits passed here are 63, 64 and 120.
        std::string cut = s.substr(0, max);
        u8(static_cast<uint8_t>(cut.size()));
        bytes(cut);
    }
    std::vector<uint8_t> out;
};

// Reads fields from the front of a borrowed buffer, which must outlive it. at_ never passes n_, so
// n_ - at_ is the count of bytes left and cannot wrap; a read that asks for more returns false and
// moves nothing.
class Reader {
  public:
    Reader(const uint8_t *p, size_t n) : p_(p), n_(n) {}
    bool u8(uint8_t *v) {
        if (n_ - at_ < 1) return false;
        *v = p_[at_++];
        return true;
    }
    bool u16(uint16_t *v) {
        if (n_ - at_ < 2) return false;
        *v = static_cast<uint16_t>(p_[at_] | p_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool u32(uint32_t *v) {
        if (n_ - at_ < 4) return false;
        *v = static_cast<uint32_t>(p_[at_]) | static_cast<uint32_t>(p_[at_ + 1]) << 8 |
             static_cast<uint32_t>(p_[at_ + 2]) << 16 | static_cast<uint32_t>(p_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    bool bytes(size_t len, std::string *s) {
        if (n_ - at_ < len) return false;
        s->assign(reinterpret_cast<const char *>(p_ + at_), len);
        at_ += len;
        return true;
    }
    [[nodiscard]] bool done() const { return at_ == n_; }

  private:
    const uint8_t *p_;
    size_t n_;
    size_t at_ = 0;
};

std::optional<Message> Fail(std::string *why, const std::string &text) {
    if (why) *why = text;
    return std::nullopt;
}

bool ValidPath(const std::string &p) {
    return !p.empty() && p.size() <= kMaxPath && p[0] == '\\' && PrintableAscii(p);
}

// Fills the fields of a body whose type is known; false when it is malformed.
bool DecodeFields(Reader &r, Message &m, std::string *why) {
    // A body that ends too early returns false with *why left empty; DecodeBody then calls it
    // malformed with no further reason.
    uint8_t len = 0;
    switch (m.type) {
    case Type::Hello:
    case Type::HelloReply: {
        std::string magic;
        if (!r.bytes(sizeof kMagic, &magic) || !r.u16(&m.version)) return false;
        // The version is read but not compared: a hello with another version still decodes, so a
        // caller that cares must compare it.
        if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) {
            *why = "not a PC link peer (bad magic)";
            return false;
        }
        return true;
    }
    case Type::List:
    case Type::Answer:
    case Type::RequestDone:
    case Type::LinkEnded:
        return true;
    case Type::Read:
        if (!r.u8(&m.lun) || !r.u8(&len) || !r.bytes(len, &m.text)) return false;
        if (!ValidPath(m.text)) *why = "a path must be 1..63 printable characters from '\\'";
        return ValidPath(m.text);
    case Type::Request:
        if (!r.u8(&len) || !r.bytes(len, &m.text)) return false;
        if (len == 0 || len > kMaxPassThrough) *why = "a request must be 1..64 bytes";
        return len > 0 && len <= kMaxPassThrough;
    case Type::AnswerText:
        if (!r.u8(&len) || !r.bytes(len, &m.text)) return false;
        if (len > kMaxPassThrough) *why = "an answer must be at most 64 bytes";
        return len <= kMaxPassThrough;
    case Type::FileData: {
        uint16_t n = 0;
        if (!r.u8(&m.status) || !r.u32(&m.size) || !r.u16(&n) || !r.bytes(n, &m.text)) return false;
        // The data may be just the start of the file: 4096 bytes of a 10000-byte file pass, 101
        // bytes of a file said to hold 100 do not.
        if (n > kMaxFileData || n > m.size) *why = "file data longer than the file or 4096";
        return n <= kMaxFileData && n <= m.size;
    }
    case Type::Listing: {
        uint8_t count = 0;
        if (!r.u8(&count)) return false;
        if (count > kMaxEntries) {
            *why = "a listing holds at most 32 files";
            return false;
        }
        for (int i = 0; i < count; ++i) {
            Entry e;
            if (!r.u8(&e.lun) || !r.u32(&e.size) || !r.u8(&len) || !r.bytes(len, &e.path))
                return false;
            if (!ValidPath(e.path)) {
                *why = "a listed path is not a path";
                return false;
            }
            m.entries.push_back(std::move(e));
        }
        return true;
    }
    case Type::Error:
        if (!r.u8(&len) || !r.bytes(len, &m.text)) return false;
        if (len > kMaxReason || !PrintableAscii(m.text)) *why = "a bad error text";
        return len <= kMaxReason && PrintableAscii(m.text);
    }
    return false;
}

} // namespace

bool PrintableAscii(const std::string &s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

bool SentBy(Type t, From from) {
    // The top bit of the type byte tells the side: 0x05 comes from the PC, 0x85 from the device.
    // Error is 0xFF, so it is accepted from the device only.
    bool byDevice = (static_cast<uint8_t>(t) & 0x80) != 0;
    return byDevice == (from == From::Device);
}

const char *TypeName(Type t) {
    switch (t) {
    case Type::Hello:
        return "hello";
    case Type::List:
        return "list";
    case Type::Read:
        return "read";
    case Type::Request:
        return "request";
    case Type::Answer:
        return "answer";
    case Type::HelloReply:
        return "hello-reply";
    case Type::Listing:
        return "listing";
    case Type::FileData:
        return "file-data";
    case Type::RequestDone:
        return "request-done";
    case Type::AnswerText:
        return "answer-text";
    case Type::LinkEnded:
        return "link-ended";
    case Type::Error:
        return "error";
    }
    // DecodeBody takes this text as the mark of an unlisted type byte, so a new Type needs its own
    // case above or its messages are refused.
    return "unknown";
}

std::vector<uint8_t> Encode(const Message &m) {
    Writer w;
    w.u32(0); // the body length, filled in below
    w.u8(static_cast<uint8_t>(m.type));
    switch (m.type) {
    case Type::Hello:
    case Type::HelloReply:
        // kMagic has no closing zero, so its length must be given.
        w.bytes(std::string(kMagic, sizeof kMagic));
        w.u16(m.version);
        break;
    case Type::List:
    case Type::Answer:
    case Type::RequestDone:
    case Type::LinkEnded:
        break;
    case Type::Read:
        w.u8(m.lun);
        w.text8(m.text, kMaxPath);
        break;
    case Type::Request:
    case Type::AnswerText:
        w.text8(m.text, kMaxPassThrough);
        break;
    case Type::FileData: {
        std::string data = m.text.substr(0, kMaxFileData);
        w.u8(m.status);
        // DecodeFields refuses data longer than the stated size, so a size that is too small is
        // raised: size 0 with 10 bytes of data goes out as 10.
        w.u32(m.size < data.size() ? static_cast<uint32_t>(data.size()) : m.size);
        w.u16(static_cast<uint16_t>(data.size()));
        w.bytes(data);
        break;
    }
    case Type::Listing: {
        size_t n = m.entries.size() < kMaxEntries ? m.entries.size() : kMaxEntries;
        w.u8(static_cast<uint8_t>(n));
        for (size_t i = 0; i < n; ++i) {
            w.u8(m.entries[i].lun);
            w.u32(m.entries[i].size);
            w.text8(m.entries[i].path, kMaxPath);
        }
        break;
    }
    case Type::Error:
        w.text8(m.text, kMaxReason);
        break;
    }
    // The count leaves out the four header bytes: a List makes 5 bytes in all, so body is 1 and
    // the header becomes 01 00 00 00.
    auto body = static_cast<uint32_t>(w.out.size() - kHeaderSize);
    for (size_t i = 0; i < kHeaderSize; ++i)
        w.out[i] = static_cast<uint8_t>(body >> (8 * i));
    return w.out;
}

std::optional<Message> DecodeBody(const uint8_t *body, size_t n, From from, std::string *why) {
    if (n == 0) return Fail(why, "an empty message");
    if (n > kMaxBody) return Fail(why, "a message of " + std::to_string(n) + " bytes");
    Message m;
    m.type = static_cast<Type>(body[0]);
    // Type has a fixed uint8_t base, so the cast above is defined for every byte value and
    // TypeName can sort out the unlisted ones.
    if (std::string(TypeName(m.type)) == "unknown")
        return Fail(why, "unknown message type " + std::to_string(body[0]));
    if (!SentBy(m.type, from))
        return Fail(why, std::string("a ") + TypeName(m.type) + " message from the wrong side");
    Reader r(body + 1, n - 1);
    std::string reason;
    // The fields must use up the body exactly; one byte too many is as malformed as one too few.
    if (!DecodeFields(r, m, &reason) || !r.done())
        return Fail(why, std::string("malformed ") + TypeName(m.type) + " message" +
                             (reason.empty() ? "" : ": " + reason));
    return m;
}

void FrameReader::feed(const uint8_t *data, size_t n) {
    buf_.insert(buf_.end(), data, data + n);
}

FrameReader::Result FrameReader::next(Message *out, std::string *why) {
    if (buf_.size() < kHeaderSize) return Result::NeedMore;
    uint32_t n = static_cast<uint32_t>(buf_[0]) | static_cast<uint32_t>(buf_[1]) << 8 |
                 static_cast<uint32_t>(buf_[2]) << 16 | static_cast<uint32_t>(buf_[3]) << 24;
    // The length is judged before the body is awaited, so a frame makes the reader wait for at
    // most 4204 bytes. Nothing is erased on this path: buf_ still starts with the bad length, and
    // the next call returns Bad again.
    if (n == 0 || n > kMaxBody) {
        *why = "a message of " + std::to_string(n) + " bytes (at most " + std::to_string(kMaxBody) +
               ")";
        return Result::Bad;
    }
    if (buf_.size() < kHeaderSize + n) return Result::NeedMore;
    auto m = DecodeBody(buf_.data() + kHeaderSize, n, from_, why);
    // The message holds its own copies of its texts, so the frame can leave buf_ now. It goes even
    // when the body was refused, and the bytes behind it move to the front.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + n));
    if (!m) return Result::Bad;
    *out = std::move(*m);
    return Result::Ready;
}

} // namespace pclink
