// PC-link messages as either side reads them from its socket: any byte stream through the
// frame reader. A message that is read whole encodes again to a frame that reads back the
// same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pclink/protocol.h"

namespace {

void ReadAll(const uint8_t *data, size_t size, pclink::From from) {
    pclink::FrameReader reader(from);
    reader.feed(data, size);
    pclink::Message m;
    std::string why;
    while (reader.next(&m, &why) == pclink::FrameReader::Result::Ready) {
        std::vector<uint8_t> frame = pclink::Encode(m);
        pclink::FrameReader again(from);
        again.feed(frame.data(), frame.size());
        pclink::Message back;
        if (again.next(&back, &why) != pclink::FrameReader::Result::Ready || back.type != m.type ||
            back.text != m.text || back.entries.size() != m.entries.size())
            __builtin_trap(); // a message read whole must survive its own encoding
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ReadAll(data, size, pclink::From::Pc);
    ReadAll(data, size, pclink::From::Device);
    return 0;
}
