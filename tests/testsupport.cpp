#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>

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

} // namespace TestSupport
