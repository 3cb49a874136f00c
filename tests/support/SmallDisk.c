/* A disk that fills, for tests, without a filesystem of its own: preloaded into a program (LD_PRELOAD), this
 * library makes writes into files under one folder fail as a full disk does once the folder's room is used
 * up. Every process that has it (the stand-in engine, the ffmpeg and SQLite it runs) takes from one shared
 * room, so a render and the store's writes fill the same disk.
 *
 *   TAVO_SMALL_DISK=<folder>        the folder whose files count (and every folder below it)
 *   TAVO_SMALL_DISK_FREE=<file>     how many bytes are still free there, as a decimal number; the writes
 *                                   take from it under a lock. No file: there is room without limit. A
 *                                   test fills the disk by writing "0" and makes room by removing the file.
 *
 * As on a real disk, only what makes a file longer takes room: a write over bytes the file already holds
 * never fails, and one that runs past the room left writes what fits and answers the shorter count; the
 * next fails with ENOSPC. A file removed, replaced by a rename or cut short gives its bytes back (at once,
 * even while a process still holds it open).
 *
 * Counted: write, pwrite, writev, pwritev, pwritev2 and their 64 forms, fallocate and posix_fallocate,
 * copy_file_range and sendfile; given back: unlink, unlinkat, rename, renameat, renameat2, truncate and
 * ftruncate (and their 64 forms). Not counted: stdio streams (glibc writes them through a call of its own
 * that no library can take the place of), stores through a shared memory map, and what glibc removes
 * through its own calls (remove()).
 *
 * The library takes no memory of the heap and calls the system directly for its own bookkeeping, so it sits
 * beside AddressSanitizer's runtime too; an instrumented program needs verify_asan_link_order=0 in
 * ASAN_OPTIONS, as the runtime otherwise insists on being loaded first. Build it without sanitizers: the
 * uninstrumented programs it goes into (ffmpeg) must not need their runtime. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static char g_folder[PATH_MAX]; /* with a trailing slash; empty: nothing counts */
static size_t g_folderLength;
static char g_free[PATH_MAX];

__attribute__((constructor)) static void smallDiskStart(void)
{
    const char *folder = getenv("TAVO_SMALL_DISK");
    const char *free = getenv("TAVO_SMALL_DISK_FREE");
    if (!folder || !*folder || !free || !*free || strlen(free) >= sizeof g_free)
        return;
    char resolved[PATH_MAX];
    /* The paths /proc names are resolved; a folder not made yet is taken as written. */
    if (!realpath(folder, resolved)) {
        if (strlen(folder) >= sizeof resolved)
            return;
        strcpy(resolved, folder);
    }
    size_t length = strlen(resolved);
    while (length > 1 && resolved[length - 1] == '/')
        resolved[--length] = '\0';
    if (length + 2 > sizeof g_folder)
        return;
    memcpy(g_folder, resolved, length);
    g_folder[length] = '/';
    g_folder[length + 1] = '\0';
    g_folderLength = length + 1;
    strcpy(g_free, free);
}

/* Whether the file open at `fd` lies under the folder. */
static int counts(int fd)
{
    if (g_folderLength == 0 || fd < 0)
        return 0;
    char link[64];
    char *at = link + sizeof link;
    *--at = '\0';
    unsigned value = (unsigned)fd;
    do
        *--at = (char)('0' + value % 10);
    while ((value /= 10) != 0);
    static const char prefix[] = "/proc/self/fd/";
    at -= sizeof prefix - 1;
    memcpy(at, prefix, sizeof prefix - 1);
    char target[PATH_MAX];
    const long length = syscall(SYS_readlinkat, AT_FDCWD, at, target, sizeof target - 1);
    if (length <= 0)
        return 0;
    target[length] = '\0';
    return strncmp(target, g_folder, g_folderLength) == 0;
}

/* The room, held under its lock from take() to release(). */
struct Room {
    int fd; /* -1: no limit */
    long long free;
};

