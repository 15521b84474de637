#pragma once

#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <memory>

#include "checkedoutput.h"
#include "overwrittenfile.h"

// The file a PDF is saved to. QSaveFile writes the PDF under a temporary name beside the chosen
// file (beside the file a link names) and puts it in the file's place, with the file's
// permissions, only once every byte is on the disk: a cancelled or failed export leaves an
// existing file as it was. The new file gets the old one's ACL, extended attributes, owner and
// group. That rename would take from the file what others had where it has other hard links, or
// an ACL, attributes, owner or group the new file cannot be given; and a folder that takes no new
// files has no room for the temporary file. There an existing file is written over in place, but
// only with a whole document: the PDF is drawn into a temporary file in the system's temporary
// folder, and the old file is touched only after its drawing succeeded and the room for the new
// bytes was taken; should that write fail part way, the drawn PDF is kept and named. A new file in
// such a folder cannot be made.
class CSavedFile
{
public:
    // What open() found.
    enum Opening {
        Opened, // output() takes the PDF
        NotOpened, // the file could not be created or written; failure() says why
        NoNewFiles, // a new file in a folder that takes no new files
        NotOverwritable, // the existing file may not be written in place; failure() says why
        NoDraft, // the temporary copy could not be made; failure() says why
    };
    // What commit() did to the file.
    enum Outcome { Saved, Unchanged, Damaged };

    explicit CSavedFile(const QString &fileName);
    CSavedFile(const CSavedFile &) = delete;
    CSavedFile &operator=(const CSavedFile &) = delete;

    // Whether the chosen name was an existing file.
    bool existed() const { return fileExisted; }
    // Whether the existing file is written over in place, the PDF drawn in the temporary folder first.
    bool inPlace() const { return writesInPlace; }

    Opening open();

    // The device the PDF is drawn on, once opened; failed() tells the drawing to stop.
    QIODevice *output() { return checked.get(); }
    bool failed() const { return checked->failed(); }

    // Drops what was written: the file stays as it was.
    void cancel();

    // Writes what the output still holds and, beside the file, puts it on the disk; false, with
    // outputFailure(), when any of it failed. Nothing is changed yet.
    bool finish() { return checked->finish(!writesInPlace); }
    // The system's account of the output's first failure; empty when it gave none.
    QString outputFailure() const { return checked->failure(); }

    // Puts the finished PDF in the file's place, or writes it over the file in place. Where that
    // write failed part way (Damaged) and the drawn PDF was read whole, it is kept on the disk,
    // named by keptCopy().
    Outcome commit();

    // The system's account of why open() or commit() failed; empty when it gave none.
    QString failure() const { return reason; }
    // Where the whole new PDF is kept after a Damaged write; empty where it is not.
    QString keptCopy() const { return kept; }

private:
    QString name;
    bool fileExisted;
    bool writesInPlace = false;
    QSaveFile saveFile;
    QTemporaryFile draft;
    COverwrittenFile overwritten;
    std::unique_ptr<CCheckedOutput> checked;
    QString reason;
    QString kept;
};
