#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The resident size of this process in kilobytes, as ru_maxrss counts it.
long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

ChildCost measureInChild(const std::function<QString()> &work, int timeoutSeconds)
{
    ChildCost cost;
    int channel[2];
    if (pipe(channel) != 0) {
        cost.failure = QStringLiteral("no pipe to a child");
        return cost;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        cost.failure = QStringLiteral("no child process");
        return cost;
    }
    if (child == 0) {
        // The child: its starting size, a line break, then what the work reports. _exit, not exit:
        // the parent's handlers at exit are not the child's to run.
        close(channel[0]);
        QByteArray report = QByteArray::number(qlonglong(residentKilobytes())) + '\n';
        report += work().toUtf8();
        qsizetype written = 0;
        while (written < report.size()) {
            const ssize_t n
                = write(channel[1], report.constData() + written, size_t(report.size() - written));
            if (n <= 0)
                _exit(2);
            written += n;
        }
        _exit(0);
    }
    close(channel[1]);
    QByteArray report;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    for (;;) {
        const qint64 left = qint64(timeoutSeconds) * 1000 - clock.elapsed();
        pollfd ready = { channel[0], POLLIN, 0 };
        if (left <= 0 || poll(&ready, 1, int(left)) == 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(buffer, n);
    }
    close(channel[0]);
    int status = 0;
    rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) { }
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const qsizetype lineEnd = report.indexOf('\n');
    const long startKilobytes = lineEnd > 0 ? report.left(lineEnd).toLong() : 0;
    cost.peakMegabytes = double(usage.ru_maxrss - startKilobytes) / 1024.0;
    if (timedOut)
        cost.failure = QStringLiteral("still running after %1 s").arg(timeoutSeconds);
    else if (WIFSIGNALED(status))
        cost.failure = QStringLiteral("ended by signal %1").arg(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lineEnd < 0)
        cost.failure = QStringLiteral("ended with status %1").arg(WEXITSTATUS(status));
    else
        cost.failure = QString::fromUtf8(report.mid(lineEnd + 1));
    return cost;
}

} // namespace TestSupport
