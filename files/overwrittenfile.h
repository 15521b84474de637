#pragma once

#include <QString>

#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

class QFile;

// An existing file written over in place: its folder takes no new files, or a new file in its
// place would not keep its links, owner, group, ACL or attributes. The PDF is drawn elsewhere
// first; only the complete document is written into the file.
class COverwrittenFile
{
public:
    enum Outcome { Replaced, Unchanged, Damaged };

    COverwrittenFile() = default;
    COverwrittenFile(const COverwrittenFile &) = delete;
    COverwrittenFile &operator=(const COverwrittenFile &) = delete;
    ~COverwrittenFile();

    // Opens the file (the file a link names) for writing without cutting it. False, with the
    // system's account in failure(), when it may not be written.
    bool open(const QString &fileName);

    // Writes the bytes of drawn, from its start, over the file. First the room for all of them is
    // taken, holes of the old file included, and the file keeps its bytes, length and times
    // meanwhile. Too little room leaves the file Unchanged; a refused reservation also gives back
    // what it took. Then the bytes are written from the start, the file is cut to their length and
    // synced; a failure after the first byte is written leaves the file Damaged, and drawn, read
    // whole, is then the one whole copy of the new PDF (drawnWhole()). The file keeps its inode,
    // and with it its owner, group, mode, links, ACL and attributes.
    Outcome replaceWith(QFile *drawn);

    // The system's account of the failure.
    QString failure() const { return reason; }
    // Whether every byte of the drawn PDF could be read; false only where reading it failed.
    bool drawnWhole() const { return readWhole; }

private:
    struct CRange
    {
        off_t offset;
        off_t length;
    };

    bool fail(int code);
    std::vector<CRange> holesBelow(off_t end) const;
    int reserve(qint64 newSize);
    void giveBack(const std::vector<CRange> &holes);
    Outcome keep(const QString &why);
    Outcome damage(const QString &why);

    int fd = -1;
    struct stat before = {}; // the file as it was opened
    bool readWhole = true;
    QString reason;
};
