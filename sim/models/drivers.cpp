// Driver table: handles for opened devices.
#include "models/drivers.h"

namespace sim {

void *DriverTable::open(const std::string &name, const OpenArgs &args) {
    auto it = drivers_.find(name);
    // The driver decides before anything is recorded: a refused open is not counted and uses up no
    // handle.
    if (it == drivers_.end() || !it->second->openWith(args)) return nullptr;
    ++opens_[name];
    // Handles run 0x1000, 0x1010 and so on and are not reused, so a closed one is not mistaken for
    // a newer one.
    uintptr_t h = next_;
    next_ += 0x10;
    // Handles opened under one name share the same Driver object, and its close() runs once for
    // each of them.
    handles_[h] = it->second;
    names_[h] = name;
    return reinterpret_cast<void *>(h);
}

int16_t DriverTable::control(void *handle, uint32_t code, const void *in, uint32_t inSize,
                             void *out, uint32_t outSize, uint32_t *returned) {
    auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == handles_.end()) return 0;
    return it->second->control(code, in, inSize, out, outSize, returned);
}

int16_t DriverTable::close(void *handle) {
    auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == handles_.end()) return 0;
    it->second->close();
    handles_.erase(it);
    names_.erase(reinterpret_cast<uintptr_t>(handle));
    return 1;
}

void DriverTable::closeAll() {
    for (auto &[handle, driver] : handles_)
        driver->close();
    // The open counts and the next handle value survive, so handles from before the reset stay
    // unknown.
    handles_.clear();
    names_.clear();
}

std::string DriverTable::nameOf(void *handle) const {
    auto it = names_.find(reinterpret_cast<uintptr_t>(handle));
    return it == names_.end() ? std::string() : it->second;
}

uint64_t DriverTable::opens(const std::string &name) const {
    auto it = opens_.find(name);
    return it == opens_.end() ? 0 : it->second;
}

} // namespace sim
