#pragma once

// Helpers of the tests that drive the pattern library: the wizard's photo and pattern image, the
// scheme manager's messages and ImageMagick's limits. Header only: the test links pelmaro_pattern.

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <Magick++.h>

#include <functional>
#include <mutex>

#include <csignal>

#include <pthread.h>
#include <sys/resource.h>

#include "configuration.h"
#include "floss/schememanager.h"
#include "imaging/imageconversion.h"
#include "imaging/magicklimits.h"
#include "imaging/magicksetup.h"
#include "imaging/quantizeahead.h"
#include "stitches/stitchlayers.h"

// ImageMagick set up as the program sets it up, for as long as the test object lives. Make it the
// test class's first member: it is shut down after the others, and with it the configuration.
class CImageMagickSession final
{
public:
    CImageMagickSession() { setUpImageMagick(nullptr); }
    ~CImageMagickSession() { shutDownImageMagick(); }
    Q_DISABLE_COPY_MOVE(CImageMagickSession)
};

// Looks at the jobs of a colour reduction ahead (a friend of CQuantizeAhead and CConfiguration).
class CQuantizeAheadProbe
{
public:
    // Whether a job runs or waits to start.
    static bool busy(const CQuantizeAhead &ahead)
    {
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        return ahead.pending || ahead.runningKey;
    }
    static bool running(const CQuantizeAhead &ahead)
    {
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        return ahead.runningKey.has_value();
    }
    // Whether a finished reduction is kept for a take.
    static bool holdsResult(const CQuantizeAhead &ahead)
    {
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        return ahead.done.has_value();
    }
    // Whether the configuration's reduction ahead waits, runs or is done for its current sample
    // and colour limit.
    static bool reducingAhead()
    {
        const CConfiguration *c = CConfiguration::instance;
        if (!c || !c->ahead)
            return false;
        const CQuantizeAhead &ahead = *c->ahead;
        const CQuantizeAhead::Key key { c->sampledKey, c->maxColors };
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        return (ahead.pending && ahead.pending->key == key) || (ahead.runningKey && *ahead.runningKey == key)
            || (ahead.done && ahead.done->key == key);
    }
};

namespace TestSupport {

// A picture whose red runs along its width and green down its height, with a blue of x + y: many
// colours, none of them alike in neighbouring rows.
inline QImage gradient(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256));
    }
    return image;
}

// Makes the image the wizard's photo and the pipeline's source, as the Image page's Next does.
inline void useAsPhoto(const QImage &image)
{
    CConfiguration::set(CFG_IMAGE, QPixmap::fromImage(image));
    CConfiguration::setSourceImage(toImage(image, RowProgress()));
}

// Runs the image through the pipeline of a fresh configuration at 100 % onto the scheme, with at
// most colors colours (0: no colour limit), so that it becomes the pattern image; returns it.
inline QImage freshPattern(const QImage &image, const QString &scheme, int colors)
{
    CConfiguration::reset();
    useAsPhoto(image);
    CConfiguration::set(CFG_PATTERN_SCALE, 100);
    CConfiguration::set(CFG_USE_MAX_COLORS, colors > 0);
    if (colors > 0)
        CConfiguration::set(CFG_MAX_COLORS, colors);
    CConfiguration::set(CFG_FLOSS_SCHEME, scheme);
    CConfiguration::convertToPatternColors();
    return toQImage(CConfiguration::patternImage(), RowProgress());
}

// freshPattern onto DMC without a colour limit.
inline void setPatternImage(const QImage &image)
{
    freshPattern(image, QStringLiteral("DMC"), 0);
}

// One message of the scheme manager.
struct SchemeReport
{
    CSchemeManager::MessageKind kind;
    QString title;
    QString text;
};

// Makes the scheme manager append its messages to *reports instead of showing them. The list must
// outlive the reporter: remove it with CSchemeManager::setMessageReporter({}).
inline void recordSchemeReports(QList<SchemeReport> *reports)
{
    CSchemeManager::setMessageReporter(
        [reports](CSchemeManager::MessageKind kind, const QString &title, const QString &text) {
            reports->append({ kind, title, text });
        });
}

