// The PC link's wire protocol and dglink's own checks: every message kind survives the
// trip, malformed and oversized messages are refused with a reason, and a batch never
// gives a code twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dglink/batch_log.h"
#include "dglink/device_link.h"
#include "dglink/serial_list.h"
#include "pclink/protocol.h"

namespace {

using pclink::From;
using pclink::Message;
using pclink::Type;

// Only the type is set and the other fields keep their defaults, so this suits message kinds that
// are tested without a payload.
Message Of(Type t) {
    Message m;
    m.type = t;
    return m;
}

// Drops the header that Encode puts in front, because DecodeBody takes the body alone. The frame
// must hold at least kHeaderSize bytes, or the range would start past its end.
std::vector<uint8_t> Body(const std::vector<uint8_t> &frame) {
    return {frame.begin() + pclink::kHeaderSize, frame.end()};
}

TEST(PcLinkProtocol, EveryMessageSurvivesTheTrip) {
    Message listing;
    listing.type = Type::Listing;
    listing.entries = {{0, "\\DIAGNOSE\\UMSREPLY.DAT", 32}, {1, "\\A.BIN", 7}};
    Message file;
    file.type = Type::FileData;
    file.size = 9000;
    // The explicit length of 4 keeps the zero byte and the c after it; built from the bare
    // literal, the string would stop at "ab". The size of 9000 beside four bytes of text shows
    // that one message may carry just a part of the file.
    file.text = std::string("ab\0c", 4);
    Message read;
    read.type = Type::Read;
    read.lun = 2;
    read.text = "\\DIAGNOSE\\UMSOVER.DAT";
    // Each message is paired with the side that may send it, since DecodeBody refuses a known type
    // that comes from the other side. The messages are copied in here, so their fields have to be
    // filled before this point.
    std::vector<std::pair<Message, From>> cases = {
        {Of(Type::Hello), From::Pc},  {Of(Type::List), From::Pc},           {read, From::Pc},
        {Of(Type::Answer), From::Pc}, {Of(Type::HelloReply), From::Device}, {listing, From::Device},
        {file, From::Device},         {Of(Type::LinkEnded), From::Device},
    };
    Message request;
    request.type = Type::Request;
    // The longest text a request may carry; the next test refuses one byte more.
    request.text = std::string(pclink::kMaxPassThrough, 'S');
    cases.emplace_back(request, From::Pc);
    for (const auto &[m, from] : cases) {
        SCOPED_TRACE(pclink::TypeName(m.type));
        auto body = Body(pclink::Encode(m));
        std::string why;
        auto back = pclink::DecodeBody(body.data(), body.size(), from, &why);
        // An assertion that leaves the test, because the lines below dereference the result.
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(back->type, m.type);
        EXPECT_EQ(back->text, m.text);
        EXPECT_EQ(back->lun, m.lun);
        EXPECT_EQ(back->size, m.size);
        // The counts must agree before the loop, which indexes the decoded entries by the
        // original's count.
        ASSERT_EQ(back->entries.size(), m.entries.size());
        for (size_t i = 0; i < m.entries.size(); ++i)
            EXPECT_EQ(back->entries[i].path, m.entries[i].path);
    }
}

TEST(PcLinkProtocol, MalformedBodiesAreRefusedWithAReason) {
    // Bodies start with the type byte: 0x01 to 0x04 are accepted from the PC, while 0x82, 0x83 and
    // 0x86 belong to the device. The reason is matched as a part of the message, so the wording
    // around it may change. In the last case the file size is 1 (four bytes, lowest first) and the
    // count is 2 (two bytes), so the data would run past the file's end.
    struct {
        const char *name;
        std::vector<uint8_t> body;
        From from;
        const char *reason;
    } cases[] = {
        {"empty", {}, From::Pc, "an empty message"},
        {"unknown type", {0x42}, From::Pc, "unknown message type 66"},
        {"device's message from the PC", {0x86}, From::Pc, "from the wrong side"},
        {"PC's message from the device", {0x02}, From::Device, "from the wrong side"},
        {"bad magic", {0x01, 'X', 'G', 'L', 'K', 1, 0}, From::Pc, "bad magic"},
        {"short hello", {0x01, 'D', 'G'}, From::Pc, "malformed hello"},
        {"list with a tail", {0x02, 0}, From::Pc, "malformed list"},
        {"empty request", {0x04, 0}, From::Pc, "1..64 bytes"},
        {"request longer than it says", {0x04, 1, 'a', 'b'}, From::Pc, "malformed request"},
        {"request shorter than it says", {0x04, 5, 'a'}, From::Pc, "malformed request"},
        {"path without its root", {0x03, 0, 3, 'A', '.', 'B'}, From::Pc, "a path must be"},
        {"path with a control byte", {0x03, 0, 2, '\\', 0x01}, From::Pc, "a path must be"},
        {"listing of 33 files", {0x82, 33}, From::Device, "at most 32 files"},
        {"file data past its size",
         {0x83, 0, 1, 0, 0, 0, 2, 0, 'a', 'b'},
         From::Device,
         "longer than the file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // The empty case passes length 0 with a pointer that may be null, so the decoder has to
        // check the length before it reads the type.
        EXPECT_FALSE(pclink::DecodeBody(c.body.data(), c.body.size(), c.from, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // A request of 65 bytes: one past the bound.
    std::vector<uint8_t> tooLong(2 + pclink::kMaxPassThrough + 1, 'x');
    // The length byte says 65 and 65 bytes follow it, so the request agrees with itself and the
    // bound is the one thing left to refuse it.
    tooLong[0] = 0x04;
    tooLong[1] = static_cast<uint8_t>(pclink::kMaxPassThrough + 1);
    std::string why;
    EXPECT_FALSE(pclink::DecodeBody(tooLong.data(), tooLong.size(), From::Pc, &why));
}

TEST(PcLinkProtocol, FrameReaderTakesPartsAndRefusesOversizedLengths) {
    pclink::FrameReader r(From::Pc);
    auto frame = pclink::Encode(Of(Type::List));
    auto two = frame;
    // Two frames back to back, so that a single feed can complete more than one message; each call
    // of next then gives out one of them, and a further call asks for more.
    two.insert(two.end(), frame.begin(), frame.end());
    Message m;
    std::string why;
    r.feed(two.data(), 3); // not yet a header
    EXPECT_EQ(r.next(&m, &why), pclink::FrameReader::Result::NeedMore);
    r.feed(two.data() + 3, two.size() - 3);
    EXPECT_EQ(r.next(&m, &why), pclink::FrameReader::Result::Ready);
    EXPECT_EQ(r.next(&m, &why), pclink::FrameReader::Result::Ready);
    EXPECT_EQ(r.next(&m, &why), pclink::FrameReader::Result::NeedMore);
    // The two lengths just outside the allowed range, 0 and one past the largest body. The header
    // holds the length lowest byte first, and no body is fed: the reader must refuse on the length
    // alone instead of waiting for bytes.
    for (uint32_t n : {0u, pclink::kMaxBody + 1}) {
        SCOPED_TRACE(n);
        pclink::FrameReader bad(From::Pc);
        uint8_t header[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0};
        bad.feed(header, sizeof header);
        EXPECT_EQ(bad.next(&m, &why), pclink::FrameReader::Result::Bad);
    }
}

TEST(DglinkRequestFile, OnlyASerialCodeRequestIsAnswered) {
    EXPECT_EQ(dglink::CheckRequestFile("CMD$CODE Z:\\DIAGNOSE\\UMSRECV.DAT"), "");
    EXPECT_NE(dglink::CheckRequestFile("CMD$MACA Z:\\DIAGNOSE\\UMSRECV.DAT").find("'MACA'"),
              std::string::npos);
    EXPECT_NE(dglink::CheckRequestFile("CMD$CODE Z:\\OTHER.DAT").find("not CMD$CODE"),
              std::string::npos);
    // CMD$CODE is 8 characters, so a length of 9 takes in the zero byte that makes the file
    // binary.
    EXPECT_NE(dglink::CheckRequestFile(std::string("CMD$CODE\0", 9)).find("binary"),
              std::string::npos);
}

TEST(DglinkSerialList, CodesAtTheFieldsBoundary) {
    EXPECT_EQ(dglink::CheckCode(std::string(16, 'A')), "");
    EXPECT_NE(dglink::CheckCode(std::string(17, 'A')), "");
    EXPECT_EQ(dglink::CheckCode("quit"), ""); // only the exact QUIT ends the link
    // The carriage return is stripped and the blank line is skipped without being counted as an
    // error.
    auto list = dglink::ParseSerialList("A\r\n\nB\n");
    EXPECT_EQ(list.codes, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(list.errors.empty());
}

TEST(DglinkLog, UsedCodesNeverIncludeAGivenCodeTwice) {
    std::vector<dglink::LogRecord> log = {
        {"t", "A", dglink::kSent, ""}, {"t", "A", dglink::kOk, ""},
        {"t", "B", dglink::kSent, ""}, // the tool stopped before the answer
        {"t", "C", dglink::kSent, ""}, {"t", "C", dglink::kNg, "x"},
        {"t", "D", dglink::kLost, ""}, {"t", "", dglink::kFail, "asks for MACA"},
    };
    // A code answered NG is given again only with the operator's say.
    EXPECT_EQ(dglink::UsedCodes(log, false), (std::set<std::string>{"A", "B", "C", "D"}));
    // With true, a code answered NG becomes free again, so C drops out. B stays used although no
    // answer was logged, and so does the lost D, as either may have reached the device. The record
    // with an empty code adds nothing in both calls.
    EXPECT_EQ(dglink::UsedCodes(log, true), (std::set<std::string>{"A", "B", "D"}));
}

} // namespace
