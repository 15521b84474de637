// The scheme file reader. A file it reads must come back unchanged through the writer and the
// reader again; a file it refuses must give an error text.

#include "floss/floss.h"
#include "floss/flossscheme.h"
#include "floss/schememanager.h"
#include "fuzzsupport.h"

#include <QBuffer>
#include <QColor>
#include <QStringList>

#include <memory>

namespace {

// Joins the scheme's name and its flosses in list order, so a change of order shows up as a
// difference too. The colour text includes alpha: opaque black gives #ff000000.
QString describe(const CFlossScheme &scheme)
{
    QStringList parts { scheme.name() };
    for (const CFloss *floss : scheme.flosses())
        parts << floss->name() << floss->description() << floss->color().name(QColor::HexArgb);
    return parts.join(QLatin1Char('|'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = FuzzSupport::bytes(data, size);
    // The buffer works on input in place, so input must outlive it. parseScheme gets its buffer
    // unopened, while writeScheme below gets one that is already open.
    QBuffer source(&input);
    QString error;
    std::unique_ptr<CFlossScheme> scheme(CSchemeManager::parseScheme(&source, &error));
    if (!scheme) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    for (const CFloss *floss : scheme->flosses()) {
        FUZZ_CHECK(floss->color().isValid());
        FUZZ_CHECK(floss->color().alpha() == 255);
    }

    QByteArray written;
    QBuffer target(&written);
    target.open(QIODevice::WriteOnly);
    // The scheme's own name is passed on because describe() compares it as well.
    FUZZ_CHECK(CSchemeManager::writeScheme(&target, scheme->name(), *scheme));
    target.close();

    QBuffer back(&written);
    std::unique_ptr<CFlossScheme> reread(CSchemeManager::parseScheme(&back, &error));
    // The input that libFuzzer keeps is not the text that failed here, so the written scheme is
    // printed before the abort.
    if (!reread) {
        std::fprintf(
            stderr, "written scheme does not read back: %s\n%s\n", qPrintable(error), written.constData());
        std::abort();
    }
    FUZZ_CHECK_EQUAL(describe(*reread), describe(*scheme));
    return 0;
}