// Lowers ImageMagick's image width limit (pixels) while it lives, so that wider images fail for
// real; the limit before comes back on destruction.
class CMagickWidthLimit
{
public:
    explicit CMagickWidthLimit(MagickCore::MagickSizeType width)
        : previous(Magick::ResourceLimits::width())
    {
        Magick::ResourceLimits::width(width);
    }
    ~CMagickWidthLimit() { Magick::ResourceLimits::width(previous); }
    CMagickWidthLimit(const CMagickWidthLimit &) = delete;
    CMagickWidthLimit &operator=(const CMagickWidthLimit &) = delete;

private:
    const MagickCore::MagickSizeType previous;
};

// Sets ImageMagick's resource limits (each a type and a value) while it lives; the limits before
// come back on destruction.
class CMagickLimits
{
public:
    using Limit = std::pair<MagickCore::ResourceType, MagickCore::MagickSizeType>;

    explicit CMagickLimits(const QList<Limit> &limits)
    {
        for (const Limit &limit : limits) {
            previous.prepend({ limit.first, MagickCore::GetMagickResourceLimit(limit.first) });
            MagickCore::SetMagickResourceLimit(limit.first, limit.second);
        }
    }
    ~CMagickLimits()
    {
        for (const Limit &limit : previous)
            MagickCore::SetMagickResourceLimit(limit.first, limit.second);
    }
    CMagickLimits(const CMagickLimits &) = delete;
    CMagickLimits &operator=(const CMagickLimits &) = delete;

private:
    QList<Limit> previous;
};

// ImageMagick's limits with every new pixel cache on disk (a memory limit of 1 byte) and that
// much disk.
inline QList<CMagickLimits::Limit> onDisk(MagickCore::MagickSizeType disk)
{
    return { { MagickCore::MemoryResource, 1 }, { MagickCore::DiskResource, disk } };
}

// The least disk, in steps of 64 KB from 1 MB (10^6 bytes), in which a render of a pattern of size
// from picture fits with the colour limit when every cache is on disk and nothing else is held.
inline MagickCore::MagickSizeType leastDiskFor(const QSize &size, const QSize &picture)
{
    for (MagickCore::MagickSizeType disk = 1000 * 1000;; disk += 64 * 1024) {
        const CMagickLimits limits(onDisk(disk));
        if (patternSizeLimit(size, true, picture) == CPatternLimit::None)
            return disk;
    }
}

// While it lives, no file of this process may grow beyond bytes (RLIMIT_FSIZE, its signal
// ignored): an ImageMagick pixel cache on disk larger than that fails as on a full disk. For a
// child process: the limit is the process's.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(MagickCore::MagickSizeType bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous); }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

private:
    rlimit previous {};
};

// The layer model as text: its size, then one line per slot ("layer column,row: cell", the cell as
// describeCell gives it, "null" for an empty slot), sorted, since the order of the model's hashes
// depends on how they grew. Backstitches and knots are left out.
inline QString describeLayers(
    const CStitchLayers &layers, const std::function<QString(const CStitchCell &)> &describeCell)
{
    QStringList lines;
    const CStitchLayers::CellHash &cells = layers.cells();
    for (auto layer = cells.cbegin(); layer != cells.cend(); ++layer) {
        for (auto column = layer->cbegin(); column != layer->cend(); ++column) {
            for (auto row = column->cbegin(); row != column->cend(); ++row) {
                lines << QStringLiteral("%1 %2,%3: %4")
                             .arg(layer.key())
                             .arg(column.key())
                             .arg(row.key())
                             .arg(row.value() ? describeCell(*row.value()) : QStringLiteral("null"));
            }
        }
    }
    lines.sort();
    lines.prepend(QStringLiteral("%1x%2").arg(layers.width()).arg(layers.height()));
    return lines.join(QLatin1Char(';'));
}

// While it lives, no new thread can be started in the process: the default stack size of new
// threads is more than the address space holds.
class CNoNewThreads
{
public:
    CNoNewThreads()
    {
        pthread_getattr_default_np(&previous);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, size_t(1) << 60);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~CNoNewThreads()
    {
        pthread_setattr_default_np(&previous);
        pthread_attr_destroy(&previous);
    }
    CNoNewThreads(const CNoNewThreads &) = delete;
    CNoNewThreads &operator=(const CNoNewThreads &) = delete;

private:
    pthread_attr_t previous;
};

} // namespace TestSupport
