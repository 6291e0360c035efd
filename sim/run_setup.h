// How a run of the program is set up, the same for dgsim, the fault sweep and the fuzz
// targets: the device configured in one documented order, then the program started as the
// device's loader starts it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/profile.h"
#include "script/script.h"
#include "session.h"

extern "C" int DgEntry(int argc, char **argv); // the program's entry, as the loader calls it

namespace sim {

class Device;
class Registry;

// What configures a device for a run, in the order it is applied (docs/dgsim.md): the
// script's profile lines, then --profile, the saved state, the script's set lines, then
// --set in the order given: the explicit word wins.
struct RunSetup {
    std::vector<std::string> scriptProfiles; // found from the folder of the line's script
    std::string profile;                     // --profile, as given
    bool keepsState = false;
    std::string stateDir; // where the state is loaded from and saved to when kept
    bool fresh = false;   // the saved state is not loaded
    Settings sets;        // the script's set lines, then --set
};

// The setup of a script whose setup lines are taken; the options add to it.
RunSetup SetupOfScript(const ScriptSetup &script);

// Empty on success, else what stopped the setup, as dgsim says it. A kept state folder is
// locked for the run (a second dgsim on it would undo what this one stores): *stateLock
// gets the lock, which the caller holds until the run ends (without it, the process does).
std::string ConfigureRun(Device &d, const RunSetup &setup, int *stateLock = nullptr);

// A key that names no key, with the nearest names.
std::string UnknownKeyMessage(const Registry &r, const std::string &key);

// A script's relative values for keys that take a path (disk.C) start in the folder of the
// script that holds the line, as its profile lines do (dir for a line read from no file).
void AnchorScriptPaths(std::vector<Command> *commands, const Registry &r, const std::string &dir);

// The program as the device's loader starts it ("C:\DIAG\DIAG.EXE"), and a start of it on
// the session's device. Inline: the program's library comes after the simulator's on the
// link line.
inline std::function<void()> LoaderEntry() {
    return [] {
        static char path[] = "C:\\DIAG\\DIAG.EXE";
        char *args[] = {path, nullptr};
        DgEntry(1, args);
    };
}
inline void StartProgram(Session &session) {
    session.start(LoaderEntry());
}

} // namespace sim
