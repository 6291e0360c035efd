// Menu tables for tests: writable labels (the engine numbers "?" rows in place) and
// handlers that record the order they ran in and return a chosen value.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/menu.h"

namespace dgtest {

// Handler i returns Returns()[i] and appends i to Ran().
inline std::vector<int> &Ran() {
    static std::vector<int> ran;
    return ran;
}
inline std::vector<int32_t> &Returns() {
    static std::vector<int32_t> values(32, 1);
    return values;
}
template <int N>
int32_t RecordingHandler() {
    Ran().push_back(N);
    return Returns()[N];
}
DgTestHandler HandlerFor(int i);

class MenuTable {
  public:
    explicit MenuTable(const std::vector<std::string> &labels);
    [[nodiscard]] const DgMenuItem *items() const { return items_.data(); }
    [[nodiscard]] const char *label(int i) const { return items_[i].pszLabel; }

  private:
    std::vector<std::unique_ptr<char[]>> texts_;
    std::vector<DgMenuItem> items_;
};

// Clears the recorded runs and sets every handler to return 1.
inline void ResetHandlers() {
    Ran().clear();
    Returns().assign(32, 1);
}

} // namespace dgtest
