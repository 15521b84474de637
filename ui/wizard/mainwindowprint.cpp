// PDF export members of the main window: the save dialog, the printer, the page layout and the
// order of the sections. The sections' drawing lives in the print library.
#include "mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "chartpages.h"
#include "configuration.h"
#include "coverpage.h"
#include "floss/schememanager.h"
#include "flosslegend.h"
#include "pagelayout.h"
#include "pageoverview.h"
#include "printfunctions.h"

namespace {

// The new-page function of the sections: a new page of the PDF the painter draws on.
NewPageFunction newPageOf(QPainter *painter)
{
    return [painter] { static_cast<QPagedPaintDevice *>(painter->device())->newPage(); };
}

// Whether the folder that would hold the file (the folder of the file a link names) exists but
// may not take a new file from this process: its mode, or a read-only file system. Asked with the
// effective user and capabilities, as creating the file is.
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

// Whether putting a new file in the place of the existing fileName (the file a link names) would
// take from it what others had: its other hard links; its ACL or extended attributes where they
// cannot be copied onto newFile, the new file QSaveFile has open beside it; or its owner or group
// where newFile got another and this process may not give it theirs (only root may give a file
// away; others may choose only among their own groups). Where this process may, the new file
// gets them, the ACL and attributes first, while the new file is still this process's own. An old
// file this process may not read is written over. False for a new name.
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

// The system's temporary folder as the user named it (TMPDIR, else /tmp), also where it does not
// exist; QDir::tempPath() is empty then.
QString temporaryFolder()
{
    const QString path = QDir::tempPath();
    if (!path.isEmpty())
        return path;
    const QString named = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(named.isEmpty() ? QStringLiteral("/tmp") : named);
}

// The bytes the PDF is written in at a time: few system calls, little memory.
constexpr qint64 PIECE_BYTES = 1 << 20;

// The system's account of an error number.
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The device the PDF writer draws on: it hands the bytes to the file in large pieces and keeps
// whether every piece was written whole. The PDF engine does not look at what its writes return,
// and a file system may take part of a piece (a full disk) without the file calling it an error,
// so the file is used only when finish() says that all its bytes were written. After the first
// failure nothing more is written, and failed() tells the drawing to stop.
class CCheckedOutput : public QIODevice
{
public:
    // The file is open for writing; unbuffered where it is the PDF itself.
    explicit CCheckedOutput(QFileDevice *file)
        : file(file)
    {
        open(QIODevice::WriteOnly);
    }

    // Writes what it still holds and, when toDisk, has the system put the file's bytes on the
    // disk; false when any write or that last step failed.
    bool finish(bool toDisk)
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

    bool failed() const { return !whole; }
    // The system's account of the first failure; empty when it gave none.
    QString failure() const { return reason; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (!whole)
            return -1;
        pending.append(data, length);
        if (pending.size() >= PIECE_BYTES && !put())
            return -1;
        return length;
    }

private:
    bool put()
    {
        if (!whole || pending.isEmpty())
            return whole;
        errno = 0;
        const bool all = file->write(pending) == pending.size();
        const int code = errno;
        pending.clear();
        return all || fail(code);
    }

    bool fail(int code)
    {
        if (whole) {
            if (file->error() != QFileDevice::NoError)
                reason = file->errorString();
            else if (code != 0)
                reason = systemError(code);
        }
        whole = false;
        return false;
    }

    QFileDevice *file;
    QByteArray pending;
    bool whole = true;
    QString reason;
};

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
    ~COverwrittenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Opens the file (the file a link names) for writing without cutting it. False, with the
    // system's account in failure(), when it may not be written.
    bool open(const QString &fileName)
    {
        fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &before) != 0)
            return fail(errno);
        if (!S_ISREG(before.st_mode))
            return fail(EINVAL);
        return true;
    }

    // Writes the bytes of drawn, from its start, over the file. First the room for all of them is
    // taken, holes of the old file included, and the file keeps its bytes, length and times
    // meanwhile. Too little room leaves the file Unchanged; a refused reservation also gives back
    // what it took. Then the bytes are written from the start, the file is cut to their length and
    // synced; a failure after the first byte is written leaves the file Damaged, and drawn, read
    // whole, is then the one whole copy of the new PDF (drawnWhole()). The file keeps its inode,
    // and with it its owner, group, mode, links, ACL and attributes.
    Outcome replaceWith(QFile *drawn)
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
                const QString reason = drawn->error() == QFileDevice::NoError
                    ? CMainWindow::tr("the temporary copy ended early")
                    : drawn->errorString();
                readWhole = false;
                return written == 0 ? keep(reason) : damage(reason);
            }
            for (qint64 done = 0; done < length;) {
                const ssize_t put
                    = pwrite(fd, piece.constData() + done, size_t(length - done), off_t(written));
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

    bool fail(int code)
    {
        reason = systemError(code);
        return false;
    }

    // The holes of the file below end (not beyond its length).
    std::vector<CRange> holesBelow(off_t end) const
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
    int reserve(qint64 newSize)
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
    void giveBack(const std::vector<CRange> &holes)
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
    Outcome keep(const QString &why)
    {
        reason = why;
        struct stat status = {};
        if (fstat(fd, &status) == 0 && status.st_size == before.st_size)
            return Unchanged;
        return ftruncate(fd, before.st_size) == 0 ? Unchanged : Damaged;
    }

    Outcome damage(const QString &why)
    {
        reason = why;
        return Damaged;
    }

    int fd = -1;
    struct stat before = {}; // the file as it was opened
    bool readWhole = true;
    QString reason;
};

