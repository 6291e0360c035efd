// What the simulated device asks of the machine it runs on, behind one interface: running a
// program (the mtools commands of card images), files (core/host_files.h), sockets
// (core/host_sockets.h), the live console's input and the program's code and stack addresses.
// The native host (host/native/native_host.cpp) is the one in use unless another host (a browser
// build, a test double) is set; models and the runner reach the operating system through it,
// never directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_files.h"
#include "core/host_sockets.h"

namespace sim {

struct ProcessResult {
    int status = -1;    // exit status, -1 when it could not run
    int spawnError = 0; // errno of a start that failed (the program is not there)
    std::string output; // what it wrote to its output and errors, trailing newlines cut
};

class Host {
  public:
    virtual ~Host() = default;
    // Runs argv[0] (found on the PATH, no shell) with no input and its output caught, in the
    // environment less the entries that start with one of `unset`, plus `set` (NAME=VALUE).
    virtual ProcessResult runProcess(const std::vector<std::string> &argv,
                                     const std::vector<std::string> &set,
                                     const std::vector<std::string> &unset) = 0;
    // Starts argv[0] (a path, not looked up) in this process's environment with no input,
    // its output and errors into the file log (made empty first): its id, or -1 with *error
    // the errno. waitProcess waits for one of them to end: its id and *status, its exit
    // status (128 + the signal's number when a signal ended it); -1 when none is left.
    virtual long startProcess(const std::vector<std::string> &argv, const std::string &log,
                              int *error) = 0;
    virtual long waitProcess(int *status) = 0;
    // The state folder, the disks' host folders, card images and mapped reads.
    virtual HostFiles &files() = 0;
    // The cable's and the PC link's sockets.
    virtual HostSockets &sockets() = 0;
    // The live console's input: standard input's handle (read through files()), whether a
    // read of a handle would not block (a host that cannot tell answers true, and the read
    // waits for the next line) and whether it is a terminal (a person types there).
    virtual int standardInput() = 0;
    virtual bool inputWaiting(int handle) = 0;
    virtual bool isTerminal(int handle) = 0;
    // This process's id, and whether a process of that id is gone (false when it cannot be
    // told): temporary folders of runs that were killed carry their process's id.
    virtual long processId() = 0;
    virtual bool processGone(long pid) = 0;
    // The folder temporary files go in (where the disks of a run without a state folder are).
    virtual std::string tempFolder() = 0;
    // The executable's machine code, [lo, hi).
    virtual void codeRange(uintptr_t *lo, uintptr_t *hi) = 0;
    // The calling thread's stack, [lo, hi); false where it cannot be told.
    virtual bool threadStack(uintptr_t *lo, uintptr_t *hi) = 0;
};

Host &NativeHost();
Host &CurrentHost();      // the native host unless SetHost gave another
void SetHost(Host *host); // null: the native host again

} // namespace sim
