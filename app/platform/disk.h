// sdklib file calls and the disk calls beyond those of sdklib.h: files opened by device
// path ("C:\DIAG\X.BIN", "\DIAG\X.BIN" on the current disk, "X.BIN" in its current folder;
// letters and names in either case), drive letters and numbers, the formatted state.
// Drive numbers: 0 is C:, 1 and 2 the card slots A: and B:, RAM disks after them.
#pragma once

#include <cstdint>

struct DgFile; // an open file; null from _afopen means it could not be opened

// Origins of _fseek.
constexpr int16_t kSeekSet = 0;
constexpr int16_t kSeekCur = 1;
constexpr int16_t kSeekEnd = 2;

extern "C" {

// mode as the C library's: "rb", "wb", "wb+", "r+b", "ab" ...
DgFile *_afopen(const char *path, const char *mode);
// Both return the number of whole items moved; fewer than count is a short transfer.
uint32_t _fread(void *buffer, uint32_t size, uint32_t count, DgFile *file);
uint32_t _fwrite(const void *buffer, uint32_t size, uint32_t count, DgFile *file);
int16_t __fseek(DgFile *file, int32_t offset, int16_t origin); // 0, or -1
int16_t _fseek(DgFile *file, int32_t offset, int16_t origin);  // the same call
int32_t _filesize(DgFile *file);                               // bytes, or -1
int16_t _fclose(DgFile *file);                                 // 0, or -1

char _getdiskchar(int16_t drive);       // 'C', 'A', 'B', a RAM disk's letter; 0 for none
int16_t _getdisknum(void);              // drives there are: the last is the newest RAM disk
int16_t _isformateddisk(int16_t drive); // 0 formatted, nonzero not (or no such disk)

} // extern "C"
