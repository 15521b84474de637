#include "overwrittenfile.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "filesystem.h"

COverwrittenFile::~COverwrittenFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool COverwrittenFile::open(const QString &fileName)
{
    fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &before) != 0)
        return fail(errno);
    if (!S_ISREG(before.st_mode))
        return fail(EINVAL);
    return true;
}

COverwrittenFile::Outcome COverwrittenFile::replaceWith(QFile *drawn)
{
    const qint64 newSize = drawn->size();
    if (!drawn->seek(0))
        return keep(drawn->errorString());
    const int refused = reserve(newSize);
    if (refused != 0)
        return keep(systemError(refused));
    QByteArray piece(PIECE_BYTES, Qt::Uninitialized);
    qint64 written = 0;
    while (written < newSize) {
        const qint64 length = drawn->read(piece.data(), qMin(PIECE_BYTES, newSize - written));
        if (length <= 0) {
            // The main window's words, where the export's other messages are.
            const QString reason = drawn->error() == QFileDevice::NoError
                ? QCoreApplication::translate("CMainWindow", "the temporary copy ended early")
                : drawn->errorString();
            readWhole = false;
            return written == 0 ? keep(reason) : damage(reason);
        }
        for (qint64 done = 0; done < length;) {
            const ssize_t put = pwrite(fd, piece.constData() + done, size_t(length - done), off_t(written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                const QString reason = systemError(put < 0 ? errno : ENOSPC);
                return written == 0 ? keep(reason) : damage(reason);
            }
            done += put;
            written += put;
        }
    }
    if (ftruncate(fd, off_t(newSize)) != 0)
        return damage(systemError(errno));
    if (fsync(fd) != 0 && errno != EINVAL)
        return damage(systemError(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR)
        return damage(systemError(errno));
    return Replaced;
}

bool COverwrittenFile::fail(int code)
{
    reason = systemError(code);
    return false;
}

// The holes of the file below end (not beyond its length).
std::vector<COverwrittenFile::CRange> COverwrittenFile::holesBelow(off_t end) const
{
    std::vector<CRange> holes;
    for (off_t hole = lseek(fd, 0, SEEK_HOLE); hole >= 0 && hole < end;) {
        const off_t data = lseek(fd, hole, SEEK_DATA);
        const off_t holeEnd = data < 0 ? end : qMin(data, end);
        holes.push_back({ hole, holeEnd - hole });
        hole = data < 0 || data >= end ? end : lseek(fd, data, SEEK_HOLE);
    }
    return holes;
}

// Takes the disk's room for newSize bytes from the start of the file, without changing its
// length (FALLOC_FL_KEEP_SIZE): a crash before the first write leaves the old file as it was.
// 0, or the error number of the refusal. The room is counted first (what the holes below
// newSize and the bytes beyond the end need, in the file system's blocks, against the room
// left to this process), so that a file system with too little is not asked at all: ext4
// sets a file's modification time even when it refuses. Where a file system cannot reserve
// room (ramfs, ext2, EOPNOTSUPP), that count decides alone; where it keeps no count of its
// room (ramfs: no blocks at all), the bytes are written. A refusal all the same (the disk
// filled meanwhile, a quota) gives back what it took.
int COverwrittenFile::reserve(qint64 newSize)
{
    if (newSize <= 0)
        return 0;
    const off_t oldSize = before.st_size;
    const std::vector<CRange> holes = holesBelow(qMin(off_t(newSize), oldSize));
    struct statvfs disk = {};
    if (fstatvfs(fd, &disk) == 0 && disk.f_blocks != 0 && disk.f_frsize != 0) {
        const auto blocks = [&disk](off_t from, off_t to) {
            const off_t block = off_t(disk.f_frsize);
            return to <= from ? 0 : (to + block - 1) / block - from / block;
        };
        off_t needed = blocks(oldSize, off_t(newSize));
        if (off_t(newSize) > oldSize && oldSize % off_t(disk.f_frsize) != 0)
            --needed; // the old last block, partly used, takes the first new bytes
        for (const CRange &hole : holes)
            needed += blocks(hole.offset, hole.offset + hole.length);
        if (quint64(needed) > quint64(disk.f_bavail))
            return ENOSPC;
    }
    int result = 0;
    while ((result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(newSize))) != 0 && errno == EINTR) { }
    if (result == 0)
        return 0;
    const int code = errno;
    if (code == EOPNOTSUPP || code == ENOSYS)
        return 0;
    giveBack(holes);
    return code;
}

// After a refused reservation, gives back what it took, and only that: where the file holds
// more blocks than before, the room taken in its holes is punched out again, and room taken
// beyond its end, which ext4 keeps past the length and punches nothing of, is freed by a cut
// to the old length; a cut also where the length grew. The bytes and the length stay. The
// modification time, which ext4's refusal and punching set, is set back where this process
// may (the file's owner, or root); the access time is left alone.
void COverwrittenFile::giveBack(const std::vector<CRange> &holes)
{
    struct stat now = {};
    if (fstat(fd, &now) != 0)
        return;
    if (now.st_blocks > before.st_blocks) {
        for (const CRange &hole : holes)
            fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, hole.offset, hole.length);
        if (fstat(fd, &now) != 0)
            return;
    }
    if ((now.st_size != before.st_size || now.st_blocks > before.st_blocks)
        && ftruncate(fd, before.st_size) == 0)
        fstat(fd, &now);
    if (now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        const timespec times[2] = { { 0, UTIME_OMIT }, before.st_mtim };
        futimens(fd, times);
    }
}

// Nothing of the old bytes was written over: the file keeps its old length (cut back should
// anything have lengthened it).
COverwrittenFile::Outcome COverwrittenFile::keep(const QString &why)
{
    reason = why;
    struct stat status = {};
    if (fstat(fd, &status) == 0 && status.st_size == before.st_size)
        return Unchanged;
    return ftruncate(fd, before.st_size) == 0 ? Unchanged : Damaged;
}

COverwrittenFile::Outcome COverwrittenFile::damage(const QString &why)
{
    reason = why;
    return Damaged;
}