static struct Room take(void)
{
    struct Room room = {-1, 0};
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, g_free, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return room;
    while (syscall(SYS_flock, fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    char text[32];
    const long length = syscall(SYS_pread64, fd, text, sizeof text - 1, (off_t)0);
    long long free = 0;
    for (long i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        free = free * 10 + (text[i] - '0');
    room.fd = fd;
    room.free = free;
    return room;
}

static void release(struct Room *room, long long used)
{
    if (room->fd < 0)
        return;
    if (used != 0) {
        long long left = room->free - used;
        if (left < 0)
            left = 0;
        char text[32];
        char *at = text + sizeof text;
        *--at = '\n';
        do
            *--at = (char)('0' + left % 10);
        while ((left /= 10) != 0);
        const long length = (long)(text + sizeof text - at);
        syscall(SYS_pwrite64, room->fd, at, length, (off_t)0);
        syscall(SYS_ftruncate, room->fd, (off_t)length);
    }
    syscall(SYS_close, room->fd); /* and with it the lock */
    room->fd = -1;
}

/* Where a write at `offset` (-1: the file's own position) of `count` bytes lands, and how many of them fit:
 * sets `grows` to the room they would take. */
static size_t fitting(int fd, long long offset, size_t count, const struct Room *room, long long *grows)
{
    *grows = 0;
    struct stat info;
    if (syscall(SYS_fstat, fd, &info) != 0 || !S_ISREG(info.st_mode))
        return count;
    if (offset < 0) {
        const long flags = syscall(SYS_fcntl, fd, F_GETFL);
        offset = flags >= 0 && (flags & O_APPEND) ? (long long)info.st_size
                                                  : (long long)syscall(SYS_lseek, fd, (off_t)0, SEEK_CUR);
        if (offset < 0)
            offset = info.st_size;
    }
    const long long end = offset + (long long)count;
    if (end <= info.st_size)
        return count;
    const long long beyond = end - (offset > info.st_size ? offset : (long long)info.st_size);
    if (room->fd < 0) {
        *grows = beyond;
        return count;
    }
    const long long room_ = room->free;
    if (beyond <= room_) {
        *grows = beyond;
        return count;
    }
    *grows = room_;
    return count - (size_t)(beyond - room_);
}

/* The call this library stands in front of, looked up once: declares `next`. */
#define NEXT(name)                                                                                           \
    static __typeof__(&name) next;                                                                           \
    if (!next)                                                                                               \
    next = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

/* Runs one write of `count` bytes at `offset` through `call`, cut down to the room left. */
#define GUARDED(fd, offset, count, call)                                                                     \
    do {                                                                                                     \
        if (!counts(fd)) {                                                                                   \
            size_t allowed = (count);                                                                        \
            (void)allowed;                                                                                   \
            return call;                                                                                     \
        }                                                                                                    \
        struct Room room = take();                                                                           \
        long long grows = 0;                                                                                 \
        size_t allowed = fitting((fd), (offset), (count), &room, &grows);                                    \
        if (allowed == 0 && (count) > 0) {                                                                   \
            release(&room, 0);                                                                               \
            errno = ENOSPC;                                                                                  \
            return -1;                                                                                       \
        }                                                                                                    \
        const __typeof__(call) written = call;                                                               \
        const int kept = errno;                                                                              \
        /* What was written takes its share of the growth; a failed write takes none. */                     \
        release(&room, written > 0 ? (grows < (long long)written ? grows : (long long)written) : 0);         \
        errno = kept;                                                                                        \
        return written;                                                                                      \
    } while (0)

EXPORT ssize_t write(int fd, const void *buffer, size_t count)
{
    NEXT(write);
    GUARDED(fd, -1, count, next(fd, buffer, allowed));
}

/* A call and its 64 form differ only in the type of their offsets and lengths, so one body (a macro taking
 * that type) makes both. */
#define PWRITE(name, offset_t)                                                                               \
    EXPORT ssize_t name(int fd, const void *buffer, size_t count, offset_t offset)                           \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        GUARDED(fd, offset, count, next(fd, buffer, allowed, offset));                                       \
    }
PWRITE(pwrite, off_t)
PWRITE(pwrite64, off64_t)

/* The vectors cut down to `allowed` bytes, in `out` (room for IOV_MAX); answers their count. */
static int cutVectors(const struct iovec *in, int count, size_t allowed, struct iovec *out)
{
    int n = 0;
    for (int i = 0; i < count && i < IOV_MAX && allowed > 0; ++i) {
        out[n] = in[i];
        if (out[n].iov_len > allowed)
            out[n].iov_len = allowed;
        allowed -= out[n].iov_len;
        ++n;
    }
    return n;
}

static size_t totalOf(const struct iovec *vectors, int count)
{
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += vectors[i].iov_len;
    return total;
}

/* A vectored write at `offset` through `next`, whose arguments after the vectors' count are the rest. */
#define GUARDED_VECTORS(offset, ...)                                                                         \
    do {                                                                                                     \
        if (count < 0 || count > IOV_MAX || !counts(fd))                                                     \
            return next(fd, vectors, count, ##__VA_ARGS__);                                                  \
        struct iovec cut[IOV_MAX];                                                                           \
        GUARDED(fd, (offset), totalOf(vectors, count),                                                       \
                next(fd, cut, cutVectors(vectors, count, allowed, cut), ##__VA_ARGS__));                     \
    } while (0)

EXPORT ssize_t writev(int fd, const struct iovec *vectors, int count)
{
    NEXT(writev);
    GUARDED_VECTORS(-1);
}

#define PWRITEV(name, offset_t)                                                                              \
    EXPORT ssize_t name(int fd, const struct iovec *vectors, int count, offset_t offset)                     \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        GUARDED_VECTORS(offset, offset);                                                                     \
    }
PWRITEV(pwritev, off_t)
PWRITEV(pwritev64, off64_t)

#define PWRITEV2(name, offset_t)                                                                             \
    EXPORT ssize_t name(int fd, const struct iovec *vectors, int count, offset_t offset, int flags)          \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        GUARDED_VECTORS(offset, offset, flags);                                                              \
    }
PWRITEV2(pwritev2, off_t)
PWRITEV2(pwritev64v2, off64_t)

/* Punching holes and the like free room or keep the size: only a plain reservation takes it. */
#define TAKES_ROOM(mode) (((mode) & ~FALLOC_FL_KEEP_SIZE) == 0)

/* Sets aside space whole or not at all, as the filesystems do: `error` is the answer's error number (0: it
 * was set aside). */
#define RESERVED(fd, offset, length, call, error)                                                            \
    do {                                                                                                     \
        struct Room room = take();                                                                           \
        long long grows = 0;                                                                                 \
        if (fitting((fd), (offset), (size_t)(length), &room, &grows) < (size_t)(length)) {                   \
            release(&room, 0);                                                                               \
            (error) = ENOSPC;                                                                                \
            break;                                                                                           \
        }                                                                                                    \
        (error) = (call);                                                                                    \
        release(&room, (error) == 0 ? grows : 0);                                                            \
    } while (0)

#define FALLOCATE(name, offset_t)                                                                            \
    EXPORT int name(int fd, int mode, offset_t offset, offset_t length)                                      \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        if (!TAKES_ROOM(mode) || length <= 0 || !counts(fd))                                                 \
            return next(fd, mode, offset, length);                                                           \
        int error = 0;                                                                                       \
        RESERVED(fd, offset, length, next(fd, mode, offset, length) == 0 ? 0 : errno, error);                \
        if (error == 0)                                                                                      \
            return 0;                                                                                        \
        errno = error;                                                                                       \
        return -1;                                                                                           \
    }
FALLOCATE(fallocate, off_t)
FALLOCATE(fallocate64, off64_t)

#define POSIX_FALLOCATE(name, offset_t)                                                                      \
    EXPORT int name(int fd, offset_t offset, offset_t length)                                                \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        if (length <= 0 || !counts(fd))                                                                      \
            return next(fd, offset, length);                                                                 \
        int error = 0;                                                                                       \
        RESERVED(fd, offset, length, next(fd, offset, length), error);                                       \
        return error;                                                                                        \
    }
POSIX_FALLOCATE(posix_fallocate, off_t)
POSIX_FALLOCATE(posix_fallocate64, off64_t)

EXPORT ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t count,
                               unsigned int flags)
{
    NEXT(copy_file_range);
    GUARDED(out, outOffset ? *outOffset : -1, count, next(in, inOffset, out, outOffset, allowed, flags));
}

