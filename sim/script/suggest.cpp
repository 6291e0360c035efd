// Nearest-name suggestions by edit distance.
#include "script/suggest.h"

#include <algorithm>

namespace sim {

namespace {

// Finds the name a mistyped word most likely meant, counting the single-character insertions,
// deletions and replacements between them in a single reused table row. Nearest compares these
// distances with a limit, and DidYouMean turns its result into message text.
size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            size_t swap = a[i - 1] == b[j - 1] ? diagonal : diagonal + 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, swap});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string Nearest(const std::string &word, const std::vector<std::string> &candidates) {
    // Words of up to 5 characters allow 1 edit, 6 to 8 allow 2, longer ones 3.
    size_t limit = std::clamp<size_t>(word.size() / 3, 1, 3);
    std::string best;
    size_t bestDistance = limit + 1;
    for (const std::string &c : candidates) {
        size_t d = EditDistance(word, c);
        // The strict comparison keeps the earliest candidate on a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

std::string DidYouMean(const std::string &word, const std::vector<std::string> &candidates) {
    std::string near = Nearest(word, candidates);
    return near.empty() ? "" : " (did you mean " + near + "?)";
}

} // namespace sim
