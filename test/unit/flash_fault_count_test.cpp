// The flash faults count as met (for the fault sweep) only when they change what the program
// is given: a changed byte read or summed, a refused open, parameter or control call. The
// same fault set where the program does not meet it is not counted.
#include <cstring>
#include <functional>
#include <string>

#include "core/registry.h"
#include "platform/ioctl.h"
#include "platform/nand.h"
#include "platform/sdklib.h"
#include "production/checksum.h"
#include "production/nand.h"
#include "support/sim_fixture.h"

namespace {

// Each table row sets one fault key, runs one action against the simulated device, and compares
// how far that key's sim::FaultsFired count moved. The actions discard their results, because the
// counter alone decides the row. Rows mostly come in pairs: the same key and value once with an
// action that meets the fault and once with one that passes it by. All rows share the fixture's
// device, so each fault is switched off again before the next row.
class FlashFaultCount : public dgtest::SimTest {};

void ReadPage(uint32_t page) {
    std::vector<uint8_t> buf(2048);
    nand_read_page(0, page, buf.data(), 1, sim::Flash::kAccess);
}

void ReadBootArea() {
    std::vector<uint8_t> buf(kBootAreaSize);
    DgReadBootArea(buf.data(), kBootAreaSize);
}

void GetParams(uint32_t chip) {
    DgNandParams p{};
    p.wSize = sizeof p;
    nand_get_params(chip, &p);
}

DgHandle OpenVnl() {
    return CreateFile(kDevNand, 0x80000000, 1, nullptr, kDevOpenExisting, 0x80, nullptr);
}

// Opens the driver just as the open-and-close row does, so the control call is the only difference
// between the two fault.vnl_ioctl rows.
void AskChipCount() {
    DgHandle h = OpenVnl();
    uint32_t chips = 0, got = 0;
    DeviceIoControl(h, kIoctlNandChipCount, nullptr, 0, &chips, 4, &got, nullptr);
    CloseHandle(h);
}

void CheckImage() {
    uint16_t expected = 0, computed = 0;
    DgKernelCheckSum(&expected, &computed);
}

// The block and chip faults are off at "none"; the others at 0.
std::string OffValue(const std::string &key) {
    for (const char *k : {"fault.image_block", "fault.rom_block", "fault.nand_params"})
        if (key == k) return "none";
    return "0";
}

TEST_F(FlashFaultCount, CountedWhenMetAndNotOtherwise) {
    const struct {
        const char *key, *value, *what;
        std::function<void()> action;
        bool met;
    } cases[] = {
        {"fault.boot_sum", "1", "the boot area with its stored sum", ReadBootArea, true},
        {"fault.boot_sum", "1", "the first page only", [] { ReadPage(0); }, false},
        {"fault.image_block", "0", "the image's first block summed", CheckImage, true},
        {"fault.image_block", "1", "a block the image check does not sum", CheckImage, false},
        {"fault.rom_block", "0", "the data sets summed", [] { DgFlashDataCheck(2); }, true},
        {"fault.rom_block", "0", "only the system image summed", CheckImage, false},
        {"fault.rom_block", "99", "a block past the sets", [] { DgFlashDataCheck(2); }, false},
        {"fault.rom_set", "1", "set 1 opened", [] { DgFlashDataCheck(2); }, true},
        {"fault.rom_set", "2", "set 2 opened", [] { DgFlashDataCheck(2); }, true},
        {"fault.rom_set", "1", "no set opened", CheckImage, false},
        {"fault.nand_params", "0", "chip 0 asked", [] { GetParams(0); }, true},
        {"fault.nand_params", "1", "only chip 0 asked", [] { GetParams(0); }, false},
        {"fault.vnl_open", "1", "the driver opened", [] { CloseHandle(OpenVnl()); }, true},
        {"fault.vnl_open", "1", "the NAND read without it", ReadBootArea, false},
        {"fault.vnl_ioctl", "1", "a control call", AskChipCount, true},
        {"fault.vnl_ioctl", "1", "opened and closed only", [] { CloseHandle(OpenVnl()); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value + ", " + c.what);
        Set(c.key, c.value);
        // Keys repeat across rows, so the count is taken as a difference: firings from an earlier
        // row must not make this one look met.
        uint64_t before = sim::FaultsFired(c.key);
        c.action();
        uint64_t fired = sim::FaultsFired(c.key) - before;
        // One action may meet a fault several times, so a met row asks for at least one firing,
        // while an unmet row must have exactly none.
        if (c.met)
            EXPECT_GT(fired, 0u);
        else
            EXPECT_EQ(fired, 0u);
        // Without this the next row would run under two faults, for example fault.boot_sum still
        // set while fault.image_block is tested.
        Set(c.key, OffValue(c.key));
    }
}

} // namespace