#define SENDFILE(name, offset_t)                                                                             \
    EXPORT ssize_t name(int out, int in, offset_t *offset, size_t count)                                     \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        GUARDED(out, -1, count, next(out, in, offset, allowed));                                             \
    }
SENDFILE(sendfile, off_t)
SENDFILE(sendfile64, off64_t)

/* The bytes of the file at `path` (from `dir`) that go when it goes: those of a regular file under the
 * folder with no other name; 0 otherwise. */
static long long heldAt(int dir, const char *path)
{
    if (g_folderLength == 0 || !path)
        return 0;
    const int fd = (int)syscall(SYS_openat, dir, path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    long long bytes = 0;
    struct stat info;
    if (counts(fd) && syscall(SYS_fstat, fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1)
        bytes = info.st_size;
    syscall(SYS_close, fd);
    return bytes;
}

/* Answers `result`, the answer of a call that, when it succeeded (0), gave `bytes` back to the room. */
static int givingBack(long long bytes, int result)
{
    if (result == 0 && bytes > 0) {
        struct Room room = take();
        release(&room, -bytes);
    }
    return result;
}

EXPORT int unlink(const char *path)
{
    NEXT(unlink);
    const long long bytes = heldAt(AT_FDCWD, path);
    return givingBack(bytes, next(path));
}

EXPORT int unlinkat(int dir, const char *path, int flags)
{
    NEXT(unlinkat);
    const long long bytes = flags & AT_REMOVEDIR ? 0 : heldAt(dir, path);
    return givingBack(bytes, next(dir, path, flags));
}

EXPORT int rename(const char *from, const char *to)
{
    NEXT(rename);
    const long long bytes = heldAt(AT_FDCWD, to);
    return givingBack(bytes, next(from, to));
}

EXPORT int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    NEXT(renameat);
    const long long bytes = heldAt(toDir, to);
    return givingBack(bytes, next(fromDir, from, toDir, to));
}

EXPORT int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    NEXT(renameat2);
    /* An exchange keeps both files. */
    const long long bytes = flags & RENAME_EXCHANGE ? 0 : heldAt(toDir, to);
    return givingBack(bytes, next(fromDir, from, toDir, to, flags));
}

