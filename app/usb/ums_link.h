// The PC link over USB mass storage: a RAM disk with three handshake files, shown alone to
// the PC while the platform's mass-storage service runs; the PC's requests reach a request
// handler through the pass-through channel and get "OK" or "NG" back.
#pragma once

#include <cstddef>
#include <cstdint>

// Link state: one link at a time, touched only by the link and the row around it.
using DgUmsRequestProc = int16_t (*)(const char *pRequest, uint32_t dwLength);
extern char chLinkDisk;                // drive letter of the link disk
extern int16_t wUmsQuit;               // 1 after the PC sent "QUIT"
extern int16_t wUmsResult;             // result of the PC's last request: 1 stored, 0 not
extern DgUmsRequestProc pfnUmsRequest; // the request handler; none outside a link

constexpr int kLinkOpenTries = 3; // opens of a handshake file before it counts as failed
constexpr size_t kLinkPathSize = 64;

// pszOut becomes the letter, ":" and pszPath without its own drive part. Returns 0, or -1
// with pszOut empty when the result does not fit nOutSize bytes.
int DgLinkPath(char chLetter, const char *pszPath, char *pszOut, size_t nOutSize);

// Creates and formats the link disk; -1 when the RAM disk cannot be created, else the
// format's result (0 formatted).
int16_t DgOpenLinkDisk();
int16_t DgCloseLinkDisk(char chLetter); // destroys the RAM disk of that letter; 0

// Handshake files on the link disk (pszPath names C:, the letter is replaced): the count
// written or read, or -1 when the file never opened.
int32_t DgLinkWriteFile(const char *pszPath, const void *pData, uint32_t n);
int32_t DgLinkReadFile(const char *pszPath, void *pBuffer, uint32_t n);

// Writes the handshake files and runs the link until the PC quits, Esc or the cable ends it;
// the request text is pszFormat filled with prefix, command and path.
void DgUmsRun(const char *pszFormat, const char *pszPrefix, const char *pszCommand,
              const char *pszPath);

// Callbacks of the mass-storage service.
int16_t DgUmsStatus(uint16_t wState, uint16_t wPrevious); // 1 ends the link
void DgUmsPassThrough(char *pBuffer, uint32_t dwLength, uint32_t dwState);
int16_t DgUmsNotPresent(); // -1: the PC does not see the drive
