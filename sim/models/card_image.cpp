// Card images through the mtools commands, run without a shell: the image and the file
// names are arguments, never parts of a command line.
#include "models/card_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/host.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

using Outcome = ProcessResult;

// Runs an mtools command through the host, its output caught. Names are UTF-8 on the host:
// long names keep every character they have on the card.
Outcome RunMtools(const std::vector<std::string> &args) {
    // Images are not floppies: the geometry check would refuse most of them.
    Outcome o = CurrentHost().runProcess(args, {"MTOOLS_SKIP_CHECK=1", "LC_ALL=C.UTF-8"},
                                         {"MTOOLS", "LC_ALL="});
    if (o.spawnError != 0) o.output += " (install the Debian package mtools: scripts/deps.sh does)";
    return o;
}

std::string Failed(const std::string &what, const Outcome &o) {
    return what + (o.output.empty() ? "" : ": " + o.output);
}

std::string OnCard(const std::string &rel) {
    return "::/" + rel;
}

// Whether the image's root holds anything (hidden and system files included).
bool HasEntries(const std::string &image, bool *any, std::string *error) {
    Outcome o = RunMtools({"mdir", "-a", "-b", "-i", image, "::/"});
    if (o.status != 0) {
        *error = Failed(image + " is not a FAT image mtools can read", o);
        return false;
    }
    *any = o.output.find("::/") != std::string::npos;
    return true;
}

// The number before `label` on a line of mtools' output ("1 026 048 bytes free").
bool NumberBefore(const std::string &text, const std::string &label, uint64_t *out) {
    size_t at = text.rfind(label);
    if (at == std::string::npos) return false;
    size_t from = text.rfind('\n', at);
    std::string digits;
    for (size_t i = from == std::string::npos ? 0 : from + 1; i < at; ++i)
        if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    if (digits.empty() || digits.size() > 18) return false;
    *out = std::strtoull(digits.c_str(), nullptr, 10);
    return true;
}

// The number after `label` at the start of a line ("cluster size: 4 sectors").
bool NumberAfter(const std::string &text, const std::string &label, uint64_t *out) {
    size_t at = text.find("\n" + label);
    if (at == std::string::npos) return false;
    size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1 + label.size(), end - at - 1 - label.size());
    size_t digit = line.find_first_of("0123456789");
    if (digit == std::string::npos) return false;
    *out = std::strtoull(line.c_str() + digit, nullptr, 10);
    return true;
}

// The file system's free bytes and cluster size.
std::string ReadRoom(const std::string &image, CardImageCopy *copy) {
    Outcome dir = RunMtools({"mdir", "-a", "-i", image, "::/"});
    uint64_t sector = 0, sectors = 0;
    Outcome info = RunMtools({"minfo", "-i", image, "::"});
    if (!NumberBefore(dir.output, "bytes free", &copy->freeBytes) ||
        !NumberAfter(info.output, "sector size:", &sector) ||
        !NumberAfter(info.output, "cluster size:", &sectors) || sector == 0 || sectors == 0 ||
        sector * sectors > (1u << 24))
        return "cannot read the free space of " + image + ": " + dir.output + info.output;
    copy->clusterBytes = static_cast<uint32_t>(sector * sectors);
    return {};
}

EntryStamp StampOf(const FileInfo &info) {
    EntryStamp s;
    s.folder = info.kind == FileKind::Folder;
    s.size = s.folder ? 0 : info.size;
    s.mtimeNs = info.mtimeNs;
    s.ctimeNs = info.ctimeNs;
    s.inode = info.inode;
    return s;
}

// Every file and folder of the folder (links are no part of a card).
std::map<std::string, EntryStamp> Snapshot(const fs::path &folder) {
    HostFiles &files = CurrentHost().files();
    std::map<std::string, EntryStamp> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        FileInfo info;
        if (!files.pathInfo(it->path().string(), &info, false).ok()) continue;
        if (info.kind != FileKind::Folder && info.kind != FileKind::Regular) continue;
        out[it->path().lexically_relative(folder).generic_string()] = StampOf(info);
    }
    return out;
}

bool Inside(const std::string &path, const std::string &folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// What changed between two snapshots, as the mtools commands that make the image follow.
std::vector<std::vector<std::string>> Changes(const std::map<std::string, EntryStamp> &was,
                                              const std::map<std::string, EntryStamp> &now,
                                              const fs::path &folder, const std::string &image) {
    std::vector<std::vector<std::string>> cmds;
    std::vector<std::string> gone; // removed, or a file that became a folder (or back)
    for (const auto &[path, stamp] : was) {
        auto it = now.find(path);
        if (it != now.end() && it->second.folder == stamp.folder) continue;
        auto holds = [&path = path](const std::string &g) { return Inside(path, g); };
        if (std::any_of(gone.begin(), gone.end(), holds)) continue; // goes with its folder
        gone.push_back(path);
        cmds.push_back({stamp.folder ? "mdeltree" : "mdel", "-i", image, OnCard(path)});
    }
    for (const auto &[path, stamp] : now) { // a folder sorts before what it holds
        auto it = was.find(path);
        bool fresh = it == was.end() || it->second.folder != stamp.folder;
        if (stamp.folder) {
            if (fresh) cmds.push_back({"mmd", "-i", image, OnCard(path)});
        } else if (fresh || !(it->second == stamp)) {
            cmds.push_back(
                {"mcopy", "-o", "-m", "-i", image, (folder / path).string(), OnCard(path)});
        }
    }
    return cmds;
}

FileResult CopyBytes(HostFiles &files, int from, int to) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        FileResult n = files.read(from, buf.data(), buf.size());
        if (n.value <= 0) return n;
        if (FileResult w = files.write(to, buf.data(), static_cast<size_t>(n.value)); !w.ok())
            return w;
    }
}

