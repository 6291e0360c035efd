// Card images through the mtools commands, run without a shell: the image and the file
// names are arguments, never parts of a command line.
#include "models/card_image.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "core/host.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

using Outcome = ProcessResult;

// Runs an mtools command through the host, its output caught.
Outcome RunMtools(const std::vector<std::string> &args) {
    // Images are not floppies: the geometry check would refuse most of them.
    Outcome o =
        CurrentHost().runProcess(args, {"MTOOLS_SKIP_CHECK=1", "LC_ALL=C"}, {"MTOOLS", "LC_ALL="});
    if (o.spawnError != 0) o.output += " (install the Debian package mtools: scripts/deps.sh does)";
    return o;
}

std::string Failed(const std::string &what, const Outcome &o) {
    return what + (o.output.empty() ? "" : ": " + o.output);
}

// The entries of the image's root ("::/NAME", folders with a trailing slash).
bool RootEntries(const std::string &image, std::vector<std::string> *out, std::string *error) {
    Outcome o = RunMtools({"mdir", "-b", "-i", image, "::/"});
    if (o.status != 0) {
        *error = Failed(image + " is not a FAT image mtools can read", o);
        return false;
    }
    out->clear();
    size_t at = 0;
    while (at < o.output.size()) {
        size_t end = o.output.find('\n', at);
        if (end == std::string::npos) end = o.output.size();
        std::string line = o.output.substr(at, end - at);
        if (line.rfind("::/", 0) == 0) out->push_back(line);
        at = end + 1;
    }
    return true;
}

} // namespace

std::string CheckCardImage(const std::string &image) {
    std::error_code ec;
    if (!fs::is_regular_file(image, ec)) return "'" + image + "' is not a file";
    std::vector<std::string> entries;
    std::string error;
    return RootEntries(image, &entries, &error) ? std::string() : error;
}

std::string CardImageToFolder(const std::string &image, const fs::path &folder) {
    std::vector<std::string> entries;
    std::string error;
    if (!RootEntries(image, &entries, &error)) return error;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    if (entries.empty()) return {};
    Outcome o = RunMtools({"mcopy", "-s", "-n", "-m", "-i", image, "::*", folder.string() + "/"});
    if (o.status != 0) return Failed("cannot copy the files of " + image, o);
    return {};
}

std::string CardFolderToImage(const fs::path &folder, const std::string &image) {
    std::string tmp = image + ".dgsim-tmp";
    std::error_code ec;
    fs::copy_file(image, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy " + image + ": " + ec.message();
    auto fail = [&](const std::string &why) {
        std::error_code rc;
        fs::remove(tmp, rc);
        return why + " (" + image + " is left as it was)";
    };
    std::vector<std::string> entries;
    std::string error;
    if (!RootEntries(tmp, &entries, &error)) return fail(error);
    if (!entries.empty()) {
        Outcome o = RunMtools({"mdeltree", "-i", tmp, "::/*"});
        if (o.status != 0) return fail(Failed("cannot empty the image", o));
    }
    std::vector<std::string> args = {"mcopy", "-s", "-m", "-i", tmp};
    for (const auto &e : fs::directory_iterator(folder, ec))
        if (!fs::is_symlink(e.symlink_status())) args.push_back(e.path().string());
    if (args.size() > 5) {
        args.push_back("::/");
        Outcome o = RunMtools(args);
        if (o.status != 0) return fail(Failed("cannot copy the card's files into the image", o));
    }
    fs::rename(tmp, image, ec);
    if (ec) return fail("cannot replace the image: " + ec.message());
    return {};
}

} // namespace sim
