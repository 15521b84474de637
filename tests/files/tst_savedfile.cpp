/*
 * Takes CSavedFile through open, write, finish and commit, or through open, write and cancel, in a
 * temporary folder, then compares the bytes, names and inodes on disk with those before. The inode
 * tells a file rewritten in place from one replaced under the same name. A last test drives
 * CCheckedOutput alone over a device that refuses bytes.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "checkedoutput.h"
#include "filesystem.h"
#include "savedfile.h"

namespace {

// A missing or unreadable file gives an empty array, just as an empty file does.
QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives 0 when the file can't be examined, as for one that doesn't exist yet.
ino_t inodeOf(const QString &fileName)
{
    struct stat status = {};
    return stat(QFile::encodeName(fileName).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

// The saving of a file without a window: where the new bytes go, what an existing file keeps,
// and what a failed or cancelled save leaves.
class TestSavedFile : public QObject
{
    Q_OBJECT

private slots:
    void savesTheWholeDocument_data();
    void savesTheWholeDocument();
    void cancelKeepsTheOldFile();
    void fullDiskIsReported();
};

void TestSavedFile::savesTheWholeDocument_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("bytes");
    // More than one piece, so that the output hands on bytes before it is finished.
    const int large = int(PIECE_BYTES) * 2 + 123;
    QTest::newRow("new file") << false << false << 1000;
    QTest::newRow("existing file, replaced beside it") << true << false << large;
    QTest::newRow("existing file with a second link, written in place") << true << true << large;
    // Writing 10 bytes in place over 5000 must also cut the file, or 4990 old bytes would follow
    // the document.
    QTest::newRow("second link, shorter document") << true << true << 10;
}

void TestSavedFile::savesTheWholeDocument()
{
    QFETCH(bool, existing);
    QFETCH(bool, linked);
    QFETCH(int, bytes);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("pattern.pdf"));
    const QString link = folder.filePath(QStringLiteral("link.pdf"));
    if (existing)
        QVERIFY(writeFile(fileName, QByteArray(5000, 'o')));
    if (linked)
        QCOMPARE(::link(QFile::encodeName(fileName).constData(), QFile::encodeName(link).constData()), 0);
    // Taken once the link exists and before the save begins.
    const ino_t inodeBefore = inodeOf(fileName);

    QByteArray document(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        document[i] = char('a' + i % 26);
    CSavedFile saved(fileName);
    QCOMPARE(saved.existed(), existing);
    QCOMPARE(saved.open(), CSavedFile::Opened);
    // Replacing a file gives its name a new inode and leaves a second link on the old bytes, so a
    // linked file has to be written in place.
    QCOMPARE(saved.inPlace(), linked);
    // Opening alone must leave the old bytes readable, also where the file will be written in
    // place.
    QCOMPARE(contents(fileName), existing ? QByteArray(5000, 'o') : QByteArray());
    QCOMPARE(saved.output()->write(document), qint64(bytes));
    QVERIFY(!saved.failed());
    QVERIFY(saved.finish());
    QCOMPARE(saved.commit(), CSavedFile::Saved);
    QVERIFY(saved.keptCopy().isEmpty());

    QCOMPARE(contents(fileName), document);
    if (linked) {
        QCOMPARE(inodeOf(fileName), inodeBefore);
        QCOMPARE(contents(link), document);
    }
    // The saved file, and the link if there is one; a temporary file left beside them would raise
    // the count.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(left.size(), linked ? 2 : 1);
}

void TestSavedFile::cancelKeepsTheOldFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("pattern.pdf"));
    QVERIFY(writeFile(fileName, "old"));
    {
        // The block ends the object's life before the checks, so they see what cancelling and
        // destruction leave together.
        CSavedFile saved(fileName);
        QCOMPARE(saved.open(), CSavedFile::Opened);
        QCOMPARE(saved.output()->write(QByteArray(int(PIECE_BYTES) + 1, 'n')), PIECE_BYTES + 1);
        saved.cancel();
    }
    QCOMPARE(contents(fileName), QByteArray("old"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { QStringLiteral("pattern.pdf") });
}

// A device that takes no bytes: the first piece fails, nothing after it is written, and finish()
// says so with the system's account.
void TestSavedFile::fullDiskIsReported()
{
    // On Linux this device fails writes with "no space left". Unbuffered, QFile passes each write
    // on at once, so the error shows in the write itself.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full here");
    CCheckedOutput output(&full);
    QCOMPARE(output.write(QByteArray(100, 'x')), qint64(100)); // held until a piece is full
    QVERIFY(!output.failed());
    // With the 100 bytes already held this passes one piece, so bytes must go to the device now.
    QCOMPARE(output.write(QByteArray(int(PIECE_BYTES), 'x')), qint64(-1));
    QVERIFY(output.failed());
    // The failure lasts: even 10 bytes, which would fit in a piece, are refused.
    QCOMPARE(output.write(QByteArray(10, 'x')), qint64(-1));
    QVERIFY(!output.finish(true));
    QVERIFY(!output.failure().isEmpty());
}

QTEST_GUILESS_MAIN(TestSavedFile)
#include "tst_savedfile.moc"
