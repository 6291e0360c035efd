// What a model keeps in the state folder of its own (a factory block, a disk): it adds an
// entry to the device's list, and the state folder's load and save walk the list.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Persistence {
    std::function<std::string(const std::string &dir)> load; // empty or error
    std::function<std::string(const std::string &dir)> save;
    std::vector<std::string> files{}; // the names it keeps in the folder (checked at start)
};
using PersistenceList = std::vector<Persistence>;

} // namespace sim
