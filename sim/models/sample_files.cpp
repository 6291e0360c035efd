// The factory's sample files on C:.
#include "models/sample_files.h"

#include <filesystem>

#include "core/host.h"
#include "flash/flash_image.h"
#include "models/disks.h"

namespace sim {

// Seeds drive 0 from the built-in list and writes the marker last. A file that fails ends the run
// before the marker, so with a state folder the next start goes through the whole list again.
void SeedSampleFiles(Disks &disks, const std::string &stateDir, const TraceSink &trace) {
    namespace fs = std::filesystem;
    if (!disks.userFolderC.empty()) return;
    HostFiles &files = CurrentHost().files();
    fs::path marker;
    if (!stateDir.empty()) {
        marker = fs::path(stateDir) / "disks" / "C.samples";
        FileInfo info;
        if (files.pathInfo(marker.string(), &info, true).ok()) return;
    }
    for (const flash::SampleFile &f : flash::SampleFiles())
        if (std::string e = disks.seedFile(0, f.path, f.data); !e.empty()) {
            trace("dgsim: cannot seed " + f.path + ": " + e + "\n");
            return;
        }
    if (marker.empty()) return;
    static constexpr char kNote[] = "sample files seeded\n";
    FileHandle out(files, files.open(marker.string(), kOpenWrite | kOpenCreate | kOpenTruncate));
    // The size leaves out the string's closing NUL.
    if (out.ok()) files.write(out.get(), kNote, sizeof kNote - 1);
}

} // namespace sim
