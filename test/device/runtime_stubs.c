/* The hooks that newlib's formatting routines can reach (its stdio layer lies under
 * snprintf), as the device's runtime start-up provides them: the program has no C heap of
 * its own (it allocates with lmalloc), no files or signals through the C library, and
 * never exits. Each answers as a system without them would. */
#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>

void *_sbrk(ptrdiff_t increment);
void _exit(int status);
int _kill(int pid, int sig);
int _getpid(void);
int _write(int fd, const void *buf, size_t n);
int _read(int fd, void *buf, size_t n);
int _close(int fd);
int _fstat(int fd, struct stat *st);
int _isatty(int fd);
int _lseek(int fd, int offset, int whence);

void *_sbrk(ptrdiff_t increment) {
    (void)increment;
    errno = ENOMEM;
    return (void *)-1;
}

void _exit(int status) {
    (void)status;
    for (;;) {
    }
}

int _kill(int pid, int sig) {
    (void)pid, (void)sig;
    errno = ENOSYS;
    return -1;
}

int _getpid(void) {
    return 1;
}

int _write(int fd, const void *buf, size_t n) {
    (void)fd, (void)buf, (void)n;
    errno = ENOSYS;
    return -1;
}

int _read(int fd, void *buf, size_t n) {
    (void)fd, (void)buf, (void)n;
    errno = ENOSYS;
    return -1;
}

int _close(int fd) {
    (void)fd;
    errno = ENOSYS;
    return -1;
}

int _fstat(int fd, struct stat *st) {
    (void)fd, (void)st;
    errno = ENOSYS;
    return -1;
}

int _isatty(int fd) {
    (void)fd;
    return 0;
}

int _lseek(int fd, int offset, int whence) {
    (void)fd, (void)offset, (void)whence;
    errno = ENOSYS;
    return -1;
}