// A new file beside target holding its bytes, created exclusively: a planted link or file of
// that name is never written through. Empty path with *error on failure.
std::string CopyBeside(const fs::path &target, std::string *error) {
    HostFiles &files = CurrentHost().files();
    std::string tmp =
        (target.parent_path() / ("." + target.filename().string() + ".dgsim-XXXXXX")).string();
    FileHandle out(files, files.makeTempFile(&tmp));
    if (!out.ok()) {
        *error =
            "cannot create a file beside " + target.string() + ": " + std::strerror(out.error());
        return {};
    }
    FileHandle in(files, files.open(target.string(), kOpenRead | kOpenNoFollow));
    FileInfo info;
    FileResult r = in.result();
    if (r.ok()) r = files.info(in.get(), &info);
    if (r.ok() && info.kind != FileKind::Regular) r = {-1, EINVAL};
    if (r.ok()) r = CopyBytes(files, in.get(), out.get());
    if (r.ok()) r = files.setMode(out.get(), info.mode);
    if (!r.ok()) {
        *error = "cannot copy " + target.string() + ": " + std::strerror(r.error);
        files.remove(tmp);
        return {};
    }
    return tmp;
}

// The file is on the disk, then it replaces target (and the rename reaches the disk too).
std::string Replace(const std::string &tmp, const fs::path &target) {
    HostFiles &files = CurrentHost().files();
    FileHandle f(files, files.open(tmp, kOpenRead | kOpenWrite | kOpenNoFollow));
    FileResult r = f.result();
    if (r.ok()) r = files.sync(f.get());
    if (!r.ok()) return "cannot write " + tmp + ": " + std::strerror(r.error);
    if (r = files.rename(tmp, target.string()); !r.ok())
        return "cannot replace " + target.string() + ": " + std::strerror(r.error);
    FileHandle dir(files, files.open(target.parent_path().string(), kOpenRead | kOpenFolder));
    if (dir.ok()) files.sync(dir.get());
    return {};
}

} // namespace

std::string CheckCardImage(const std::string &image) {
    std::error_code ec;
    if (!fs::is_regular_file(image, ec)) return "'" + image + "' is not a file";
    bool any = false;
    std::string error;
    return HasEntries(image, &any, &error) ? std::string() : error;
}

uint64_t ClusterUsage(const fs::path &folder, uint32_t clusterBytes) {
    uint64_t c = clusterBytes ? clusterBytes : 512, used = 0;
    for (const auto &[path, s] : Snapshot(folder))
        used += s.folder ? c : (s.size + c - 1) / c * c;
    return used;
}

std::string CardImageToFolder(const std::string &image, const fs::path &folder,
                              CardImageCopy *copy) {
    bool any = false;
    std::string error;
    if (!HasEntries(image, &any, &error)) return error;
    CardImageCopy fresh;
    if (std::string e = ReadRoom(image, &fresh); !e.empty()) return e;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    if (any) {
        Outcome o =
            RunMtools({"mcopy", "-s", "-n", "-m", "-i", image, "::*", folder.string() + "/"});
        if (o.status != 0) return Failed("cannot copy the files of " + image, o);
    }
    fresh.entries = Snapshot(folder);
    fresh.usedBytes = ClusterUsage(folder, fresh.clusterBytes);
    *copy = std::move(fresh);
    return {};
}

std::string CardFolderToImage(const fs::path &folder, const std::string &image,
                              CardImageCopy *copy) {
    std::map<std::string, EntryStamp> now = Snapshot(folder);
    std::error_code ec;
    fs::path target = fs::canonical(image, ec); // a link is written through to its file
    if (ec) return "cannot find the image " + image + ": " + ec.message();
    std::vector<std::vector<std::string>> cmds = Changes(copy->entries, now, folder, target);
    if (cmds.empty()) return {}; // the program changed nothing: the image stays untouched
    std::string error;
    std::string tmp = CopyBeside(target, &error);
    if (tmp.empty()) return error + " (" + image + " is left as it was)";
    for (std::vector<std::string> &cmd : cmds) {
        std::replace(cmd.begin(), cmd.end(), target.string(), tmp);
        Outcome o = RunMtools(cmd);
        if (o.status != 0) {
            CurrentHost().files().remove(tmp);
            return Failed("cannot put " + cmd.back() + " into the image", o) + " (" + image +
                   " is left as it was)";
        }
    }
    if (std::string e = Replace(tmp, target); !e.empty()) {
        CurrentHost().files().remove(tmp);
        return e + " (" + image + " is left as it was)";
    }
    copy->entries = std::move(now);
    return {};
}

} // namespace sim
