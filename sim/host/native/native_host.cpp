// The native host: processes through posix_spawnp, files through the POSIX calls, local
// stream sockets, standard input polled, the code
// range from the linker, the stack from the thread's attributes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/host.h"
#include "host/native/unix_sockets.h"
#include "host/posix/posix_files.h"
#include "host/posix/thread_stack.h"

// Gives the simulator its access to the operating system: one Native object, handed out by
// NativeHost, starts and waits for processes, answers questions about handles and memory ranges,
// and owns the file and socket services it returns by reference. runProcess blocks until its child
// has ended and returns the text it wrote, while startProcess returns at once and leaves the child
// to be collected by waitProcess. A spawned child reads /dev/null, so it cannot take input meant
// for the simulator.
extern char **environ;
// Bounds of the executable's code, from the linker.
extern "C" char __executable_start; // NOLINT
extern "C" char etext;              // NOLINT

namespace sim {

namespace {

// Compares with the whole NAME=value entry, not just the name: the prefix "FOO" matches both FOO=1
// and FOOBAR=1, while "FOO=" matches only FOO=1. An empty prefix matches every entry.
bool StartsWithAny(const char *entry, const std::vector<std::string> &prefixes) {
    for (const std::string &p : prefixes)
        if (std::strncmp(entry, p.c_str(), p.size()) == 0) return true;
    return false;
}

// The output goes to a file removed at once: nothing is left behind whatever ends the run.
int HiddenTempFile() {
    // This must be a writable array, as mkostemp puts the chosen name in place of the X characters
    // and unlink then needs that name.
    char name[] = "/tmp/dgsim-process-XXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) unlink(name);
    return fd;
}

// What the process wrote, its trailing newlines cut.
std::string ReadBack(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    // pread takes its own offset. The child's writes moved the offset it shares with this
    // descriptor, so a plain read would start behind the text.
    while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class Native : public Host {
  public:
    // args must not be empty, as its first element names the program, looked up through PATH. The
    // status is the exit code, or -1 when a signal ended the child; a failed start puts the error
    // number in spawnError and the reason in output.
    ProcessResult runProcess(const std::vector<std::string> &args,
                             const std::vector<std::string> &set,
                             const std::vector<std::string> &unset) override {
        ProcessResult o;
        int outFd = HiddenTempFile();
        if (outFd < 0) {
            o.output = std::string("cannot create a temporary file: ") + std::strerror(errno);
            return o;
        }
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // The set entries go in front of the inherited ones, and unset filters only the inherited
        // ones. An inherited entry of the same name is passed on as well unless a prefix in unset
        // matches it.
        std::vector<std::string> env = set;
        for (char **e = environ; *e; ++e)
            if (!StartsWithAny(*e, unset)) env.emplace_back(*e);
        // Pointers are taken only once env is complete, since a growing vector moves its strings
        // and would leave them dangling.
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The temporary file is close-on-exec, but the copies made by dup2 are not, so the child
        // keeps it only as its standard output and error.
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
            o.spawnError = rc;
            o.output = std::string(argv[0]) + ": " + std::strerror(rc);
        }
        o.output += ReadBack(outFd);
        close(outFd);
        return o;
    }

    // Returns the child's pid, or -1 with the error number in *error. The program is started by
    // the path given, without a PATH search.
    long startProcess(const std::vector<std::string> &args, const std::string &log,
                      int *error) override {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The log must already be open as standard output here, because standard error becomes a
        // copy of it. Sharing one file offset keeps the two streams from overwriting each other.
        posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        int e = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        *error = e;
        return e == 0 ? pid : -1;
    }

    // Collects whichever child ends first and returns its pid, or -1 when waiting fails, as it
    // does with no child left. An exit code is passed on as it is and a signal becomes 128 plus
    // its number, so signal 9 gives 137.
    long waitProcess(int *status) override {
        for (;;) {
            int st = 0;
            pid_t pid = ::waitpid(-1, &st, 0);
            if (pid < 0 && errno == EINTR) continue;
            if (pid < 0) return -1;
            *status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 2;
            return pid;
        }
    }

    HostFiles &files() override { return files_; }
    HostSockets &sockets() override { return sockets_; }

    int standardInput() override { return STDIN_FILENO; }

    bool inputWaiting(int handle) override {
        pollfd p{handle, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    bool isTerminal(int handle) override { return ::isatty(handle) != 0; }

    long processId() override { return static_cast<long>(::getpid()); }

    bool processGone(long pid) override {
        // Signal 0 delivers nothing and only tests for the process. A refusal for lack of
        // permission means it exists, so only ESRCH counts as gone. Zero and negative pids would
        // address process groups and are answered with false.
        return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }

    // TMPDIR when it names a folder, else /tmp.
    std::string tempFolder() override {
        // The overload with an error code reports a missing folder here instead of throwing.
        std::error_code ec;
        std::string dir = std::filesystem::temp_directory_path(ec).string();
        return ec || dir.empty() ? "/tmp" : dir;
    }

    // The linker's symbols carry no data of use; their addresses are the bounds.
    void codeRange(uintptr_t *lo, uintptr_t *hi) override {
        *lo = reinterpret_cast<uintptr_t>(&__executable_start);
        *hi = reinterpret_cast<uintptr_t>(&etext);
    }

    bool threadStack(uintptr_t *lo, uintptr_t *hi) override { return CallingThreadStack(lo, hi); }

  private:
    PosixFiles files_;
    UnixSockets sockets_;
};

} // namespace

Host &NativeHost() {
    // Built at the first call and shared by all callers from then on.
    static Native native;
    return native;
}

} // namespace sim
