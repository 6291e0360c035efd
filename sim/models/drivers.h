// Device drivers reached by name through CreateFile / DeviceIoControl / CloseHandle.
// A model registers a driver under its name ("\\?\BACK"); opening an unknown name fails.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sim {

// The CreateFile arguments a driver may look at.
struct OpenArgs {
    uint32_t access = 0, share = 0, creation = 0, flags = 0;
};

class Driver {
  public:
    virtual ~Driver() = default;
    virtual bool open() { return true; } // false: the open fails (a fault, a missing device)
    // Drivers whose open depends on the arguments override this one instead.
    virtual bool openWith(const OpenArgs &) { return open(); }
    // The platform's result: 1 when the request was carried out, 0 when it failed.
    virtual int16_t control(uint32_t code, const void *in, uint32_t inSize, void *out,
                            uint32_t outSize, uint32_t *returned) = 0;
    virtual void close() {}
};

class DriverTable {
  public:
    void add(const std::string &name, std::shared_ptr<Driver> driver) {
        drivers_[name] = std::move(driver);
    }
    // Returns a handle (never 0 or -1) or 0 when the device cannot be opened.
    void *open(const std::string &name, const OpenArgs &args = {});
    int16_t control(void *handle, uint32_t code, const void *in, uint32_t inSize, void *out,
                    uint32_t outSize, uint32_t *returned);
    int16_t close(void *handle);
    void closeAll(); // a device reset: every handle is gone
    [[nodiscard]] size_t openHandles() const { return handles_.size(); }
    [[nodiscard]] uint64_t opens(const std::string &name) const;
    // The name a handle was opened with; empty for a handle that is not open.
    [[nodiscard]] std::string nameOf(void *handle) const;

  private:
    std::map<std::string, std::shared_ptr<Driver>> drivers_;
    std::map<uintptr_t, std::shared_ptr<Driver>> handles_;
    std::map<uintptr_t, std::string> names_; // of the open handles
    std::map<std::string, uint64_t> opens_;
    uintptr_t next_ = 0x1000;
};

} // namespace sim
