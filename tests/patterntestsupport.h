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

#include "configuration.h"
#include "imageconversion.h"
#include "schememanager.h"
#include "stitchlayers.h"

namespace TestSupport {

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

} // namespace TestSupport
