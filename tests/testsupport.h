#pragma once

#include <QImage>
#include <QString>

// Shared helpers of the test programs.
namespace TestSupport {

// Path of a file below tests/data.
QString dataPath(const QString &name);

// Compares two images pixel by pixel. Returns an empty string when they are equal, else a
// description of the first difference (size, or the first differing pixel and both values).
QString compareImages(const QImage &actual, const QImage &expected);

} // namespace TestSupport

// Fails the test with the first differing pixel.
#define PELMARO_COMPARE_IMAGES(actual, expected)                                                              \
    do {                                                                                                         \
        const QString pelmaroDiff = TestSupport::compareImages((actual), (expected));                            \
        QVERIFY2(pelmaroDiff.isEmpty(), qPrintable(pelmaroDiff));                                                \
    } while (false)
