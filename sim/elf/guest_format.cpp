// Formatting with the program's variadic arguments, one conversion at a time through the
// host's snprintf, each value read as the device's compiler passed it.
#include "elf/guest_format.h"

#include <cstdio>
#include <cstring>

namespace sim::elf {

namespace {

// Formats one value with one conversion. The 512-byte buffer serves the usual case, and a longer
// result is formatted a second time into a string of the exact size.
template <typename T>
std::string One(const std::string &spec, T value) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    // snprintf returns the full length without the terminator, even when it cut the text. A
    // 512-character result therefore needs 513 bytes here, and the resize below drops the
    // terminator again.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

} // namespace

std::string FormatGuest(const char *format, ArgWords &args) {
    std::string out;
    if (!format) return out;
    for (const char *f = format; *f;) {
        if (*f != '%') {
            out += *f++;
            continue;
        }
        const char *start = f++;
        if (*f == '%') {
            out += '%';
            ++f;
            continue;
        }
        std::string spec = "%";
        while (*f && std::strchr("-+ #0'", *f))
            spec += *f++;
        // Reads a width or a precision. A star takes the next argument word and is written out as
        // digits, so the host's snprintf is left with a single value to take: "%*d" with 5 and 42
        // becomes "%5d" with 42.
        auto number = [&] {
            if (*f == '*') {
                spec += std::to_string(static_cast<int32_t>(args.word()));
                ++f;
            }
            while (*f >= '0' && *f <= '9')
                spec += *f++;
        };
        number();
        if (*f == '.') {
            spec += *f++;
            number();
        }
        // Length letters decide how many argument words to take and, apart from h, are not copied
        // into the spec. A single l changes nothing because the device's long is one word, while
        // ll, q and j make the value two words.
        int longs = 0;
        bool half = false;
        while (*f && std::strchr("hlLqjzt", *f)) {
            if (*f == 'h') half = true;
            if (*f == 'l' || *f == 'L') ++longs;
            if (*f == 'q' || *f == 'j') longs = 2;
            if (*f == 'h') spec += 'h'; // the host truncates as the device does
            ++f;
        }
        char conv = *f ? *f++ : '\0';
        bool wide = longs >= 2 && !half;
        switch (conv) {
        case 'd':
        // The spec gets "ll" exactly when two words were taken, so the host reads the width it is
        // given. Taking too few or too many words would shift every later argument.
        case 'i':
            out += wide ? One(spec + "ll" + conv, static_cast<long long>(args.dword()))
                        : One(spec + conv, static_cast<int32_t>(args.word()));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            out += wide ? One(spec + "ll" + conv, static_cast<unsigned long long>(args.dword()))
                        : One(spec + conv, static_cast<uint32_t>(args.word()));
            break;
        case 'c':
            out += One(spec + 'c', static_cast<int>(args.word()));
            break;
        case 's': {
            const char *s = args.program().text(args.word(), "string argument");
            out += One(spec + 's', s ? s : "(null)");
            break;
        }
        case 'p':
            out += One("0x%x", args.word());
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            out += One(spec + conv, std::bit_cast<double>(args.dword()));
            break;
        case 'n':
            throw ProgramFault{std::string(args.program().callName()) +
                               ": a format with %n, which writes into memory"};
        default: // not a conversion: shown as written
            // A format that ends inside a conversion also lands here, with conv zero, so the text
            // "50%" keeps its percent sign.
            out.append(start, f);
            break;
        }
    }
    return out;
}

} // namespace sim::elf
