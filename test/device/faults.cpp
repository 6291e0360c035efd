// A program that does one thing the device refuses, chosen by the first letter of the model
// name: the faults that dgsim --elf must stop the run on (test/elf/faults_test.sh). Without
// a fault it greets, formats 64-bit and floating-point arguments, and runs a Thumb function.
#include "platform/sdklib.h"

namespace {

uint32_t g_words[2] = {0x04030201, 0x08070605};
volatile uintptr_t g_odd = 1; // read at run time: the compiler cannot know the alignment
volatile int g_ten = 10;      // the same for the Thumb function's argument

int Misaligned() {
    uintptr_t at = reinterpret_cast<uintptr_t>(g_words) + g_odd;
    return static_cast<int>(*reinterpret_cast<volatile const uint32_t *>(at));
}

// The same in the device's RAM, which the RAM tests sweep, and for a halfword read and a word
// write, as the ARM926 refuses both too.
constexpr uintptr_t kRam = 0x30000000;

int MisalignedRamRead() {
    return *reinterpret_cast<volatile const uint16_t *>(kRam + 0x100 + g_odd);
}

void MisalignedRamWrite() {
    *reinterpret_cast<volatile uint32_t *>(kRam + 0x200 + 2 * g_odd) = 0x12345678;
}

// Thumb code, as the compiler emits it for a function that asks for it.
__attribute__((target("thumb"), noinline)) int ThumbSum(int n) {
    int sum = 0;
    for (int i = 1; i <= n; ++i)
        sum += i;
    return sum;
}

// Code written to the stack and called: the stack holds no code.
int RunFromStack() {
    volatile uint32_t code[2] = {0xE3A00007, 0xE12FFF1E}; // mov r0, #7; bx lr
    return reinterpret_cast<int (*)()>(reinterpret_cast<uintptr_t>(code))();
}

} // namespace

extern "C" int DgEntry(int, char **) {
    MasterIdInfo info;
    GetMasterIDInfo(&info);
    ClearScreen(0);
    switch (info.szModelName[0]) {
    case 'A': // a word read at an odd address
        return Misaligned();
    case 'B': // a string the program does not have
        WriteAlignString(0, 0, reinterpret_cast<const char *>(0x00F00000), 100, 0, 0);
        break;
    case 'C': // a record that runs past the top of the stack
        GetSysTime(reinterpret_cast<DgDateTime *>(0x02000000 - 8));
        break;
    case 'D': // an instruction the processor does not have
        __builtin_trap();
    case 'E': // a write through a null pointer
        *reinterpret_cast<volatile int *>(0) = 1;
        break;
    case 'G': // a halfword read at an odd address of the RAM
        return MisalignedRamRead();
    case 'H': // a word write at an address of the RAM that is not a multiple of four
        MisalignedRamWrite();
        break;
    case 'I': // a call into the stack
        return RunFromStack();
    case 'F': // a loop that makes no platform call
        for (;;)
            (void)g_odd;
    default: // a greeting, a formatted line and a wait for input
        WriteAlignString(10, 10, "HELLO", 100, 0, 0);
        PrintfXY(10, 40, "%d %s %05.2f %llX", -12, "AB", 3.25, 0x123456789ULL);
        PrintfXY(10, 70, "THUMB %d", ThumbSum(g_ten));
        break;
    }
    for (;;) {
        DgEvent ev;
        GetEvent(&ev);
        OSSleep(0);
    }
}