// The message of an export that failed, with the system's account when there is one.
QString writeFailure(const QString &shownName, const QString &reason)
{
    if (reason.isEmpty())
        return CMainWindow::tr("The PDF file \"%1\" could not be created or written.").arg(shownName);
    return CMainWindow::tr("The PDF file \"%1\" could not be written: %2.").arg(shownName, reason);
}

// The message of an export over a file in place whose copy in the temporary folder failed.
QString draftFailure(const QString &shownName, const QString &reason)
{
    return CMainWindow::tr(
        "The PDF file \"%1\" could not be written: its temporary copy in \"%2\" failed: %3.")
        .arg(shownName, QDir::toNativeSeparators(temporaryFolder()),
            reason.isEmpty() ? CMainWindow::tr("no reason given") : reason);
}

// The system's account of the file's last error; empty when there is none.
QString fileError(const QFileDevice &file)
{
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

} // namespace

void CMainWindow::printPattern()
{
    createPdf();
}

void CMainWindow::createPdf()
{
    const bool printCoverPage = CConfiguration::get(CFG_PRINT_COVER).toBool();
    const bool printList = CConfiguration::get(CFG_PRINT_FLOSS_LIST).toBool();
    const bool printPatternPages = CConfiguration::get(CFG_PRINT_PATTERN).toBool();
    if (!printCoverPage && !printList && !printPatternPages) {
        QMessageBox::information(this, tr("Pelmaro"), tr("There is nothing to print!"), QMessageBox::Ok);
        return;
    }
    // A failed render whose pattern shown could not be made again leaves no pattern image.
    if (CConfiguration::hasSource() && CConfiguration::patternImage().columns() == 0) {
        QMessageBox::warning(this, tr("Pelmaro"),
            tr("There is no pattern to print: ImageMagick could not make it again after a failed "
               "render. Render it again on the Pattern page."));
        return;
    }

    delete printer;
    printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QRect pageRect = printer->pageRect(QPrinter::DevicePixel).toRect();
    pageWidth = pageRect.width();
    pageHeight = pageRect.height();

    const QString fileName = QFileDialog::getSaveFileName(nullptr, tr("Print Cross-Stitch Pattern to PDF"),
        CConfiguration::get(CFG_LAST_SAVE_FOLDER).toString(), tr("Pdf files (*.pdf)\nAll (*.*)"));
    if (fileName.isEmpty())
        return;
    CConfiguration::set(CFG_LAST_SAVE_FOLDER, QFileInfo(fileName).path());

    // QSaveFile writes the PDF under a temporary name beside the chosen file (beside the file a
    // link names) and puts it in the file's place, with the file's permissions, only once every
    // byte is on the disk: a cancelled or failed export leaves an existing file as it was. The new
    // file gets the old one's ACL, extended attributes, owner and group. That rename would take
    // from the file what others had where it has other hard links, or an ACL, attributes, owner
    // or group the new file cannot be given; and a folder that takes no new files has no room for
    // the temporary file. There an existing file is written over in place, but only with a whole
    // document: the PDF is drawn into a temporary file in the system's temporary folder, and the
    // old file is touched only after its drawing succeeded and the room for the new bytes was
    // taken; should that write fail part way, the drawn PDF is kept and named. A new file in such
    // a folder cannot be made. The pages are those of the printer, drawn by a PDF writer.
    const QString shownName = QDir::toNativeSeparators(fileName);
    const bool existed = QFileInfo(fileName).isFile();
    const QString kept = existed ? QLatin1Char(' ') + tr("The existing file is unchanged.") : QString();
    QSaveFile saveFile(fileName);
    QTemporaryFile draft(temporaryFolder() + QStringLiteral("/pelmaro-XXXXXX.pdf"));
    COverwrittenFile overwritten;
    QFileDevice *file = &saveFile;
    bool inPlace = false;
    if (!saveFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (!takesNoNewFiles(fileName)) {
            QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, fileError(saveFile)) + kept);
            return;
        }
        if (!existed) {
            QMessageBox::warning(this, tr("Pelmaro"),
                tr("The PDF file \"%1\" could not be created: its folder does not allow new files.")
                        .arg(shownName)
                    + QLatin1Char(' ') + tr("Please choose a folder in which you may create files."));
            return;
        }
        inPlace = true;
    } else if (renameTakesFromTheFile(fileName, saveFile)) {
        saveFile.cancelWriting();
        saveFile.commit(); // discards the temporary file
        inPlace = true;
    }
    if (inPlace) {
        if (!overwritten.open(fileName)) {
            QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, overwritten.failure()) + kept);
            return;
        }
        if (!draft.open()) {
            QMessageBox::warning(this, tr("Pelmaro"), draftFailure(shownName, fileError(draft)) + kept);
            return;
        }
        file = &draft;
    }
    CCheckedOutput output(file);
    QPdfWriter writer(&output);
    writer.setResolution(printer->resolution());
    writer.setPageLayout(printer->pageLayout());

    QPainter painter;
    if (!painter.begin(&writer)) {
        saveFile.cancelWriting();
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, QString()) + kept);
        return;
    }
    printMetrics = painter.fontMetrics();

    // A failed write stops the drawing: before the next section, and before the next chart page.
    if (printCoverPage)
        printCover(&painter);

    const Magick::Image pattern = CConfiguration::patternImage();
    const int columns = int(pattern.columns());
    const int rows = int(pattern.rows());
    pixelsPerCell = 1;
    cellSize = 15;
    patternWidth = (columns / pixelsPerCell) * cellSize;
    patternHeight = (rows / pixelsPerCell) * cellSize;
    cellsAcross = pageWidth / cellSize;
    patternColumns = columns / pixelsPerCell;
    cellsDown = pageHeight / cellSize;
    patternRows = rows / pixelsPerCell;
    layoutPages();

    if (printList && !output.failed())
        printFlossList(&painter, 0);

    bool cancelled = false;
    if (printPatternPages && !output.failed()) {
        printOverview(&painter);
        if (!output.failed())
            cancelled = printChart(&painter, [&output] { return output.failed(); });
    }

    const bool ended = painter.end();
    if (cancelled && !output.failed()) {
        saveFile.cancelWriting();
        QMessageBox::information(this, tr("Pelmaro"),
            tr("Creating the PDF was cancelled. No PDF file was written.") + kept, QMessageBox::Ok);
        return;
    }
    if (!ended || !output.finish(!inPlace)) {
        saveFile.cancelWriting();
        const QString message
            = inPlace ? draftFailure(shownName, output.failure()) : writeFailure(shownName, output.failure());
        QMessageBox::warning(this, tr("Pelmaro"), message + kept);
        return;
    }
    if (inPlace) {
        const COverwrittenFile::Outcome outcome = overwritten.replaceWith(&draft);
        if (outcome == COverwrittenFile::Unchanged) {
            QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, overwritten.failure()) + kept);
        } else if (outcome == COverwrittenFile::Damaged) {
            // The drawn PDF, the one whole copy of the new document now, stays where it was
            // drawn, on the disk, for the user to copy where it belongs.
            QString drawnKept;
            if (overwritten.drawnWhole()) {
                draft.setAutoRemove(false);
                [[maybe_unused]] const int synced = fsync(draft.handle());
                drawnKept = QLatin1Char(' ')
                    + tr("The new PDF is kept whole in \"%1\".")
                          .arg(QDir::toNativeSeparators(draft.fileName()));
            }
            QMessageBox::warning(this, tr("Pelmaro"),
                writeFailure(shownName, overwritten.failure()) + QLatin1Char(' ')
                    + tr("The existing file was partly written over and may be damaged.") + drawnKept);
        }
        return;
    }
    if (!saveFile.commit())
        QMessageBox::warning(this, tr("Pelmaro"), writeFailure(shownName, fileError(saveFile)) + kept);
}

