#include "savedfile.h"

#include <QFileInfo>

#include <unistd.h>

#include "filesystem.h"

namespace {

// The system's account of the file's last error; empty when there is none.
QString fileError(const QFileDevice &file)
{
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

} // namespace

CSavedFile::CSavedFile(const QString &fileName)
    : name(fileName)
    , fileExisted(QFileInfo(fileName).isFile())
    , saveFile(fileName)
    , draft(temporaryFolder() + QStringLiteral("/pelmaro-XXXXXX.pdf"))
{ }

CSavedFile::Opening CSavedFile::open()
{
    QFileDevice *file = &saveFile;
    if (!saveFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (!takesNoNewFiles(name)) {
            reason = fileError(saveFile);
            return NotOpened;
        }
        if (!fileExisted)
            return NoNewFiles;
        writesInPlace = true;
    } else if (renameTakesFromTheFile(name, saveFile)) {
        saveFile.cancelWriting();
        saveFile.commit(); // discards the temporary file
        writesInPlace = true;
    }
    if (writesInPlace) {
        if (!overwritten.open(name)) {
            reason = overwritten.failure();
            return NotOverwritable;
        }
        if (!draft.open()) {
            reason = fileError(draft);
            return NoDraft;
        }
        file = &draft;
    }
    checked = std::make_unique<CCheckedOutput>(file);
    return Opened;
}

void CSavedFile::cancel()
{
    saveFile.cancelWriting();
}

CSavedFile::Outcome CSavedFile::commit()
{
    if (!writesInPlace) {
        if (saveFile.commit())
            return Saved;
        reason = fileError(saveFile);
        return Unchanged;
    }
    const COverwrittenFile::Outcome outcome = overwritten.replaceWith(&draft);
    if (outcome == COverwrittenFile::Replaced)
        return Saved;
    reason = overwritten.failure();
    if (outcome == COverwrittenFile::Unchanged)
        return Unchanged;
    // The drawn PDF, the one whole copy of the new document now, stays where it was drawn, on the
    // disk, for the user to copy where it belongs.
    if (overwritten.drawnWhole()) {
        draft.setAutoRemove(false);
        [[maybe_unused]] const int synced = fsync(draft.handle());
        kept = draft.fileName();
    }
    return Damaged;
}
