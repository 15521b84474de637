#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFileDevice;

// The device the PDF writer draws on: it hands the bytes to the file in large pieces and keeps
// whether every piece was written whole. The PDF engine does not look at what its writes return,
// and a file system may take part of a piece (a full disk) without the file calling it an error,
// so the file is used only when finish() says that all its bytes were written. After the first
// failure nothing more is written, and failed() tells the drawing to stop.
class CCheckedOutput : public QIODevice
{
public:
    // The file is open for writing; unbuffered where it is the PDF itself.
    explicit CCheckedOutput(QFileDevice *file);

    // Writes what it still holds and, when toDisk, has the system put the file's bytes on the
    // disk; false when any write or that last step failed.
    bool finish(bool toDisk);

    bool failed() const { return !whole; }
    // The system's account of the first failure; empty when it gave none.
    QString failure() const { return reason; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    bool put();
    bool fail(int code);

    QFileDevice *file;
    QByteArray pending;
    bool whole = true;
    QString reason;
};
