// The processor as the program reaches it: the interrupt mask, address translation, and
// halfword access to physical memory for tests that sweep the RAM in place.
#pragma once

#include <cstdint>

// Bits of the processor status word that DgIrqRestore writes back.
constexpr uint32_t kCpuModeBits = 0x1F; // processor mode
constexpr uint32_t kCpuFiqMask = 0x40;  // set: FIQ masked
constexpr uint32_t kCpuIrqMask = 0x80;  // set: IRQ masked

// Physical memory map.
constexpr uint32_t kPhysRamBase = 0x30000000; // first byte of the main RAM

// A range of halfwords whose data lines do not follow writes: in [dwFrom, dwTo) the bits of
// wMask always read as the same bits of wValue. A sound memory has none.
struct DgPhysFault {
    uint32_t dwFrom; // physical, inclusive
    uint32_t dwTo;   // physical, exclusive
    uint16_t wMask;
    uint16_t wValue;
};

// A window of physical RAM as the program reaches it. Read and write it only through
// DgPhysRead16 / DgPhysWrite16, which keep to what the data lines deliver.
struct DgPhysWindow {
    uint32_t dwPhys;            // physical address of pwData[0], even
    uint32_t dwSize;            // bytes
    volatile uint16_t *pwData;  // the window in the program's address space
    const DgPhysFault *pFaults; // data-line faults inside the window
    uint32_t nFaults;
};

extern "C" {

uint32_t DgIrqDisable(void);        // masks IRQ and FIQ; returns the previous status word
void DgIrqRestore(uint32_t status); // writes back the mode and both mask bits of a saved word

// Physical address of a program address (a local, a function); 0 when it has none.
uint32_t DgVirtToPhys(const void *p);

// Maps [phys, phys + size) of the RAM: 0, or -1 when the range is not RAM or phys is odd.
int16_t DgPhysMap(uint32_t phys, uint32_t size, DgPhysWindow *out);

} // extern "C"

// Inline, so that a sweep makes no call per halfword. phys must lie inside the window.
inline uint16_t DgPhysRead16(const DgPhysWindow *w, uint32_t phys) {
    uint16_t v = w->pwData[(phys - w->dwPhys) >> 1];
    for (uint32_t i = 0; i < w->nFaults; ++i) {
        const DgPhysFault &f = w->pFaults[i];
        if (phys >= f.dwFrom && phys < f.dwTo)
            v = static_cast<uint16_t>((v & ~f.wMask) | (f.wValue & f.wMask));
    }
    return v;
}

inline void DgPhysWrite16(const DgPhysWindow *w, uint32_t phys, uint16_t value) {
    w->pwData[(phys - w->dwPhys) >> 1] = value;
}
