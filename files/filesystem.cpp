#include "filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether copying the extended attribute name onto a new file in the place of an old one keeps
// what the old file had; the check attr_copy_fd asks (true: copy). All names this process can
// read are copied (user attributes, security labels, and as root trusted ones) but for those the
// system's /etc/xattr.conf marks to skip (such as security.evm, which only the kernel writes), the
// ACLs, which perm_copy_fd copies with the mode, and the two the kernel ties to the bytes: file
// capabilities, which any write removes, and the IMA hash, which it works out itself.
int copiesAttribute(const char *name, struct error_context *context)
{
    for (const char *own :
        { "system.posix_acl_access", "system.posix_acl_default", "security.capability", "security.ima" }) {
        if (std::strcmp(name, own) == 0)
            return 0;
    }
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

// Gives the new file (descriptor to, named toName) the ACL, the mode and the extended attributes
// of the open file from (named fromName). False when any of them could not be copied: not
// permitted (a security label, an attribute only an administrator may set) or unsupported there;
// perm_copy_fd copies the mode alone where the file system has no ACLs, and attr_copy_fd copies
// nothing where it has no attributes, both without failing.
bool copyPermissionsAndAttributes(int from, const QByteArray &fromName, int to, const QByteArray &toName)
{
    return perm_copy_fd(fromName.constData(), from, toName.constData(), to, nullptr) == 0
        && attr_copy_fd(fromName.constData(), from, toName.constData(), to, copiesAttribute, nullptr) == 0;
}

} // namespace

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString temporaryFolder()
{
    const QString path = QDir::tempPath();
    if (!path.isEmpty())
        return path;
    const QString named = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(named.isEmpty() ? QStringLiteral("/tmp") : named);
}

bool takesNoNewFiles(const QString &fileName)
{
    const QFileInfo target(fileName);
    const QString resolved = target.canonicalFilePath();
    const QString folder
        = QFileInfo(resolved.isEmpty() ? target.absoluteFilePath() : resolved).absolutePath();
    if (!QFileInfo(folder).isDir())
        return false;
    if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

bool renameTakesFromTheFile(const QString &fileName, const QFileDevice &newFile)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat existing = {};
    if (stat(path.constData(), &existing) != 0 || !S_ISREG(existing.st_mode))
        return false;
    if (existing.st_nlink > 1)
        return true;
    struct stat made = {};
    if (fstat(newFile.handle(), &made) != 0)
        return false;
    const int old = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (old < 0)
        return errno != ENOENT;
    const bool copied
        = copyPermissionsAndAttributes(old, path, newFile.handle(), QFile::encodeName(newFile.fileName()));
    ::close(old);
    if (!copied)
        return true;
    if (made.st_uid == existing.st_uid && made.st_gid == existing.st_gid)
        return false;
    return fchown(newFile.handle(), existing.st_uid, existing.st_gid) != 0;
}
