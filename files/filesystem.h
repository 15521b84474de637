#pragma once

// What the saving code asks of the file system: whether a folder takes new files, whether a new
// file in the place of an old one would take from it what others had, and the system's words.
#include <QString>

class QFileDevice;

// The bytes the PDF is written in at a time: few system calls, little memory.
constexpr qint64 PIECE_BYTES = 1 << 20;

// The system's account of an error number.
QString systemError(int code);

// The system's temporary folder as the user named it (TMPDIR, else /tmp), also where it does not
// exist; QDir::tempPath() is empty then.
QString temporaryFolder();

// Whether the folder that would hold the file (the folder of the file a link names) exists but
// may not take a new file from this process: its mode, or a read-only file system. Asked with the
// effective user and capabilities, as creating the file is.
bool takesNoNewFiles(const QString &fileName);

// Whether putting a new file in the place of the existing fileName (the file a link names) would
// take from it what others had: its other hard links; its ACL or extended attributes where they
// cannot be copied onto newFile, the new file QSaveFile has open beside it; or its owner or group
// where newFile got another and this process may not give it theirs (only root may give a file
// away; others may choose only among their own groups). Where this process may, the new file
// gets them, the ACL and attributes first, while the new file is still this process's own. An old
// file this process may not read is written over. False for a new name.
bool renameTakesFromTheFile(const QString &fileName, const QFileDevice &newFile);
