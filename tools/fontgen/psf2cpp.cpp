// Converts PC console fonts (PSF1 or PSF2, gzip-compressed) into a C++ source that holds
// one glyph bitmap per 8-bit character code (code page: ASCII + Latin-1), for the LCD model.
//
// usage: psf2cpp OUT.cpp NAME=FONT.psf.gz [NAME=FONT.psf.gz ...]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Font {
    int width = 0, height = 0, bytesPerRow = 0, glyphBytes = 0;
    std::vector<uint8_t> glyphs;         // all glyphs of the file
    std::map<uint32_t, int> glyphOfCode; // Unicode code point -> glyph index
    int count = 0;
};

bool ReadGz(const std::string &path, std::vector<uint8_t> *out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        out->insert(out->end(), buf, buf + n);
    gzclose(f);
    return n == 0;
}

uint32_t Le32(const std::vector<uint8_t> &d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence of the PSF2 Unicode table; returns bytes used (0 on error).
size_t Utf8(const std::vector<uint8_t> &d, size_t at, uint32_t *cp) {
    uint8_t c = d[at];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    if (at + extra >= d.size()) return 0;
    uint32_t v = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i)
        v = v << 6 | (d[at + i] & 0x3F);
    *cp = v;
    return static_cast<size_t>(extra) + 1;
}

bool Parse(const std::vector<uint8_t> &d, Font *f, std::string *err) {
    size_t tableAt = 0;
    bool hasTable = false, psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        f->count = (d[2] & 0x01) ? 512 : 256;
        hasTable = (d[2] & 0x06) != 0;
        f->width = 8;
        f->height = d[3];
        f->bytesPerRow = 1;
        f->glyphBytes = f->height;
        size_t at = 4;
        f->glyphs.assign(d.begin() + at, d.begin() + at + f->count * f->glyphBytes);
        tableAt = at + f->count * f->glyphBytes;
    } else if (d.size() >= 32 && Le32(d, 0) == 0x864ab572u) {
        psf2 = true;
        uint32_t header = Le32(d, 8), flags = Le32(d, 12);
        f->count = static_cast<int>(Le32(d, 16));
        f->glyphBytes = static_cast<int>(Le32(d, 20));
        f->height = static_cast<int>(Le32(d, 24));
        f->width = static_cast<int>(Le32(d, 28));
        f->bytesPerRow = (f->width + 7) / 8;
        hasTable = flags & 1;
        f->glyphs.assign(d.begin() + header, d.begin() + header + f->count * f->glyphBytes);
        tableAt = header + static_cast<size_t>(f->count) * f->glyphBytes;
    } else {
        *err = "not a PSF font";
        return false;
    }
    if (!hasTable) {
        for (int i = 0; i < f->count && i < 256; ++i)
            f->glyphOfCode[i] = i;
        return true;
    }
    size_t at = tableAt;
    for (int g = 0; g < f->count && at < d.size(); ++g) {
        bool inSequence = false;
        while (at < d.size()) {
            uint32_t cp;
            if (!psf2) {
                if (at + 1 >= d.size()) break;
                cp = d[at] | d[at + 1] << 8;
                at += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE)
                    inSequence = true;
                else if (!inSequence)
                    f->glyphOfCode.emplace(cp, g);
            } else {
                if (d[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (d[at] == 0xFE) {
                    ++at;
                    inSequence = true;
                    continue;
                }
                size_t n = Utf8(d, at, &cp);
                if (n == 0) break;
                at += n;
                if (!inSequence) f->glyphOfCode.emplace(cp, g);
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: psf2cpp OUT.cpp NAME=FONT.psf.gz ...\n");
        return 2;
    }
    std::string out = "// Generated from console fonts by psf2cpp; do not edit.\n"
                      "#include \"models/font.h\"\n\nnamespace sim {\n\n";
    std::string table = "const BitmapFont *const kBuiltinFonts[] = {\n";
    for (int a = 2; a < argc; ++a) {
        std::string spec = argv[a];
        size_t eq = spec.find('=');
        std::string name = spec.substr(0, eq), path = spec.substr(eq + 1);
        std::vector<uint8_t> data;
        Font f;
        std::string err;
        if (eq == std::string::npos || !ReadGz(path, &data) || !Parse(data, &f, &err)) {
            std::fprintf(stderr, "psf2cpp: cannot read font %s %s\n", path.c_str(), err.c_str());
            return 1;
        }
        int fallback = f.glyphOfCode.count('?') ? f.glyphOfCode['?'] : 0;
        out += "static const uint8_t k" + name + "Bits[] = {\n";
        for (int code = 0; code < 256; ++code) {
            auto it = f.glyphOfCode.find(static_cast<uint32_t>(code));
            int g = code < 0x20 || (code >= 0x7F && code < 0xA0) ? -1
                    : it != f.glyphOfCode.end()                  ? it->second
                                                                 : fallback;
            for (int b = 0; b < f.glyphBytes; ++b) {
                int v = g < 0 ? 0 : f.glyphs[static_cast<size_t>(g) * f.glyphBytes + b];
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02x,", v);
                out += hex;
            }
            out += "\n";
        }
        out += "};\n";
        out += "const BitmapFont k" + name + " = {\"" + name + "\", " + std::to_string(f.width) +
               ", " + std::to_string(f.height) + ", " + std::to_string(f.bytesPerRow) + ", k" +
               name + "Bits};\n\n";
        table += "    &k" + name + ",\n";
    }
    table += "};\nconst int kBuiltinFontCount = " + std::to_string(argc - 2) + ";\n";
    out += table + "\n} // namespace sim\n";
    std::ofstream(argv[1]) << out;
    return 0;
}
