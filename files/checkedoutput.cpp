/*
 * Collects written bytes in pending and passes them to the file in pieces, remembering the first
 * failure. writeData() fills the buffer, put() empties it, and finish() must come last to write
 * the remainder.
 */
#include "checkedoutput.h"

#include <QFileDevice>

#include <cerrno>

#include <unistd.h>

#include "filesystem.h"

CCheckedOutput::CCheckedOutput(QFileDevice *file)
    : file(file)
{
    open(QIODevice::WriteOnly);
}

bool CCheckedOutput::finish(bool toDisk)
{
    if (!put())
        return false;
    errno = 0;
    if (!file->flush())
        return fail(errno);
    if (toDisk && fsync(file->handle()) != 0 && errno != EINVAL) // EINVAL: cannot be synced
        return fail(errno);
    return true;
}

qint64 CCheckedOutput::writeData(const char *data, qint64 length)
{
    if (!whole)
        return -1;
    pending.append(data, length);
    if (pending.size() >= PIECE_BYTES && !put())
        return -1;
    // Accepted, not necessarily written: a later put() may still fail.
    return length;
}

bool CCheckedOutput::put()
{
    if (!whole || pending.isEmpty())
        return whole;
    errno = 0;
    const bool all = file->write(pending) == pending.size();
    // Saved before clear(), which could change errno.
    const int code = errno;
    pending.clear();
    return all || fail(code);
}

bool CCheckedOutput::fail(int code)
{
    // A later failure must not replace the first reason.
    if (whole) {
        if (file->error() != QFileDevice::NoError)
            reason = file->errorString();
        else if (code != 0)
            reason = systemError(code);
    }
    whole = false;
    return false;
}
