// The "open" benchmark group: reading the user's photo file as the Image page does (readPhotoFile),
// against Qt's own reading of the same file (QImageReader::read), which judges nothing.
//
// Figures:
//   open_bmp_50mp_vs_qt_ratio          a 50 MP 24-bit BMP; the median of RUNS paired ratios,
//                                      each pair timed A B or B A in turn
//   open_progressive_jpeg_vs_qt_ratio  the same for a 10 MP progressive JPEG of quality 90
//   open_topdown_bmp_9mp_vs_qt_ratio   the same for a 3000 x 3000 24-bit BMP whose rows are stored
//                                      from the top (a negative height)
//   open_bmp_50mp_peak_mb              peak resident size of a child process that opens the BMP
//   open_jpeg_24mp_ms                  readPhotoFile of the 24 MP bench photo as a baseline JPEG of
//                                      quality 90, into a new picture every time as the Image
//                                      page reads it (median of RUNS)
//   libjpeg_decode_24mp_ms             libjpeg-turbo's decode of the same file read into a reused
//                                      buffer, into one pixel buffer used again and again, so
//                                      that no fresh memory is paid for: the floor (median of RUNS)
//   open_jpeg_24mp_vs_libjpeg_ratio    the median of the RUNS paired ratios of the two, each pair
//                                      timed A B or B A in turn, after a warm-up of both

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <sys/resource.h>

#include <jpeglib.h>

#include "benchmarks.h"
#include "photo/photofile.h"

namespace {

const int RUNS = 5;
const char *const OPEN_CHILD = "PELMARO_BENCH_OPEN_CHILD";

// Smooth gradients, hard-edged shapes and fine noise, so that a JPEG codes as a camera picture does.
QImage paintedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0.0, QColor(40, 90, 170));
    sky.setColorAt(0.6, QColor(230, 200, 150));
    sky.setColorAt(1.0, QColor(60, 110, 50));
    painter.fillRect(picture.rect(), sky);
    std::mt19937 random(18);
    for (int i = 0; i < 200; ++i) {
        painter.setBrush(QColor::fromHsv(int(random() % 360), 160, 200));
        painter.drawEllipse(int(random() % width), int(random() % height), width / 20, height / 20);
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random() % 9) - 4;
            row[x] = qRgb(qBound(0, qRed(row[x]) + noise, 255), qBound(0, qGreen(row[x]) + noise, 255),
                qBound(0, qBlue(row[x]) + noise, 255));
        }
    }
    return picture;
}

// A 24-bit BMP with its rows from the top down, which Qt's writer never makes.
bool writeTopDownBmp(const QString &fileName, const QImage &picture)
{
    const int stride = (picture.width() * 3 + 3) / 4 * 4;
    const quint32 pixelBytes = quint32(stride) * quint32(picture.height());
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + pixelBytes) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(picture.width()) << qint32(-picture.height()) << quint16(1) << quint16(24)
        << quint32(0) << pixelBytes << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    QByteArray row(stride, '\0');
    for (int y = 0; y < picture.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            row[3 * x] = char(qBlue(in[x]));
            row[3 * x + 1] = char(qGreen(in[x]));
            row[3 * x + 2] = char(qRed(in[x]));
        }
        out.writeRawData(row.constData(), stride);
    }
    return out.status() == QDataStream::Ok && file.error() == QFile::NoError;
}

double millisecondsToOpen(const QString &fileName)
{
    QElapsedTimer timer;
    timer.start();
    const CPhotoFile photo = readPhotoFile(fileName);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (photo.status != CPhotoFile::Loaded)
        std::fprintf(stderr, "open: %s did not load\n", qPrintable(fileName));
    return elapsed;
}

double millisecondsForQt(const QString &fileName)
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(fileName);
    const QImage image = reader.read();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (image.isNull())
        std::fprintf(stderr, "open: Qt did not read %s\n", qPrintable(fileName));
    return elapsed;
}

// A plain libjpeg-turbo decode, as its own djpeg does it, with its file bytes and its pixels in
// buffers that stay from one decode to the next.
class CPlainJpegDecoder
{
public:
    // The time to read and decode the file in milliseconds; negative when libjpeg failed.
    double milliseconds(const QString &fileName)
    {
        QElapsedTimer timer;
        timer.start();
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return -1.0;
        const qint64 size = file.size();
        if (bytes.size() < size_t(size))
            bytes.resize(size_t(size));
        if (file.read(reinterpret_cast<char *>(bytes.data()), size) != size)
            return -1.0;
        return decode(size_t(size)) ? double(timer.nsecsElapsed()) / 1e6 : -1.0;
    }

private:
    struct Failure
    {
        jpeg_error_mgr manager; // first, so that the library's pointer to it points here
        std::jmp_buf failed;
    };

