// Writes the seed corpus of the fuzz targets with the project's own writers and test fixtures:
// "make_fuzz_corpus <folder>" fills <folder>/<target>/ for each target.

#include "configuration.h"
#include "floss/floss.h"
#include "floss/flosspalette.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "stitches/paletteentry.h"
#include "stitches/patternpalette.h"
#include "stitches/patternstreams.h"
#include "stitches/stitch.h"
#include "stitches/stitchcell.h"
#include "stitches/stitchlayers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace {

// Set once in main before the first save(); the target folders are made below it.
QDir g_root;

// Creates the target's folder when needed and replaces a file of the same name. A file that cannot
// be opened or takes fewer bytes than given ends the program with status 1.
void save(const QString &target, const QString &name, const QByteArray &bytes)
{
    g_root.mkpath(target);
    QFile file(g_root.filePath(target + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// The stream written by write, after a first byte that tells the target how to read it.
QByteArray streamed(char first, const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    // A new QDataStream writes big-endian. The targets read big-endian when bit 0x80 of the first
    // byte is clear, so first has to stay below 0x80.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return first + bytes;
}

// Copies the matching files directly inside the folder, not those in subfolders. The limit is
// inclusive: with 4096, a file of 4096 bytes is copied and one of 4097 is skipped.
void copyFixtures(const QString &target, const QString &folder, const QStringList &patterns, qint64 maxSize)
{
    const QDir dir(QStringLiteral(PELMARO_TEST_DATA "/") + folder);
    for (const QFileInfo &info : dir.entryInfoList(patterns, QDir::Files, QDir::Name)) {
        if (info.size() > maxSize)
            continue;
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        save(target, info.fileName(), file.readAll());
    }
}

void schemes()
{
    // The texts hold characters that XML must escape (& and <), and one floss has neither name nor
    // description, so the seed covers both cases.
    CFlossScheme small;
    small.addFloss(new CFloss(QStringLiteral("310"), QStringLiteral("Black & <dark>"), QColor(0, 0, 0)));
    small.addFloss(new CFloss(QString(), QString(), QColor(255, 254, 253)));
    small.addFloss(new CFloss(QStringLiteral("E155"), QStringLiteral("Golden Olive -"), QColor(1, 2, 3)));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CSchemeManager::writeScheme(&buffer, QStringLiteral("J&P Test"), small);
    save(QStringLiteral("fuzz_schemefile"), QStringLiteral("written-small.xml"), buffer.data());

    // The first twelve DMC flosses are built anew, so the two schemes share no floss objects. The
    // scheme must be found and hold at least twelve.
    CFlossScheme dmc;
    const CFlossScheme *source = CSchemeManager::findScheme(QStringLiteral("DMC"));
    for (int i = 0; i < 12; ++i) {
        const CFloss *floss = source->flosses().at(i);
        dmc.addFloss(new CFloss(floss->name(), floss->description(), floss->color()));
    }
    QBuffer dmcBuffer;
    dmcBuffer.open(QIODevice::WriteOnly);
    CSchemeManager::writeScheme(&dmcBuffer, QStringLiteral("DMC"), dmc);
    save(QStringLiteral("fuzz_schemefile"), QStringLiteral("written-dmc.xml"), dmcBuffer.data());
    copyFixtures(
        QStringLiteral("fuzz_schemefile"), QStringLiteral("schemes"), { QStringLiteral("*.xml") }, 4096);
}

void palettes()
{
    // Takes the flosses at 0, 11, 22, 33 and 44, so the DMC scheme needs at least 45. The current
    // colour is the third, from position 22.
    CFlossPalette palette;
    palette.setSchemeName(QStringLiteral("DMC"));
    const CFlossScheme *dmc = CSchemeManager::findScheme(QStringLiteral("DMC"));
    for (int i = 0; i < 5; ++i)
        palette.addColor(dmc->flosses().at(i * 11)->color());
    palette.setCurrent(2);
    // Versions 6 and 7 share the layout the writer writes; the first byte chooses the version.
    save(QStringLiteral("fuzz_flosspalette"), QStringLiteral("written-v7"),
        streamed(4, [&palette](QDataStream &out) { palette.write(out); }));
    // The target computes 3 + first byte % 5: the 4 above gives version 7, and 3 here gives
    // version 6.
    save(QStringLiteral("fuzz_flosspalette"), QStringLiteral("written-v6"),
        streamed(3, [&palette](QDataStream &out) { palette.write(out); }));
    // These files are copied without a leading byte, because the PCStitch target reads its whole
    // input as the file.
    copyFixtures(
        QStringLiteral("fuzz_pcstitch"), QStringLiteral("flosspalette"), { QStringLiteral("*.pal") }, 65536);
}

// The first bytes 0 to 6 must follow the switch on data[0] % 7 in the record target; a case
// renumbered there needs the same change here, or the seed reaches another record's reader.
void records()
{
    const QString target = QStringLiteral("fuzz_patternrecords");
    save(target, QStringLiteral("stitch"), streamed(0, [](QDataStream &s) { s << CStitch(STITCH_FULL, 3); }));
    save(target, QStringLiteral("backstitch"),
        streamed(1, [](QDataStream &s) { s << CBackstitch(QPoint(-1, 2), QPoint(3, 4), 5); }));
    save(target, QStringLiteral("knot"), streamed(2, [](QDataStream &s) { s << CKnot(QPoint(5, -6), 2); }));
    save(target, QStringLiteral("stitch-cell"), streamed(3, [](QDataStream &s) {
        CStitchCell cell;
        cell.add(STITCH_QUARTER_TL, 4);
        cell.add(STITCH_THREE_QUARTER_BR, 2);
        s << cell;
    }));
    // Covers layer numbers with gaps and below zero, the last cell of the 30 x 20 size (29, 19),
    // and a cell outside it (3, -3).
    save(target, QStringLiteral("layers"), streamed(4, [](QDataStream &s) {
        CStitchLayers layers;
        layers.setSize(30, 20);
        layers.addStitch(0, QPoint(0, 0), STITCH_FULL, 1);
        layers.addStitch(0, QPoint(0, 1), STITCH_HALF_SLASH, 2);
        layers.addStitch(6, QPoint(29, 19), STITCH_FULL, 1);
        layers.addStitch(-2, QPoint(3, -3), STITCH_QUARTER_BL, 0);
        s << layers;
    }));
    save(target, QStringLiteral("palette-entry"), streamed(5, [](QDataStream &s) {
        CPaletteEntry entry(QStringLiteral("Ecru"), QChar(u'#'), Qt::DashLine, 2, 3);
        entry.setColor(QColor(240, 234, 218));
        s << entry;
    }));
    // The keys 4 and 0 leave a gap and are inserted out of order. Entry 4 is made current once it
    // exists, and one symbol lies outside Latin-1.
    save(target, QStringLiteral("pattern-palette"), streamed(6, [](QDataStream &s) {
        CPatternPalette palette;
        palette.insert(4, new CPaletteEntry(QStringLiteral("310"), QChar(u'A'), 1, 2, 1));
        palette.insert(0, new CPaletteEntry(QStringLiteral("Blanc"), QChar(u'\u2665'), 2, 2, 1));
        palette.setCurrent(4);
        s << palette;
    }));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus <corpus folder>\n");
        return 2;
    }
    // A relative folder is resolved against the working directory.
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    // Both calls come before the writers: create() registers the sources of the strand and palette
    // record settings, and schemes() and palettes() use the DMC scheme they look up without a null
    // check.
    CConfiguration::create();
    CSchemeManager::instance();
    schemes();
    palettes();
    records();
    // Images also go in whole, since that target has no leading byte; files over 32768 bytes are
    // left out.
    copyFixtures(QStringLiteral("fuzz_imageload"), QStringLiteral("images"),
        { QStringLiteral("*.jpg"), QStringLiteral("*.bmp"), QStringLiteral("*.png") }, 32768);
    return 0;
}
