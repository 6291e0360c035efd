// Typed state keys: one helper for each kind of value a model offers, and one form for the
// message of a refused value: "expected WHAT, got 'VALUE'".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/registry.h"

namespace sim {

std::string Expected(const std::string &what, const std::string &got);

// An integer from lo to hi (decimal or 0x hex); `what` names it in the message; when empty,
// the message says "a number" for what is none and "LO..HI" for one outside.
void AddRangeKey(Registry &r, const std::string &name, long long lo, long long hi,
                 std::function<long long()> get, std::function<void(long long)> set,
                 KeyOptions opt = {}, std::string what = {});
// The same, read back in hex with `digits` digits (0x00FF00).
void AddHexKey(Registry &r, const std::string &name, long long lo, long long hi, int digits,
               std::function<long long()> get, std::function<void(long long)> set, std::string what,
               KeyOptions opt = {});
// One of a few words; get and set use the word's place in `words`.
void AddEnumKey(Registry &r, const std::string &name, std::vector<std::string> words,
                std::function<size_t()> get, std::function<void(size_t)> set, KeyOptions opt = {});
// Text of at most maxLen characters.
void AddTextKey(Registry &r, const std::string &name, std::string *field, size_t maxLen,
                KeyOptions opt = {});
// A file or folder: a script's relative value starts in the script's folder
// (KeyOptions::path); set refuses a value with its reason.
void AddPathKey(Registry &r, const std::string &name, Registry::Getter get, Registry::Setter set,
                KeyOptions opt = {});

// "a, b or c"
std::string OneOf(const std::vector<std::string> &words);
std::string HexText(long long v, int digits); // 0x%0*X

} // namespace sim