CPageLayout CMainWindow::pageLayout() const
{
    CPageLayout layout;
    layout.pageWidth = pageWidth;
    layout.pageHeight = pageHeight;
    layout.cellSize = cellSize;
    layout.patternWidth = patternWidth;
    layout.patternHeight = patternHeight;
    layout.cellsAcross = cellsAcross;
    layout.cellsDown = cellsDown;
    layout.patternColumns = patternColumns;
    layout.patternRows = patternRows;
    layout.pageMargin = pageMargin;
    layout.portrait = portrait;
    layout.pagesAcross = pagesAcross;
    layout.pagesDown = pagesDown;
    layout.chartWidth = chartWidth;
    layout.chartHeight = chartHeight;
    return layout;
}

void CMainWindow::layoutPages()
{
    CPageLayout layout = pageLayout();
    layout.marginTextWidth = textWidth(QStringLiteral("555"));
    layout.layout();
    pageMargin = layout.pageMargin;
    cellsAcross = layout.cellsAcross;
    cellsDown = layout.cellsDown;
    portrait = layout.portrait;
    pagesAcross = layout.pagesAcross;
    pagesDown = layout.pagesDown;
    chartWidth = layout.chartWidth;
    chartHeight = layout.chartHeight;
}

int CMainWindow::countPages(int width, int height, int areaWidth, int areaHeight, int *across, int *down)
{
    return ::countPages(width, height, areaWidth, areaHeight, cellSize, across, down);
}

