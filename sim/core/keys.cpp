/*
 * Each helper wraps a typed value in a text getter and a text setter and adds the pair to the
 * Registry under a name. The setters built here check the text before they change anything, then
 * return an empty string, or the message from Expected when they refuse. Path keys differ: the
 * caller's own functions are passed on and do that work.
 */
#include "core/keys.h"

#include <cstdio>

namespace sim {

std::string Expected(const std::string &what, const std::string &got) {
    return "expected " + what + ", got '" + got + "'";
}

std::string OneOf(const std::vector<std::string> &words) {
    std::string s;
    // The separator goes before each word but the first: three words give "a, b or c", two give "a
    // or b".
    for (size_t i = 0; i < words.size(); ++i)
        s += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return s;
}

// digits is a minimum width: 0xFF00 with 6 gives 0x00FF00, and a negative value shows as 16 digits
// of two's complement.
std::string HexText(long long v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

namespace {

Registry::Setter RangeSetter(long long lo, long long hi, std::function<void(long long)> set,
                             std::string what) {
    // Noted before what is filled in below, since the setter still needs to know: with 0..100,
    // "abc" is refused as not "a number", 101 as not "0..100".
    bool plain = what.empty(); // a plain range names the bounds; text is "a number"
    if (plain) what = std::to_string(lo) + ".." + std::to_string(hi);
    return [=](const std::string &v) -> std::string {
        long long n;
        if (!ParseInt(v, &n)) return Expected(plain ? "a number" : what, v);
        if (n < lo || n > hi) return Expected(what, v);
        set(n);
        return {};
    };
}

} // namespace

void AddRangeKey(Registry &r, const std::string &name, long long lo, long long hi,
                 std::function<long long()> get, std::function<void(long long)> set, KeyOptions opt,
                 std::string what) {
    r.add(
        name, [get] { return std::to_string(get()); },
        RangeSetter(lo, hi, std::move(set), std::move(what)), std::move(opt));
}

void AddHexKey(Registry &r, const std::string &name, long long lo, long long hi, int digits,
               std::function<long long()> get, std::function<void(long long)> set, std::string what,
               KeyOptions opt) {
    r.add(
        name, [get, digits] { return HexText(get(), digits); },
        RangeSetter(lo, hi, std::move(set), std::move(what)), std::move(opt));
}

void AddEnumKey(Registry &r, const std::string &name, std::vector<std::string> words,
                std::function<size_t()> get, std::function<void(size_t)> set, KeyOptions opt) {
    r.add(
        name,
        [words, get] {
            size_t i = get();
            // An index outside the list reads as empty text.
            return i < words.size() ? words[i] : std::string();
        },
        [words, set](const std::string &v) -> std::string {
            // The match is exact, case included; a repeated word sets its first place.
            for (size_t i = 0; i < words.size(); ++i)
                if (v == words[i]) {
                    set(i);
                    return {};
                }
            return Expected(OneOf(words), v);
        },
        std::move(opt));
}

// Both functions keep the field pointer, so the string must outlive the key. A text of exactly
// maxLen bytes is accepted.
void AddTextKey(Registry &r, const std::string &name, std::string *field, size_t maxLen,
                KeyOptions opt) {
    r.add(
        name, [field] { return *field; },
        [field, maxLen](const std::string &v) -> std::string {
            if (v.size() > maxLen)
                return Expected("at most " + std::to_string(maxLen) + " characters", v);
            *field = v;
            return {};
        },
        std::move(opt));
}

void AddPathKey(Registry &r, const std::string &name, Registry::Getter get, Registry::Setter set,
                KeyOptions opt) {
    opt.path = true;
    r.add(name, std::move(get), std::move(set), std::move(opt));
}

} // namespace sim
