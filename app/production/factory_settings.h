// Factory settings block: the read with the rule for unreadable blocks, the serial-number
// update of the PC link, and bounded copies of the block's texts for display.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/tad_info.h"

// Reads the block; when it cannot be read the image is 512 bytes of 0xFF, so that a writer
// changes only its own fields. Returns the read status (0 read).
int16_t DgReadTadOrBlank(TadInfo *pTad);

// Copies a text field into pszOut (nOutSize bytes, NUL-terminated), never past the field's
// nFieldSize bytes, whether or not the field holds a NUL. Returns 0 and leaves pszOut empty
// when the field was never written (first byte 0xFF), else 1.
int DgTadFieldText(char *pszOut, size_t nOutSize, const char *pField, size_t nFieldSize);

// Stores 16 bytes of serial number at szSerialNo, every other byte as it was. A block that
// cannot be read is read a second time; when that fails too nothing is written. Returns the
// status of WriteTADInfo (0 stored), nonzero when nothing was stored.
int16_t DgWriteSerialNo(const char *pSerial);

// Request handler of the PC link's serial-code exchange: the first 16 bytes of the request
// are the serial code (a shorter request is NUL-padded). An empty serial code (no request,
// or a first byte of NUL) is refused. Writes the verdict line; returns 1 when stored, else 0.
int16_t DgSerialCodeUpdate(const char *pRequest, uint32_t dwLength);
