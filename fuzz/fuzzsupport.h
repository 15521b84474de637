#pragma once

// Shared by the libFuzzer targets: a check that stops the run with a message (libFuzzer then keeps
// the input as a crash), and the set-up every target needs once.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "imaging/magicksetup.h"

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Two texts that must be equal; both are printed when they are not.
#define FUZZ_CHECK_EQUAL(actual, expected)                                                                   \
    do {                                                                                                     \
        const QString fuzzActual = (actual);                                                                 \
        const QString fuzzExpected = (expected);                                                             \
        if (fuzzActual != fuzzExpected) {                                                                    \
            std::fprintf(stderr, "%s:%d: %s\n  is:        %s\n  should be: %s\n", __FILE__, __LINE__,        \
                #actual, qPrintable(fuzzActual), qPrintable(fuzzExpected));                                  \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace FuzzSupport {

// ImageMagick as the program sets it up, shut down when the run ends (libFuzzer ends it through
// exit()), and an application object for the whole run (resources, image plug-ins; a
// QGuiApplication on the offscreen platform where pixmaps are needed); messages of Qt's readers
// are silenced so that the fuzzer's own output stays readable.
template<typename Application = QCoreApplication> void initialize(int *argc, char ***argv)
{
    setUpImageMagick((*argv)[0]);
    std::atexit(shutDownImageMagick);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static Application application(*argc, *argv);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzSupport
