// The factory's sample files on C:.
#include "models/sample_files.h"

#include <filesystem>
#include <fstream>

#include "flash/flash_image.h"
#include "models/disks.h"

namespace sim {

void SeedSampleFiles(Disks &disks, const std::string &stateDir, const TraceSink &trace) {
    namespace fs = std::filesystem;
    if (!disks.userFolderC.empty()) return;
    fs::path marker;
    std::error_code ec;
    if (!stateDir.empty()) {
        marker = fs::path(stateDir) / "disks" / "C.samples";
        if (fs::exists(marker, ec)) return;
    }
    for (const flash::SampleFile &f : flash::SampleFiles())
        if (std::string e = disks.seedFile(0, f.path, f.data); !e.empty()) {
            trace("dgsim: cannot seed " + f.path + ": " + e + "\n");
            return;
        }
    if (!marker.empty()) std::ofstream(marker) << "sample files seeded\n";
}

} // namespace sim
