// Card images through the mtools commands, run without a shell: the image and the file
// names are arguments, never parts of a command line.
#include "models/card_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace sim {

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;    // exit status, -1 when it could not run
    std::string output; // what it wrote
};

// The output goes to a file removed at once: nothing is left behind whatever ends the run.
int HiddenTempFile() {
    char name[] = "/tmp/dgsim-mtools-XXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) unlink(name);
    return fd;
}

std::string ReadBack(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Names are UTF-8 on the host: long names keep every character they have on the card.
std::vector<std::string> MtoolsEnvironment() {
    std::vector<std::string> env = {"MTOOLS_SKIP_CHECK=1", "LC_ALL=C.UTF-8"};
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "MTOOLS", 6) != 0 && std::strncmp(*e, "LC_ALL=", 7) != 0)
            env.emplace_back(*e);
    return env;
}

Outcome RunMtools(const std::vector<std::string> &args) {
    Outcome o;
    int outFd = HiddenTempFile();
    if (outFd < 0) {
        o.output = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return o;
    }
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = MtoolsEnvironment();
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc == 0) {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    } else {
        o.output = std::string(argv[0]) + ": " + std::strerror(rc) +
                   " (install the Debian package mtools: scripts/deps.sh does)";
    }
    o.output += ReadBack(outFd);
    close(outFd);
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

EntryStamp StampOf(const struct stat &st) {
    EntryStamp s;
    s.folder = S_ISDIR(st.st_mode);
    s.size = s.folder ? 0 : static_cast<uint64_t>(st.st_size);
    s.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    s.inode = st.st_ino;
    return s;
}

// Every file and folder of the folder (links are no part of a card).
std::map<std::string, EntryStamp> Snapshot(const fs::path &folder) {
    std::map<std::string, EntryStamp> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        out[it->path().lexically_relative(folder).generic_string()] = StampOf(st);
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

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

bool CopyBytes(int from, int to) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

// A new file beside target holding its bytes, created exclusively: a planted link or file of
// that name is never written through. Empty path with *error on failure.
std::string CopyBeside(const fs::path &target, std::string *error) {
    std::string name =
        (target.parent_path() / ("." + target.filename().string() + ".dgsim-XXXXXX")).string();
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    Fd out{mkostemp(buf.data(), O_CLOEXEC)};
    if (out.fd < 0) {
        *error = "cannot create a file beside " + target.string() + ": " + std::strerror(errno);
        return {};
    }
    std::string tmp = buf.data();
    Fd in{open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    struct stat st {};
    bool ok = in.fd >= 0 && fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) &&
              CopyBytes(in.fd, out.fd) && fchmod(out.fd, st.st_mode & 07777) == 0;
    if (!ok) {
        *error = "cannot copy " + target.string() + ": " + std::strerror(errno);
        unlink(tmp.c_str());
        return {};
    }
    return tmp;
}

// The file is on the disk, then it replaces target (and the rename reaches the disk too).
std::string Replace(const std::string &tmp, const fs::path &target) {
    Fd f{open(tmp.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
    if (f.fd < 0 || fsync(f.fd) != 0) return "cannot write " + tmp + ": " + std::strerror(errno);
    if (rename(tmp.c_str(), target.c_str()) != 0)
        return "cannot replace " + target.string() + ": " + std::strerror(errno);
    Fd dir{open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) fsync(dir.fd);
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
            unlink(tmp.c_str());
            return Failed("cannot put " + cmd.back() + " into the image", o) + " (" + image +
                   " is left as it was)";
        }
    }
    if (std::string e = Replace(tmp, target); !e.empty()) {
        unlink(tmp.c_str());
        return e + " (" + image + " is left as it was)";
    }
    copy->entries = std::move(now);
    return {};
}

} // namespace sim
