// The floss palette stream of versions 3 to 7. The first input byte chooses the version and the
// byte order. A failed read leaves the palette as it was; a palette read is written and read back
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
    if (size < 1)
        return 0;
    const int version = 3 + data[0] % 5;
    const QByteArray input = FuzzSupport::bytes(data + 1, size - 1);
    QDataStream in(input);
    in.setByteOrder(data[0] & 0x80 ? QDataStream::LittleEndian : QDataStream::BigEndian);

    CFlossPalette palette = FuzzSupport::filledPalette();
    const QString before = FuzzSupport::describe(palette);
    if (!palette.read(in, version)) {
        FUZZ_CHECK_EQUAL(FuzzSupport::describe(palette), before);
        return 0;
    }

    const QByteArray written = QByteArray::fromHex(FuzzSupport::describe(palette).toLatin1());
    CFlossPalette reread = FuzzSupport::filledPalette();
    QDataStream back(written);
    FUZZ_CHECK(reread.read(back, 7));
    FUZZ_CHECK(back.atEnd());
    FUZZ_CHECK_EQUAL(FuzzSupport::describe(reread), FuzzSupport::describe(palette));
    return 0;
}