int CMainWindow::textWidth(const QString &text) const
{
    return printMetrics.boundingRect(text).width();
}

int CMainWindow::textHeight(const QString &text) const
{
    return printMetrics.boundingRect(text).height();
}

int CMainWindow::numberWidth(int number) const
{
    return textWidth(numberText(number));
}

int CMainWindow::numberHeight(int number) const
{
    return textHeight(numberText(number));
}

void CMainWindow::printCover(QPainter *painter)
{
    CCoverTexts texts;
    texts.title = CConfiguration::get(CFG_COVER_TITLE).toString();
    texts.author = CConfiguration::get(CFG_COVER_AUTHOR).toString();
    texts.copyright = CConfiguration::get(CFG_COVER_COPYRIGHT).toString();
    texts.instructions = CConfiguration::get(CFG_COVER_INSTRUCTIONS).toString();
    const CCoverFonts fonts { titleFont, authorFont, copyrightFont, instructionsFont };
    const QPixmap picture = CConfiguration::get(CFG_IMAGE).value<QPixmap>();
    const QRect page = printer->pageRect(QPrinter::DevicePixel).toRect();
    printCoverPage(painter, QRect(0, 0, page.width(), page.height()), texts, picture, fonts,
        copyrightMetrics.lineSpacing(), newPageOf(painter));
}

void CMainWindow::printFlossList(QPainter *painter, int top)
{
    const CFlossScheme *scheme = CSchemeManager::findScheme(CConfiguration::get(CFG_FLOSS_SCHEME).toString());
    const CLegend legend = buildLegend(widgetPreview->grid(), *widgetPreview->patternPalette(), scheme,
        CConfiguration::get(CFG_FABRIC_COUNT_X).toDouble(), CConfiguration::get(CFG_UNITS).toInt(),
        patternColumns, patternRows);
    const int rowHeight = qMin(35, qMax(cellSize, textHeight(QStringLiteral("B"))));
    printLegend(painter, legend, top, pageWidth, pageHeight, rowHeight, newPageOf(painter));
}

int CMainWindow::printOverview(QPainter *painter)
{
    int wide = 1;
    int high = 1;
    overviewReportPages(pagesAcross, pagesDown, pageWidth, pageHeight, overviewMetrics, &wide, &high);
    if (pagesAcross > 1 || pagesDown > 1)
        printPageOverview(
            pagesAcross, pagesDown, wide, high, painter, overviewFont, painter->device(), newPageOf(painter));
    return 0;
}

bool CMainWindow::printChart(QPainter *painter, const std::function<bool()> &stop)
{
    const CPatternGrid grid = widgetPreview->grid();
    const bool colorBlocks = CConfiguration::get(CFG_PRINT_MODE).toInt() == PRINT_COLOR_BLOCKS;
    if (!portrait)
        std::swap(pageWidth, pageHeight);

    QProgressDialog progress(tr("Creating pdf..."), tr("Cancel"), 0, (pagesAcross * pagesDown) / 5, this);
    progress.setMinimumDuration(4000);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();

    CChartProgress report = dialogChartProgress(&progress);
    if (stop)
        report.wasCanceled = [stop, canceled = report.wasCanceled] { return stop() || canceled(); };
    return printChartPages(
        painter, pageLayout(), grid, colorBlocks, printMetrics, report, newPageOf(painter));
}

CChartProgress dialogChartProgress(QProgressDialog *dialog)
{
    CChartProgress report;
    report.wasCanceled = [dialog] {
        QCoreApplication::processEvents();
        return dialog->wasCanceled();
    };
    report.setValue = [dialog](int value) { dialog->setValue(value); };
    return report;
}