    static void fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure *>(info->err)->failed, 1); }

    bool decode(size_t size)
    {
        jpeg_decompress_struct info;
        Failure failure;
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = fail;
        if (setjmp(failure.failed)) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        jpeg_start_decompress(&info);
        const size_t stride = size_t(info.output_width) * 4;
        if (pixels.size() < stride * info.output_height)
            pixels.resize(stride * info.output_height);
        JSAMPROW rows[8];
        while (info.output_scanline < info.output_height) {
            const JDIMENSION first = info.output_scanline;
            const JDIMENSION count = qMin<JDIMENSION>(8, info.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = pixels.data() + stride * (first + i);
            jpeg_read_scanlines(&info, rows, count);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return true;
    }

    std::vector<unsigned char> bytes;
    std::vector<unsigned char> pixels;
};

// The median of the ratios of RUNS pairs, the program first in every other pair; when times is
// given, the medians of the program's and the other's times (in milliseconds) go there.
double pairedRatio(const QString &fileName, const std::function<double(const QString &)> &other,
    std::pair<double, double> *times = nullptr)
{
    std::vector<double> ratios;
    std::vector<double> ourTimes;
    std::vector<double> otherTimes;
    for (int run = 0; run < RUNS; ++run) {
        double ours = 0;
        double theirs = 0;
        if (run % 2) {
            theirs = other(fileName);
            ours = millisecondsToOpen(fileName);
        } else {
            ours = millisecondsToOpen(fileName);
            theirs = other(fileName);
        }
        ratios.push_back(ours / theirs);
        ourTimes.push_back(ours);
        otherTimes.push_back(theirs);
    }
    if (times)
        *times = { median(ourTimes), median(otherTimes) };
    return median(ratios);
}

double pairedRatio(const QString &fileName)
{
    return pairedRatio(fileName, millisecondsForQt);
}

void peakChild(const QString &fileName)
{
    millisecondsToOpen(fileName);
    rusage self {};
    getrusage(RUSAGE_SELF, &self);
    printFigure("open_bmp_50mp_peak_mb", double(self.ru_maxrss) / 1024.0, "MB"); // kilobytes on Linux
}

} // namespace

void benchOpen()
{
    const QByteArray child = qgetenv(OPEN_CHILD);
    if (!child.isEmpty()) {
        peakChild(QString::fromLocal8Bit(child));
        return;
    }

    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("photo-50mp.bmp"));
    const QString jpeg = dir.filePath(QStringLiteral("photo-10mp-progressive.jpg"));
    const QString topDown = dir.filePath(QStringLiteral("photo-9mp-top-down.bmp"));
    const QString baseline = dir.filePath(QStringLiteral("photo-24mp.jpg"));
    {
        // 8660 x 5774 is 50.0 megapixels.
        if (!paintedPicture(8660, 5774).save(bmp, "BMP")) {
            std::fprintf(stderr, "open: cannot write the BMP\n");
            return;
        }
        QImageWriter writer(jpeg, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(true);
        if (!writer.write(paintedPicture(3872, 2592))) {
            std::fprintf(stderr, "open: cannot write the JPEG\n");
            return;
        }
        if (!writeTopDownBmp(topDown, paintedPicture(3000, 3000))) {
            std::fprintf(stderr, "open: cannot write the top-down BMP\n");
            return;
        }
        if (!makePhoto(6000, 4000).save(baseline, "JPG", 90)) {
            std::fprintf(stderr, "open: cannot write the 24 MP JPEG\n");
            return;
        }
    }

    printFigure("open_bmp_50mp_vs_qt_ratio", pairedRatio(bmp), "x");
    printFigure("open_progressive_jpeg_vs_qt_ratio", pairedRatio(jpeg), "x");
    printFigure("open_topdown_bmp_9mp_vs_qt_ratio", pairedRatio(topDown), "x");

    CPlainJpegDecoder plain;
    const auto plainDecode = [&plain](const QString &fileName) { return plain.milliseconds(fileName); };
    millisecondsToOpen(baseline);
    if (plainDecode(baseline) < 0) {
        std::fprintf(stderr, "open: libjpeg did not decode the 24 MP JPEG\n");
    } else {
        std::pair<double, double> times;
        const double ratio = pairedRatio(baseline, plainDecode, &times);
        printFigure("open_jpeg_24mp_ms", times.first, "ms");
        printFigure("libjpeg_decode_24mp_ms", times.second, "ms");
        printFigure("open_jpeg_24mp_vs_libjpeg_ratio", ratio, "x");
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(OPEN_CHILD), bmp);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("open") });
    process.waitForFinished(-1);
    std::fputs(process.readAllStandardOutput().constData(), stdout);
    std::fflush(stdout);
}
