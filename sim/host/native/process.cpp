// Host programs through posix_spawnp, with their output caught in a temporary file that is
// removed at once: nothing is left behind whatever ends the run.
#include "host/process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs one program to its end and returns its exit status with everything it printed.
// RunHostProcess builds the environment, lets the child write both output streams into an unlinked
// temporary file, waits, and reads the file back. A file, unlike a pipe, cannot fill up and block
// the child while nobody reads it.
extern char **environ;

namespace sim {

namespace {

// Inherited variables are left out when setEnv names them or their name starts with dropEnvPrefix;
// setEnv entries are kept whatever the prefix. With setEnv "A=1" and an inherited A=2 and AB=3,
// the result is A=1 and AB=3.
std::vector<std::string> Environment(const HostProcess &p) {
    std::vector<std::string> env = p.setEnv;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string &s : p.setEnv)
            replaced = replaced || s.substr(0, s.find('=')) == name;
        bool dropped = !p.dropEnvPrefix.empty() && name.rfind(p.dropEnvPrefix, 0) == 0;
        if (!replaced && !dropped) env.push_back(entry);
    }
    return env;
}

int HiddenTempFile() {
    char name[] = "/tmp/dgsim-process-XXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) unlink(name);
    return fd;
}

std::string ReadBack(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    // Reads from offset 0 whatever the child's writes did to the shared file offset.
    while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return out;
}

} // namespace

HostProcessOutcome RunHostProcess(const HostProcess &p) {
    HostProcessOutcome o;
    // argv[0] below needs at least one argument; without one the default outcome is returned.
    if (p.args.empty()) return o;
    int outFd = HiddenTempFile();
    if (outFd < 0) {
        o.output = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return o;
    }
    std::vector<char *> argv;
    for (const std::string &a : p.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = Environment(p);
    // env must not change from here on, as envp points into its strings.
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
    // posix_spawnp returns the error number itself, so rc and not errno goes into the message.
    if (rc == 0) {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    } else {
        o.output = p.args[0] + ": " + std::strerror(rc) +
                   (p.missingHint.empty() ? "" : " (" + p.missingHint + ")");
    }
    o.output += ReadBack(outFd);
    close(outFd);
    // Newlines are cut only at the end, so "a\n\nb\n\n" becomes "a\n\nb".
    while (!o.output.empty() && o.output.back() == '\n')
        o.output.pop_back();
    return o;
}

} // namespace sim
