#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

#include <sys/resource.h>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <jpeglib.h>

namespace TestSupport {

QString dataPath(const QString &name)
{
    return QStringLiteral(PELMARO_TEST_DATA_DIR "/") + name;
}

QString imagesPath(const QString &name)
{
    return dataPath(QStringLiteral("images/") + name);
}

QString compareImages(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size()) {
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *re = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != re[x]) {
                return QStringLiteral("first difference at (%1, %2): #%3, expected #%4")
                    .arg(x)
                    .arg(y)
                    .arg(ra[x], 8, 16, QLatin1Char('0'))
                    .arg(re[x], 8, 16, QLatin1Char('0'));
            }
        }
    }
    return QString();
}

QString popplerOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString &fileName)
{
    const QString info = popplerOutput(QStringLiteral("pdfinfo"), { fileName });
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

QStringList pdfPageTexts(const QString &fileName)
{
    QStringList pages = popplerOutput(
        QStringLiteral("pdftotext"), { QStringLiteral("-layout"), fileName, QStringLiteral("-") })
                            .split(QLatin1Char('\f'));
    // pdftotext ends every page, the last one too, with a form feed.
    pages.removeLast();
    return pages;
}

QList<PdfWord> pdfWords(const QString &fileName, int page)
{
    const QString html = popplerOutput(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
            QString::number(page), fileName, QStringLiteral("-") });
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" "
                       "yMax=\"([-\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({ m.captured(5), QRectF(topLeft, bottomRight) });
    }
    return words;
}

namespace {

// In a child that measureInChild started: which of the test row's calls it measures, and the file
// it writes the report to.
constexpr char MEASURED_CALL[] = "PELMARO_MEASURED_CALL";
constexpr char MEASURED_REPORT[] = "PELMARO_MEASURED_REPORT";

// A figure of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
long statusKilobytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

double cpuSecondsSoFar()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Which call of measureInChild this is within the current test function and data row, from 0.
int callOfTestRow()
{
    static QByteArray row;
    static int calls = 0;
    const QByteArray current = QByteArray(QTest::currentTestFunction()) + ':' + QTest::currentDataTag();
    if (current != row) {
        row = current;
        calls = 0;
    }
    return calls++;
}

// The child's side: runs work if this is the call to measure, and writes to the report file the
// processor time, the rise of the resident size and the failure, one line each. The peak that the
// kernel keeps is first set back to the present size; where it cannot be, the peak of what ran
// before counts too.
void measureHere(const std::function<QString()> &work, int call)
{
    if (call != qEnvironmentVariableIntValue(MEASURED_CALL))
        return;
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const long startKilobytes = statusKilobytes("VmRSS");
    const double startSeconds = cpuSecondsSoFar();
    const QString failure = work();
    const double seconds = cpuSecondsSoFar() - startSeconds;
    const long peakKilobytes = statusKilobytes("VmHWM");
    QFile report(qEnvironmentVariable(MEASURED_REPORT));
    if (report.open(QIODevice::WriteOnly)) {
        report.write(QByteArray::number(seconds) + '\n'
            + QByteArray::number(double(peakKilobytes - startKilobytes) / 1024.0) + '\n' + failure.toUtf8());
    }
}

} // namespace

ChildCost measureInChild(const std::function<QString()> &work, int timeoutSeconds)
{
    const int call = callOfTestRow();
    ChildCost cost;
    if (qEnvironmentVariableIsSet(MEASURED_CALL)) {
        measureHere(work, call);
        return cost;
    }
    QTemporaryFile report;
    if (!report.open()) {
        cost.failure = QStringLiteral("no file for the child's report");
        return cost;
    }
    QString row = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        row += QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(MEASURED_CALL), QString::number(call));
    environment.insert(QString::fromLatin1(MEASURED_REPORT), report.fileName());
    QProcess child;
    child.setProcessEnvironment(environment);
    // The child's test log is kept for its failures; what it writes to standard error (a
    // sanitizer's report) shows.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), { row });
    if (!child.waitForStarted()) {
        cost.failure = QStringLiteral("no child process");
        return cost;
    }
    if (!child.waitForFinished(timeoutSeconds * 1000)) {
        child.kill();
        child.waitForFinished();
        cost.failure = QStringLiteral("still running after %1 s").arg(timeoutSeconds);
        return cost;
    }
    const QList<QByteArray> lines = report.readAll().split('\n');
    QString failures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("FAIL!"))
            failures += QLatin1Char(' ') + QString::fromUtf8(line);
    }
    if (child.exitStatus() != QProcess::NormalExit)
        cost.failure = QStringLiteral("the child crashed");
    else if (lines.size() < 3)
        cost.failure = QStringLiteral("the child measured nothing:") + failures;
    else if (child.exitCode() != 0)
        cost.failure = QStringLiteral("the child's test row failed:") + failures;
    if (lines.size() >= 3) {
        cost.cpuSeconds = lines[0].toDouble();
        cost.peakMegabytes = lines[1].toDouble();
        if (cost.failure.isEmpty())
            cost.failure = QString::fromUtf8(lines.mid(2).join('\n'));
    }
    return cost;
}

// Made from two rows of blocks with a restart after each: the coded data of every row is then the
// same, and is repeated with restart markers between.
QByteArray arithmeticJpegOfCoefficients(int width, int height, int value)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = 16;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.arith_code = TRUE;
    info.restart_in_rows = 1;
    const JDIMENSION blocks = JDIMENSION(width + 7) / 8;
    jvirt_barray_ptr coefficients = info.mem->request_virt_barray(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, blocks, 2, 2);
    info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
    JBLOCKARRAY rows
        = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), coefficients, 0, 2, TRUE);
    for (int row = 0; row < 2; ++row) {
        for (JDIMENSION x = 0; x < blocks; ++x) {
            rows[row][x][0] = 0;
            for (int k = 1; k < DCTSIZE2; ++k)
                rows[row][x][k] = JCOEF(value);
        }
    }
    jpeg_write_coefficients(&info, &coefficients);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray two(reinterpret_cast<const char *>(buffer), qsizetype(size));
    free(buffer);

    // The headers up to the end of the scan header, the frame header's height made the picture's.
    qsizetype pos = 2;
    qsizetype frame = -1;
    while (uchar(two[pos + 1]) != 0xDA) {
        if (uchar(two[pos + 1]) == 0xC9)
            frame = pos;
        pos += 2 + (uchar(two[pos + 2]) << 8 | uchar(two[pos + 3]));
    }
    const qsizetype scan = pos + 2 + (uchar(two[pos + 2]) << 8 | uchar(two[pos + 3]));
    QByteArray jpeg = two.left(scan);
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    const QByteArray row = two.mid(scan, two.indexOf("\xFF\xD0", scan) - scan);
    jpeg.reserve(jpeg.size() + (row.size() + 2) * (height / 8) + 2);
    for (int y = 0; y < height / 8; ++y) {
        if (y > 0)
            jpeg += QByteArray("\xFF", 1) + char(0xD0 + (y - 1) % 8);
        jpeg += row;
    }
    return jpeg + QByteArray("\xFF\xD9", 2);
}

} // namespace TestSupport
