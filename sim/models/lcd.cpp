// LCD framebuffer, drawing primitives and text layer.
#include "models/lcd.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "models/font.h"

namespace sim {

static void Order(int &a, int &b) {
    if (a > b) std::swap(a, b);
}

// A text stays readable while no more than a quarter of its rows is painted over (the
// blank rows above and below its glyphs: rows of text 13 pixels apart in a 16-pixel font).
static bool Overlap(const TextItem &t, int x0, int y0, int x1, int y1) {
    if (!(t.x0 <= x1 && x0 <= t.x1 && t.y0 <= y1 && y0 <= t.y1)) return false;
    int rows = std::min(t.y1, y1) - std::max(t.y0, y0) + 1;
    return rows > (t.y1 - t.y0 + 1) / 4;
}

// n pixels of one colour by doubling copies: screens are cleared and filled all the time,
// and a loop of pixel stores is slow in instrumented builds.
static void FillPixels(uint32_t *p, size_t n, uint32_t color) {
    if (n == 0) return;
    p[0] = color;
    for (size_t have = 1; have < n; have *= 2)
        std::memcpy(p + have, p, std::min(have, n - have) * sizeof *p);
}

Lcd::Lcd() {
    resize(320, 240);
}

void Lcd::resize(int width, int height) {
    width_ = width;
    height_ = height;
    fb_.assign(static_cast<size_t>(width) * height, bg);
    forgetDrawn();
    texts_.clear();
    ++textChanges_;
    ++changes_;
}

void Lcd::clear(uint32_t color) {
    FillPixels(fb_.data(), fb_.size(), color);
    forgetDrawn();
    texts_.clear();
    ++textChanges_;
    ++changes_;
}

void Lcd::setPixel(int x, int y, uint32_t color) {
    touched(x, y, x + 1, y + 1);
    put(x, y, color);
    ++changes_;
}

void Lcd::line(int x0, int y0, int x1, int y1, uint32_t color) {
    touched(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        put(x0, y0, color);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    ++changes_;
}

void Lcd::rect(int x0, int y0, int x1, int y1, uint32_t color) {
    line(x0, y0, x1, y0, color);
    line(x0, y1, x1, y1, color);
    line(x0, y0, x0, y1, color);
    line(x1, y0, x1, y1, color);
}

void Lcd::fill(int x0, int y0, int x1, int y1, uint32_t color) {
    Order(x0, x1);
    Order(y0, y1);
    int cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    int cx1 = std::min(x1, width_ - 1), cy1 = std::min(y1, height_ - 1);
    touched(cx0, cy0, cx1 + 1, cy1 + 1);
    for (int y = cy0; cx0 <= cx1 && y <= cy1; ++y)
        FillPixels(fb_.data() + static_cast<size_t>(y) * width_ + cx0,
                   static_cast<size_t>(cx1 - cx0 + 1), color);
    forgetTextsIn(x0, y0, x1, y1);
    ++changes_;
}

void Lcd::invert(int x0, int y0, int x1, int y1) {
    Order(x0, x1);
    Order(y0, y1);
    touched(x0, y0, x1 + 1, y1 + 1);
    for (int y = std::max(y0, 0); y <= std::min(y1, height_ - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, width_ - 1); ++x) {
            uint32_t &p = fb_[static_cast<size_t>(y) * width_ + x];
            p = ~p & 0xFFFFFF;
        }
    for (TextItem &t : texts_) {
        int cx = (t.x0 + t.x1) / 2, cy = (t.y0 + t.y1) / 2;
        if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) {
            t.inverted = !t.inverted;
            ++textChanges_;
        }
    }
    ++changes_;
}

void Lcd::circle(int cx, int cy, int r, uint32_t color) {
    touched(cx - std::abs(r), cy - std::abs(r), cx + std::abs(r) + 1, cy + std::abs(r) + 1);
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
        const int pts[8][2] = {{x, y},   {y, x},   {-y, x}, {-x, y},
                               {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto &p : pts)
            put(cx + p[0], cy + p[1], color);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
    ++changes_;
}

int Lcd::text(int x, int y, const std::string &s, int width, int align, uint16_t attr,
              bool opaque) {
    TextStyle style = FontFor(fontType, attr);
    const BitmapFont &f = *style.font;
    int textW = static_cast<int>(s.size()) * f.width;
    int start = align == 2 ? x - textW / 2 : align == 1 ? x - textW : x;
    // The box the text may use: pixels outside it are not drawn.
    int lo = align == 2 && width > 0 ? x - width / 2 : start;
    int limit = width > 0 ? (align == 2 ? x + width / 2 : start + width) : width_;
    std::string shown; // the characters an operator can read: centre inside the box
    int x0 = limit, x1 = lo;
    for (size_t i = 0; i < s.size(); ++i) {
        auto code = static_cast<unsigned char>(s[i]);
        int gx = start + static_cast<int>(i) * f.width;
        int centre = gx + f.width / 2;
        if (centre < lo || centre >= limit) continue;
        shown += s[i];
        x0 = std::min(x0, std::max(gx, lo));
        x1 = std::max(x1, std::min(gx + f.width, limit));
        glyph(style, code, gx, y, std::max(gx, lo), std::min(gx + f.width, limit), opaque);
    }
    if (!shown.empty()) {
        forgetTextsIn(x0, y, x1 - 1, y + f.height - 1);
        texts_.push_back(TextItem{x0, y, x1 - 1, y + f.height - 1, shown, attr, fg, false});
        ++textChanges_;
        if (onText) onText(texts_.back());
    }
    ++changes_;
    return shown.empty() ? start : x1;
}

namespace {

// Bit c of the result is the row's column c (bit 7 of a font byte is its left pixel).
uint64_t RowMask(const uint8_t *bits, int bytesPerRow, int width, bool smear) {
    uint64_t mask = 0;
    for (int b = 0; b < bytesPerRow && b < 8; ++b) {
        uint8_t v = bits[b];
        v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
        v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
        v = static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
        mask |= uint64_t{v} << (8 * b);
    }
    if (width < 64) mask &= (uint64_t{1} << width) - 1;
    return smear ? mask | mask << 1 : mask; // a smeared column also sets its right neighbour
}

} // namespace

// One character cell, drawn only in columns [from, to) and on the screen, each row in one
// pass: an opaque cell paints its blank pixels in the background colour, a transparent
// one leaves them. Text is drawn often (a stopwatch prints every second for hours of
// virtual time): the cell is clipped once, and a cell drawn again unchanged is skipped.
void Lcd::glyph(const TextStyle &style, unsigned char code, int gx, int y, int from, int to,
                bool opaque) {
    const BitmapFont &f = *style.font;
    from = std::max(from, 0);
    to = std::min(to, width_);
    int top = std::max(y, 0), bottom = std::min(y + f.height, height_);
    if (from >= to || top >= bottom) return;
    DrawnCell cell{gx, y, from, to, &f, code, style.smearBold, opaque, fg, bg, top, bottom};
    auto hash = static_cast<uint32_t>(gx) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    DrawnCell &slot = drawn_[(hash * 0x9E3779B1u) >> 25]; // the top 7 bits: 128 slots
    if (slot == cell) return;
    touched(from, top, to, bottom);
    if (!slot.font) ++drawnCount_;
    slot = cell;
    bool first = drawnCount_ == 1;
    drawnX0_ = first ? from : std::min(drawnX0_, from);
    drawnY0_ = first ? top : std::min(drawnY0_, top);
    drawnX1_ = first ? to : std::max(drawnX1_, to);
    drawnY1_ = first ? bottom : std::max(drawnY1_, bottom);
    for (int py = top; py < bottom; ++py) {
        uint32_t *out = fb_.data() + static_cast<size_t>(py) * width_;
        const uint8_t *bits = f.bits + (static_cast<int>(code) * f.height + py - y) * f.bytesPerRow;
        uint64_t mask = RowMask(bits, f.bytesPerRow, f.width, style.smearBold);
        if (opaque) {
            for (int px = from; px < to; ++px)
                out[px] = (mask >> (px - gx)) & 1 ? fg : bg;
        } else {
            for (uint64_t set = mask >> (from - gx); set != 0; set &= set - 1) {
                int px = from + std::countr_zero(set);
                if (px >= to) break;
                out[px] = fg;
            }
        }
    }
}

void Lcd::touched(int x0, int y0, int x1, int y1) {
    if (drawnCount_ == 0 || x1 <= drawnX0_ || drawnX1_ <= x0 || y1 <= drawnY0_ || drawnY1_ <= y0)
        return;
    for (DrawnCell &c : drawn_)
        if (c.font && x0 < c.to && c.from < x1 && y0 < c.bottom && c.top < y1) {
            c.font = nullptr;
            --drawnCount_;
        }
}

void Lcd::forgetDrawn() {
    for (DrawnCell &c : drawn_)
        c.font = nullptr;
    drawnCount_ = 0;
}

void Lcd::forgetTextsIn(int x0, int y0, int x1, int y1) {
    if (std::erase_if(texts_, [&](const TextItem &t) { return Overlap(t, x0, y0, x1, y1); }))
        ++textChanges_;
}

uint32_t Lcd::pixel(int x, int y) const {
    return inside(x, y) ? fb_[static_cast<size_t>(y) * width_ + x] : 0;
}

std::vector<uint32_t> Lcd::visiblePixels() const {
    if (on) return fb_;
    return std::vector<uint32_t>(fb_.size(), 0x000000);
}

bool Lcd::showsText(const std::string &needle) const {
    if (!on) return false;
    // A wait for a text asks at every input wait: ask the texts again only after a change.
    if (shownCache_.valid && shownCache_.changes == changes_ && shownCache_.needle == needle)
        return shownCache_.shown;
    bool shown = std::any_of(texts_.begin(), texts_.end(), [&](const TextItem &t) {
        return t.text.find(needle) != std::string::npos;
    });
    shownCache_ = {true, changes_, needle, shown};
    return shown;
}

std::string Lcd::describe() const {
    // Scripts describe the screen often (at every change during a wait): two allocations,
    // no temporary strings. Items at the same place keep their order (they point into texts_).
    std::vector<const TextItem *> items;
    items.reserve(texts_.size());
    size_t size = 12;
    for (const TextItem &t : texts_) {
        items.push_back(&t);
        size += t.text.size() + 16;
    }
    std::sort(items.begin(), items.end(), [](const TextItem *a, const TextItem *b) {
        if (a->y0 != b->y0) return a->y0 < b->y0;
        return a->x0 != b->x0 ? a->x0 < b->x0 : a < b;
    });
    std::string out;
    out.reserve(size);
    if (!on) out += "(LCD off)\n";
    char num[16];
    auto append = [&out, &num](int v) {
        out.append(num, static_cast<size_t>(std::to_chars(num, num + sizeof num, v).ptr - num));
    };
    for (const TextItem *t : items) {
        out += "  (";
        append(t->x0);
        out += ',';
        append(t->y0);
        out += ") ";
        if (t->inverted) out += '[';
        out += t->text;
        if (t->inverted) out += ']';
        out += '\n';
    }
    return out;
}

} // namespace sim
