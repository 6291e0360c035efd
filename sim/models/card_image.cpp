// Card images through the mtools commands, run without a shell: the image and the file
// names are arguments, never parts of a command line.
#include "models/card_image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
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

// Runs an mtools command with its output caught in a temporary file.
Outcome RunMtools(const std::vector<std::string> &args) {
    Outcome o;
    char outName[] = "/tmp/dgsim-mtools-XXXXXX";
    int outFd = mkstemp(outName);
    if (outFd < 0) return o;
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Images are not floppies: the geometry check would refuse most of them.
    std::vector<std::string> env = {"MTOOLS_SKIP_CHECK=1", "LC_ALL=C"};
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "MTOOLS", 6) != 0 && std::strncmp(*e, "LC_ALL=", 7) != 0)
            env.emplace_back(*e);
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
    close(outFd);
    if (rc == 0) {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    } else {
        o.output = std::string(argv[0]) + ": " + std::strerror(rc) +
                   " (install the Debian package mtools: scripts/deps.sh does)";
    }
    std::ifstream in(outName);
    o.output += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(outName);
    while (!o.output.empty() && o.output.back() == '\n')
        o.output.pop_back();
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
