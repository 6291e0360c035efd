// The program's folder listings on a disk: find first, next and close.
#include "models/disks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>

#include "core/clock.h"
#include "core/host.h"

#include "models/disk_help.h"

namespace sim {

namespace fs = std::filesystem;
using namespace disk_help;

namespace {

// Packed FAT date and time of a civil time.
void PackTime(const CivilTime &t, uint16_t *date, uint16_t *time) {
    // The FAT year has seven bits counted from 1980, so 2107 is the last that fits; any other year
    // gives two zero words. 2024-03-15 13:45:30 packs to date 0x586F (44, 3, 15) and time 0x6DAF
    // (13, 45, 15), as seconds are kept in steps of two.
    if (t.year < 1980 || t.year > 2107) {
        *date = *time = 0;
        return;
    }
    *date = static_cast<uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
    *time = static_cast<uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
}

} // namespace

void Disks::fillFind(const FileInfo &info, const std::string &name, DgFindData *fd) {
    std::memset(fd, 0, sizeof *fd);
    bool dir = info.kind == FileKind::Folder;
    fd->bAttrib = dir ? kAttrFolder : kAttrArchive;
    if ((info.mode & 0200) == 0) fd->bAttrib |= kAttrReadOnly;
    // The size field has 32 bits, so a larger file shows UINT32_MAX; a folder keeps the 0 from the
    // memset.
    if (!dir) fd->dwSize = static_cast<uint32_t>(std::min<uint64_t>(info.size, UINT32_MAX));
    if (info.kind != FileKind::Missing)
        PackTime(Clock::FromUs(info.mtimeNs / 1000), &fd->wDate, &fd->wTime);
    std::snprintf(fd->szName, sizeof fd->szName, "%s", name.c_str());
}

// Gathers every match up front and keeps the list under the handle, so files made or removed later
// do not change what findNext gives.
int32_t Disks::findFirst(const std::string &pattern, uint16_t attrib, DgFindData *fd) {
    if (!fd) return -1;
    size_t cut = pattern.find_last_of("\\/");
    // The name starts after the last separator, or after the drive when there is none:
    // "A:\DIR\*.TXT" splits into "A:\DIR\" and "*.TXT", "A:*.TXT" into "A:" and "*.TXT".
    size_t nameAt =
        cut == std::string::npos ? (pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0) : cut + 1;
    std::string folder = pattern.substr(0, nameAt);
    std::string name = pattern.substr(nameAt);
    // "*.*" means every name here, but fnmatch would demand a dot in it.
    if (name.empty() || name == "*.*") name = "*";
    if (!ValidDiskName(name, true)) return -1;
    Resolved r;
    if (!resolve(folder, &r) || !ready(r.drive) || !r.exists || !IsFolderAt(r.host)) return -1;
    bool folders = (attrib & kAttrFolder) != 0;
    Listing l;
    HostFiles &files = CurrentHost().files();
    std::vector<FolderEntry> entries;
    files.list(r.host.string(), &entries);
    std::vector<std::pair<std::string, FileInfo>> found;
    for (const FolderEntry &e : entries) {
        const std::string &n = e.name;
        // A name that does not fit with its terminator would be cut short by fillFind.
        if (n.size() >= sizeof fd->szName) continue; // not part of the disk, nor are links
        if (r.parts.empty() && n == kDiskMarker) continue;
        bool dir = e.info.kind == FileKind::Folder;
        if ((!dir && e.info.kind != FileKind::Regular) || (dir && !folders)) continue;
        if (fnmatch(name.c_str(), n.c_str(), FNM_CASEFOLD) != 0) continue;
        found.emplace_back(n, e.info);
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return LessDiskName(a.first, b.first); });
    // A folder other than the root lists itself and its parent first, as FAT folders do.
    if (folders && !r.parts.empty()) {
        for (const char *dot : {".", ".."}) {
            // Without FNM_PERIOD a "*" also matches a leading dot, so "*" lists both entries and
            // "*.TXT" neither.
            if (fnmatch(name.c_str(), dot, 0) != 0) continue;
            DgFindData d;
            FileInfo self;
            files.pathInfo(r.host.string(), &self, true);
            fillFind(self, dot, &d);
            l.entries.push_back(d);
        }
    }
    for (const auto &[n, e] : found) {
        DgFindData d;
        fillFind(e, n, &d);
        l.entries.push_back(d);
    }
    // With no match no listing is stored, so the caller has no handle to close.
    if (l.entries.empty()) return -1;
    int32_t h = nextListing_++;
    listings_[h] = std::move(l);
    findNext(h, fd);
    return h;
}

int16_t Disks::findNext(int32_t handle, DgFindData *fd) {
    auto it = listings_.find(handle);
    // A listing read to its end keeps its handle and goes on returning -1 until findClose.
    if (it == listings_.end() || !fd || it->second.next >= it->second.entries.size()) return -1;
    *fd = it->second.entries[it->second.next++];
    return 0;
}

int16_t Disks::findClose(int32_t handle) {
    return listings_.erase(handle) ? 0 : -1;
}

} // namespace sim
