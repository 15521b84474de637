// The PCStitch 5 floss palette import, as the files come: little-endian, Qt 3.3 stream format. A
// failed import leaves the palette as it was; an imported palette is written and read back
// unchanged.

#include "fuzzsupport.h"
#include "palettefuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    FuzzSupport::initializePalettes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    QDataStream in(input);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_3_3);

    CFlossPalette palette = FuzzSupport::filledPalette();
    const QString before = FuzzSupport::describe(palette);
    const int dmcCount = CSchemeManager::findScheme(QStringLiteral("DMC"))->count();
    if (!palette.importPCStitch(in)) {
        FUZZ_CHECK_EQUAL(FuzzSupport::describe(palette), before);
        return 0;
    }
    FUZZ_CHECK(palette.schemeName() == QLatin1String("DMC"));
    FUZZ_CHECK(CSchemeManager::findScheme(QStringLiteral("DMC"))->count() == dmcCount);

    const QByteArray written = QByteArray::fromHex(FuzzSupport::describe(palette).toLatin1());
    CFlossPalette reread = FuzzSupport::filledPalette();
    QDataStream back(written);
    FUZZ_CHECK(reread.read(back, 7));
    FUZZ_CHECK_EQUAL(FuzzSupport::describe(reread), FuzzSupport::describe(palette));
    return 0;
}
