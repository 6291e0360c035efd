// A card whose files are a FAT image file the user gives: mtools (a Debian package of FAT
// tools) copies the image's files into the card's folder when the image is given, and the
// folder back into the image when the run's state is saved. The image is replaced only
// once the copy is complete, so a failure leaves it as it was.
#pragma once

#include <filesystem>
#include <string>

namespace sim {

// Checks that the file is a FAT image mtools can read. Empty, or what is wrong.
std::string CheckCardImage(const std::string &image);
// Empties the folder and fills it with the image's files. Empty, or what failed.
std::string CardImageToFolder(const std::string &image, const std::filesystem::path &folder);
// Makes the image hold exactly the folder's files. Empty, or what failed.
std::string CardFolderToImage(const std::filesystem::path &folder, const std::string &image);

} // namespace sim
