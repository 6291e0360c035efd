// Touch-panel controller model: its firmware, the "\\?\PNL" driver and its named state.
#include "models/tp_controller.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/registry.h"
#include "core/state_files.h"
#include "models/drivers.h"
#include "platform/pnl.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

using Image = std::array<uint8_t, kTpFirmwareSize>;

// Models a controller that holds one 16 KiB firmware image and answers two driver requests: report
// the image's byte sum, or replace the image. A write checks the record, swaps the image in and,
// when a state folder is set, saves it before success is reported. The tp.fw key works on the same
// array, comparing it with the three images built here or setting it to one of them; setting it
// neither saves the image nor counts as a write.
Image Shipped() {
    Image img;
    std::memcpy(img.data(), kTpShippedFirmware, img.size());
    return img;
}

// The release before the shipped one: an older version word and a shorter program.
Image Old() {
    Image img = Shipped();
    img[4] = 0x10;
    img[5] = 0x01;
    // The last 0x1000 bytes, from 0x3000 to 0x3FFF, become 0xFF as in a blank image; the array
    // size stays the same.
    std::fill(img.begin() + 0x3000, img.end(), 0xFF);
    return img;
}

Image Blank() {
    Image img;
    img.fill(0xFF);
    return img;
}

// Wraps modulo 65536. A blank image adds up to 0x4000 * 0xFF = 0x3FC000, of which 0xC000 is kept.
uint16_t SumOf(const uint8_t *p, size_t n) {
    uint16_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = static_cast<uint16_t>(s + p[i]);
    return s;
}

class PnlDriver : public Driver {
  public:
    explicit PnlDriver(TpController &c) : c_(c) {}
    bool open() override {
        if (c_.failOpen) kFaultPnlOpen.fires();
        return !c_.failOpen;
    }
    int16_t control(uint32_t code, const void *in, uint32_t, void *out, uint32_t outSize,
                    uint32_t *returned) override {
        if (returned) *returned = 0;
        if (code == kIoctlPnlGetFwSum) return readSum(out, outSize, returned);
        if (code == kIoctlPnlWriteFw) return write(in);
        return 0;
    }

  private:
    TpController &c_;

    int16_t readSum(void *out, uint32_t outSize, uint32_t *returned) {
        if (c_.failRead) kFaultPnlRead.fires();
        if (c_.failRead || !out || outSize < 4) return 0;
        // Widened first, so that four bytes are copied, with the upper half zero.
        uint32_t v = c_.sum();
        std::memcpy(out, &v, sizeof v);
        if (returned) *returned = 4;
        return 1;
    }

    // The record gives the image, its length and its sum; the input length the caller
    // passes is not looked at. The controller takes only a whole program whose sum checks.
    int16_t write(const void *in) {
        if (c_.failWrite) kFaultPnlWrite.fires();
        if (!in || c_.failWrite) return 0;
        DgTpFwRecord r;
        // Copied out, so the caller's pointer need not be aligned for the record.
        std::memcpy(&r, in, sizeof r);
        // The length must be checked before SumOf and the copy below, which rely on it to stay
        // within the firmware array.
        if (!r.pbImage || r.dwLength != kTpFirmwareSize) return 0;
        if (SumOf(r.pbImage, r.dwLength) != r.dwSum) return 0;
        // Kept for the rollback: if saving fails, the old image returns, the request answers 0 and
        // writes does not grow. With no state folder the image lives in memory only and the write
        // still succeeds.
        auto before = c_.firmware;
        std::memcpy(c_.firmware.data(), r.pbImage, r.dwLength);
        if (c_.stateDir && !c_.stateDir->empty()) {
            if (std::string e = c_.save(*c_.stateDir); !e.empty()) {
                std::fprintf(stderr, "dgsim: the touch-panel firmware was not kept: %s\n",
                             e.c_str());
                c_.firmware = before;
                return 0;
            }
        }
        ++c_.writes;
        return 1;
    }
};

} // namespace

uint16_t TpController::sum() const {
    return SumOf(firmware.data(), firmware.size());
}

std::string TpController::kind() const {
    // Whole images are compared, so one changed byte is enough for "other", a name that setKind
    // does not accept.
    if (firmware == Shipped()) return "match";
    if (firmware == Old()) return "old";
    if (firmware == Blank()) return "blank";
    return "other";
}

std::string TpController::setKind(const std::string &kind) {
    if (kind == "match")
        firmware = Shipped();
    else if (kind == "old")
        firmware = Old();
    else if (kind == "blank")
        firmware = Blank();
    else
        return "expected match, old or blank, got '" + kind + "'";
    return {};
}

std::string TpController::load(const std::string &dir) {
    return LoadFixedStateFile((fs::path(dir) / kFileName).string(), "the touch-panel firmware",
                              firmware.data(), firmware.size());
}

std::string TpController::save(const std::string &dir) const {
    return WriteStateFile(
        (fs::path(dir) / kFileName).string(),
        std::string(reinterpret_cast<const char *>(firmware.data()), firmware.size()));
}

void RegisterTpControllerKeys(Registry &r, DriverTable &drivers, TpController &c,
                              PersistenceList &kept) {
    r.add(
        "tp.fw", [&c] { return c.kind(); }, [&c](const std::string &v) { return c.setKind(v); });
    r.addReadOnly("tp.fw_sum", [&c] {
        char buf[8];
        // The sum has at most four hex digits, so six characters and the NUL fit the buffer.
        std::snprintf(buf, sizeof buf, "0x%04X", c.sum());
        return std::string(buf);
    });
    r.addReadOnly("tp.fw_writes", [&c] { return std::to_string(c.writes); });
    AddFaultFlag(r, kFaultPnlOpen, &c.failOpen);
    AddFaultFlag(r, kFaultPnlRead, &c.failRead);
    AddFaultFlag(r, kFaultPnlWrite, &c.failWrite);
    // The driver and the lambdas refer to c, so it must outlive them.
    drivers.add(kDevPanel, std::make_shared<PnlDriver>(c));
    kept.push_back(Persistence{[&c](const std::string &dir) { return c.load(dir); },
                               [&c](const std::string &dir) { return c.save(dir); },
                               {TpController::kFileName}});
}

} // namespace sim