/* What cutting the file at `fd` to `length` gives back. */
static long long cutBy(int fd, long long length)
{
    struct stat info;
    if (!counts(fd) || syscall(SYS_fstat, fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1)
        return 0;
    return info.st_size > length ? info.st_size - length : 0;
}

#define FTRUNCATE(name, offset_t)                                                                            \
    EXPORT int name(int fd, offset_t length)                                                                 \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        const long long bytes = cutBy(fd, length);                                                           \
        return givingBack(bytes, next(fd, length));                                                          \
    }
FTRUNCATE(ftruncate, off_t)
FTRUNCATE(ftruncate64, off64_t)

/* The same through a path. */
static long long cutPathBy(const char *path, long long length)
{
    if (g_folderLength == 0 || !path)
        return 0;
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const long long bytes = cutBy(fd, length);
    syscall(SYS_close, fd);
    return bytes;
}

#define TRUNCATE(name, offset_t)                                                                             \
    EXPORT int name(const char *path, offset_t length)                                                       \
    {                                                                                                        \
        NEXT(name);                                                                                          \
        const long long bytes = cutPathBy(path, length);                                                     \
        return givingBack(bytes, next(path, length));                                                        \
    }
TRUNCATE(truncate, off_t)
TRUNCATE(truncate64, off64_t)
