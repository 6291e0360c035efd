// Menu tables for tests.
#include "support/menu_table.h"

#include <utility>

namespace dgtest {

namespace {
template <int... I>
DgTestHandler Pick(int i, std::integer_sequence<int, I...>) {
    // RecordingHandler takes its number at compile time, so the pack builds one instance for each
    // number and the run-time i picks among them. i is not checked and must be 0 to 31.
    static const DgTestHandler table[] = {RecordingHandler<I>...};
    return table[i];
}
} // namespace

DgTestHandler HandlerFor(int i) {
    return Pick(i, std::make_integer_sequence<int, 32>{});
}

MenuTable::MenuTable(const std::vector<std::string> &labels) {
    // Runs one step past the last label to add a row with empty text: two labels give three rows,
    // with handlers 0, 1 and 2.
    for (size_t i = 0; i <= labels.size(); ++i) {
        std::string text = i < labels.size() ? labels[i] : "";
        auto buf = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(buf.get(), text.c_str(), text.size() + 1);
        items_.push_back(DgMenuItem{buf.get(), HandlerFor(static_cast<int>(i % 32))});
        texts_.push_back(std::move(buf));
    }
}

} // namespace dgtest
