// A card whose files are a FAT image file the user gives: mtools (a Debian package of FAT
// tools) copies the image's files into the card's folder when the image is given, and what
// the program changed there goes back into the image when the run's state is saved. Files
// the program did not touch stay in the image as they were, byte for byte, with their
// attributes, long names and dates; an image whose card was not changed is not written at
// all. A changed image is made in a new file next to it (created exclusively, no link
// followed) and renamed over it once complete, so a failure leaves it as it was; an image
// that is a link is written through to the file it names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace sim {

// What an entry of the card's folder looked like when last in step with the image. The
// kernel's change time and inode move with every write, rename and new file, so an entry
// whose stamp is unchanged is one the program did not touch.
struct EntryStamp {
    bool folder = false;
    uint64_t size = 0;
    int64_t mtimeNs = 0, ctimeNs = 0;
    uint64_t inode = 0;
    bool operator==(const EntryStamp &) const = default;
};

// The card's folder as copied out of its image, and the image's room then.
struct CardImageCopy {
    std::map<std::string, EntryStamp> entries; // path from the folder ("DIAG/X.BIN")
    uint64_t freeBytes = 0;                    // the file system's free space
    uint64_t usedBytes = 0;                    // what the entries took, in whole clusters
    uint32_t clusterBytes = 512;
};

// Checks that the file is a FAT image mtools can read. Empty, or what is wrong.
std::string CheckCardImage(const std::string &image);
// Empties the folder and fills it with the image's files. Empty, or what failed.
std::string CardImageToFolder(const std::string &image, const std::filesystem::path &folder,
                              CardImageCopy *copy);
// Puts into the image what changed in the folder since *copy, and notes the folder's state in
// *copy. Empty, or what failed (the image is left as it was).
std::string CardFolderToImage(const std::filesystem::path &folder, const std::string &image,
                              CardImageCopy *copy);
// The bytes the folder's files take on the image's file system, in whole clusters.
uint64_t ClusterUsage(const std::filesystem::path &folder, uint32_t clusterBytes);

} // namespace sim
