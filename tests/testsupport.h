#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

// Shared helpers of the test programs.
namespace TestSupport {

// Path of a file below tests/data.
QString dataPath(const QString &name);
// Path of a picture below tests/data/images.
QString imagesPath(const QString &name);

// Compares two images pixel by pixel. Returns an empty string when they are equal, else a
// description of the first difference (size, or the first differing pixel and both values).
QString compareImages(const QImage &actual, const QImage &expected);

// Standard output of a poppler tool (pdftotext, pdfinfo, pdftoppm ...); empty when it failed.
QString popplerOutput(const QString &tool, const QStringList &arguments);

// Page count of a PDF file; -1 when it cannot be read.
int pdfPageCount(const QString &fileName);

// Text of every page of a PDF file, laid out as on the page; empty when it cannot be read.
QStringList pdfPageTexts(const QString &fileName);

// One word of a PDF page with its box in points, as pdftotext finds it.
struct PdfWord
{
    QString text;
    QRectF box;
};

// The words of one page (from 1) of a PDF file in reading order; empty when it cannot be read.
QList<PdfWord> pdfWords(const QString &fileName, int page);

// What one piece of work cost, run in a process of its own so that what the test process did
// before cannot hide it: processor time (user and system, all threads) and the rise of the
// resident size from the work's start to its peak.
struct ChildCost
{
    // Empty when the work passed; else what the work reported, or how the child ended.
    QString failure;
    double cpuSeconds = 0.0;
    double peakMegabytes = 0.0;
};

// Runs work in a child process and measures it there. The child is this test program started
// afresh for the current test function and data row alone (QTest's "function:row" argument),
// where the same call runs work and reports what it cost; it is not a fork of this process, which
// may run threads (Qt's thread pool, ImageMagick's) that a fork would not copy and that a forked
// child would wait on for ever. So work must depend on the test row alone, and the test function
// must reach this call in the child as it does here; each call of a test row gets a child of its
// own. work returns an empty string when it passed, else a description of the failure; it must
// not use QTest's checks. A child still running after timeoutSeconds is killed and reported as a
// failure. In the child, the call returns a cost of nothing, and the test row goes on.
ChildCost measureInChild(const std::function<QString()> &work, int timeoutSeconds = 60);

// A sequential arithmetic-coded grey JPEG of width x height pixels (a multiple of 8 high) whose
// every block has the DC coefficient 0 and every AC coefficient `value`, as libjpeg's encoder
// writes it: a valid file that decodes slowly for its size (10000 x 10000 at 512: 12.7 MB, some
// 9 s), made in no more time than its first rows.
QByteArray arithmeticJpegOfCoefficients(int width, int height, int value);

} // namespace TestSupport

// Fails the test with the first differing pixel.
#define PELMARO_COMPARE_IMAGES(actual, expected)                                                             \
    do {                                                                                                     \
        const QString pelmaroDiff = TestSupport::compareImages((actual), (expected));                        \
        QVERIFY2(pelmaroDiff.isEmpty(), qPrintable(pelmaroDiff));                                            \
    } while (false)
