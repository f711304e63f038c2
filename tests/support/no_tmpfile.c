/* Loaded with LD_PRELOAD, makes a program see a file system without unnamed temporary files
 * (as NFS and SMB are): every open with O_TMPFILE fails with EOPNOTSUPP, every other open goes
 * through unchanged. Lets the tests and tests/reliability/kill_leftovers.py drive the named
 * temporary road of a real program on any disk. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*openat_function)(int, const char*, int, ...);

static int forward(int folder, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const openat_function next = (openat_function)dlsym(RTLD_NEXT, "openat");
    return next(folder, path, flags, mode);
}

static mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return forward(folder, path, flags, mode);
}

/* The same function under its large-file name, which some callers bind to. */
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));
