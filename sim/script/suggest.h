// "Did you mean …?" for mistyped command, key and option names.
#pragma once

#include <string>
#include <vector>

namespace sim {

// The candidate nearest to `word` by edit distance, if it is near enough to be a typing
// slip (at most a third of the word's length, at least 1, at most 3 edits); else empty.
std::string Nearest(const std::string &word, const std::vector<std::string> &candidates);
// " (did you mean NAME?)" for the nearest candidate, or empty.
std::string DidYouMean(const std::string &word, const std::vector<std::string> &candidates);

} // namespace sim
