/*
 * Runs the benchmark groups named on the command line, or all when none is named, between
 * ImageMagick's set-up and shutdown.
 */
#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "benchmarks.h"
#include "imaging/magicksetup.h"

namespace {

// A function of its own, so that the QApplication is gone before main() shuts ImageMagick down.
int runBenchmarks(int &argc, char *argv[])
{
    QApplication application(argc, argv);
    const std::map<std::string, std::function<void()>> benchmarks = allBenchmarks();

    QStringList wanted = QCoreApplication::arguments().mid(1);
    const bool runAll = wanted.isEmpty();
    bool ok = true;
    for (const auto &[name, run] : benchmarks) {
        // removeAll() also drops repeats: a name given twice runs once, and only unknown names
        // remain.
        if (runAll || wanted.removeAll(QString::fromStdString(name)) > 0)
            run();
    }
    for (const QString &unknown : wanted) {
        std::fprintf(stderr, "unknown benchmark: %s\n", qPrintable(unknown));
        ok = false;
    }
    return ok ? 0 : 2;
}

} // namespace

// ImageMagick runs as the program sets it up.
int main(int argc, char *argv[])
{
    setUpImageMagick(argv[0]);
    const int result = runBenchmarks(argc, argv);
    shutDownImageMagick();
    return result;
}
