/*
 * Keeps a chart's thread colours as four maps tied together by a shared index. The floss map alone
 * decides which indexes are entries; the symbol and strand maps are looked up beside it and fall
 * back to defaults. Adding a colour or loading a scheme gets floss pointers from the scheme
 * manager and ends in addEntry, which gives out index, symbol and strands. Stream readers and
 * scheme changes build their result aside and assign it last, so a failure leaves the palette as
 * it was. The question handler and the strands source are shared by all palettes of the process.
 */
#include "flosspalette.h"

#include "floss.h"
#include "flossscheme.h"
#include "schememanager.h"

#include <QByteArray>
#include <QDataStream>
#include <QSet>
#include <QtDebug>

#include <memory>
#include <utility>
#include <vector>

namespace {

CFlossPalette::QuestionHandler &questionHandler()
{
    // Local to the function, so it is constructed on first use whatever the start-up order. The
    // reference handed out lets setQuestionHandler assign to it.
    static CFlossPalette::QuestionHandler handler;
    return handler;
}

bool askUser(const QString &text)
{
    // Calling an empty std::function throws, so it is tested first; without a handler the question
    // goes to the log and counts as No.
    if (questionHandler())
        return questionHandler()(text);
    qWarning().noquote() << text << "- declined, nobody to ask";
    return false;
}

// The scheme writer's rule for titles: a plain file name in the schemes folder.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

CFlossPalette::StrandsSource &strandsSource()
{
    static CFlossPalette::StrandsSource source;
    return source;
}

CFlossPalette::CStrands newEntryStrands()
{
    return strandsSource() ? strandsSource()() : CFlossPalette::CStrands();
}

const char PCSTITCH_MAGIC[] = "PCStitch 5 Floss Palette!";
const int PCSTITCH_MAGIC_SIZE = 25;
const int PCSTITCH_NAME_FIELD = 30;
const int PCSTITCH_NAME_USED = 10;
const int PCSTITCH_DESCRIPTION_FIELD = 50;

// One floss record of a PCStitch palette, as read.
struct PCStitchRecord
{
    QColor color;
    QString name;
    QString description;
    QChar symbol;
};

// Reads exactly size bytes; false when the stream ends before.
bool readField(QDataStream &stream, QByteArray *field, int size)
{
    field->resize(size);
    // A stream that ends early shows up as fewer bytes returned than asked for, which is why the
    // count is compared.
    return stream.readRawData(field->data(), size) == size;
}

bool skip(QDataStream &stream, int size)
{
    return stream.skipRawData(size) == size;
}

// Latin-1 text up to the first zero byte, white space simplified.
QString fieldText(const QByteArray &field)
{
    // A field without a zero byte is used whole. Otherwise the rest is padding: the bytes of
    // "310", a zero and anything behind it give "310".
    const int end = int(field.indexOf('\0'));
    return QString::fromLatin1(end < 0 ? field : field.left(end)).simplified();
}

// PCStitch writes DMC's white as "White"; schemes name it "Blanc" or "White".
CFloss *findDmcFloss(CFlossScheme *dmc, const QString &name)
{
    CFloss *floss = dmc->findFloss(name);
    // importPCStitch has already turned "White" into "Blanc", so one retry under the other
    // spelling covers both kinds of scheme.
    if (!floss && name == QLatin1String("Blanc"))
        floss = dmc->findFloss(QStringLiteral("White"));
    return floss;
}

} // namespace

CFlossPalette::CFlossPalette()
    : m_current(-1)
{ }

CFlossPalette::~CFlossPalette() = default;

int CFlossPalette::addColor(const QColor &color)
{
    // The palette is searched before the scheme, so a colour already present returns its old index
    // and gets no second entry.
    const int existing = indexOf(color);
    if (existing != -1)
        return existing;

    CFlossScheme *scheme = CSchemeManager::findScheme(m_schemeName);
    if (!scheme)
        return -1;
    // When two flosses share a colour, the first in list order is taken. QColor's equality also
    // compares alpha and colour model, so a half-transparent red does not match an opaque one.
    for (CFloss *floss : scheme->flosses()) {
        if (floss->color() == color)
            return addEntry(floss);
    }
    return -1;
}

int CFlossPalette::addNearestColor(const QColor &color)
{
    const int existing = indexOf(color);
    if (existing != -1)
        return existing;

    CFlossScheme *scheme = CSchemeManager::findScheme(m_schemeName);
    if (!scheme)
        return -1;
    const CFloss *nearest = scheme->nearestFloss(color);
    if (!nearest)
        return -1;
    // Going through addColor repeats the palette search with the floss's own colour: if the
    // nearest floss already sits at index 3, the result is 3 and nothing is added.
    return addColor(nearest->color());
}

bool CFlossPalette::retainIndexes(const QList<int> &indexes)
{
    // A separate list of the keys, so that removing entries inside the loop does not disturb the
    // iteration.
    const QList<int> present = m_flosses.keys();
    bool removed = false;
    for (const int index : present) {
        if (indexes.contains(index))
            continue;
        // nextFreeIndex hands out freed numbers again, so a current index left standing could
        // later select an unrelated floss.
        if (index == m_current)
            m_current = -1;
        m_flosses.remove(index);
        m_symbols.remove(index);
        m_stitchStrands.remove(index);
        m_backstitchStrands.remove(index);
        removed = true;
    }
    return removed;
}

void CFlossPalette::swapWithCurrent(int index)
{
    // The operator[] below would insert a null floss for a missing index, and loops such as the
    // one in indexOf dereference each floss without a test.
    if (!m_flosses.contains(m_current) || !m_flosses.contains(index))
        return;
    std::swap(m_flosses[m_current], m_flosses[index]);
    const QChar currentSymbol = m_symbols.value(m_current);
    m_symbols.insert(m_current, m_symbols.value(index));
    m_symbols.insert(index, currentSymbol);
}

bool CFlossPalette::containsFloss(const QString &name) const
{
    for (const CFloss *floss : m_flosses) {
        if (floss->name() == name)
            return true;
    }
    return false;
}

int CFlossPalette::indexOf(const QColor &color) const
{
    for (auto it = m_flosses.cbegin(); it != m_flosses.cend(); ++it) {
        if (it.value()->color() == color)
            return it.key();
    }
    return -1;
}

QChar CFlossPalette::nextFreeSymbol() const
{
    QSet<QChar> used;
    for (auto it = m_flosses.cbegin(); it != m_flosses.cend(); ++it)
        used.insert(m_symbols.value(it.key()));

    // Codes are tried upwards from 0, so an empty palette starts with "$", the first that is
    // neither control character, space nor punctuation; the next ones are "+" and then "0".
    for (int code = 0; code <= 0xFFFF; ++code) {
        const QChar c(static_cast<char16_t>(code));
        if (!c.isPrint() || c.isSpace() || c.isPunct() || used.contains(c))
            continue;
        return c;
    }
    return QChar();
}

int CFlossPalette::nextFreeIndex() const
{
    // Gaps are filled before the range grows: with indexes 0, 1 and 3 in use the result is 2, and
    // after that 4.
    int index = 0;
    while (m_flosses.contains(index))
        ++index;
    return index;
}

void CFlossPalette::setCurrent(int index)
{
    m_current = index;
}

int CFlossPalette::current() const
{
    return m_current;
}

int CFlossPalette::count() const
{
    return int(m_flosses.size());
}

void CFlossPalette::setSchemeName(const QString &name)
{
    m_schemeName = name;
    // The entries point to flosses of the former scheme, so they cannot stay under the new name.
    clear();
}

QString CFlossPalette::schemeName() const
{
    return m_schemeName;
}

bool CFlossPalette::changeScheme(const QString &name)
{
    CFlossScheme *scheme = CSchemeManager::findScheme(name);
    if (!scheme)
        return false;

    // Moved on a copy, so that a floss without match leaves every entry as it was.
    QMap<int, CFloss *> moved = m_flosses;
    // Entries are matched by colour alone and keep their index, so two of them may end on the same
    // floss; indexOf then reports the lower index.
    for (auto it = moved.begin(); it != moved.end(); ++it) {
        CFloss *nearest = scheme->nearestFloss(it.value()->color());
        if (!nearest)
            return false;
        it.value() = nearest;
    }
    m_flosses = moved;
    m_schemeName = name;
    return true;
}

void CFlossPalette::clear()
{
    m_flosses.clear();
    m_symbols.clear();
    m_stitchStrands.clear();
    m_backstitchStrands.clear();
    m_current = -1;
}

CFloss *CFlossPalette::floss(int index) const
{
    return m_flosses.value(index, nullptr);
}

QChar CFlossPalette::symbol(int index) const
{
    return m_symbols.value(index);
}

int CFlossPalette::stitchStrands(int index) const
{
    return m_stitchStrands.value(index, 0);
}

int CFlossPalette::backstitchStrands(int index) const
{
    return m_backstitchStrands.value(index, 0);
}

bool CFlossPalette::loadScheme(const QString &name)
{
    CFlossScheme *scheme = CSchemeManager::findScheme(name);
    if (!scheme)
        return false;
    // This also empties the palette, which is why addEntry below numbers from 0 and hands out
    // symbols from the start.
    setSchemeName(name);
    for (CFloss *floss : scheme->flosses())
        addEntry(floss);
    return true;
}

bool CFlossPalette::saveAsScheme(const QString &name)
{
    // Refused before anything is touched, because the flosses of an existing scheme are cleared
    // further down.
    if (!isPlainFileName(name))
        return false;

    // Copied before the scheme is cleared: the palette may point into it.
    std::vector<std::pair<int, std::unique_ptr<CFloss>>> copies;
    for (auto it = m_flosses.cbegin(); it != m_flosses.cend(); ++it) {
        const CFloss *floss = it.value();
        // Held by unique_ptr, so the copies are freed when no scheme can be created and the method
        // returns early.
        copies.emplace_back(
            it.key(), std::make_unique<CFloss>(floss->name(), floss->description(), floss->color()));
    }

    CFlossScheme *scheme = CSchemeManager::findScheme(name);
    if (scheme)
        scheme->clear();
    else
        scheme = CSchemeManager::createScheme(name);
    if (!scheme)
        return false;

    for (auto &copy : copies) {
        // Ownership passes to the scheme here. Inserting under an existing key only replaces the
        // pointer, so index, symbol and strands of the entry stay.
        CFloss *floss = copy.second.release();
        scheme->addFloss(floss);
        m_flosses.insert(copy.first, floss);
    }
    m_schemeName = name;
    return CSchemeManager::writeScheme(name);
}

bool CFlossPalette::write(QDataStream &stream) const
{
    // Flosses are written by name, without their colours, so reading the palette back needs the
    // same scheme loaded. The count covers the floss map, and the loop below writes exactly that
    // many entries.
    stream << m_schemeName << qint32(m_current) << qint32(m_flosses.size());
    for (auto it = m_flosses.cbegin(); it != m_flosses.cend(); ++it) {
        const int index = it.key();
        stream << qint32(index) << it.value()->name() << quint16(symbol(index).unicode())
               << qint8(stitchStrands(index)) << qint8(backstitchStrands(index));
    }
    return stream.status() == QDataStream::Ok;
}

bool CFlossPalette::read(QDataStream &stream, int version)
{
    if (version < 3 || version > 7)
        return false;

    QString name;
    stream >> name;
    CFlossScheme *scheme = CSchemeManager::findScheme(name);
    if (stream.status() != QDataStream::Ok || !scheme)
        return false;

    // Read into a new palette that replaces this one only when the whole stream was good.
    CFlossPalette result;
    result.m_schemeName = name;
    qint32 current = -1;
    qint32 entries = 0;
    stream >> current >> entries;
    // A negative count is refused here. One larger than the data is caught in the loop, at the
    // first entry the stream cannot supply.
    if (stream.status() != QDataStream::Ok || entries < 0)
        return false;
    result.m_current = current;

    for (qint32 i = 0; i < entries; ++i) {
        qint32 index = 0;
        QString flossName;
        quint16 symbol = 0;
        stream >> index >> flossName >> symbol;
        int stitchStrands = 0;
        int backstitchStrands = 0;
        // The two strand bytes follow the symbol directly. Reading them for an older version, or
        // leaving them out for a newer one, would shift every field after them.
        if (version >= 6) {
            qint8 stitch = 0;
            qint8 backstitch = 0;
            stream >> stitch >> backstitch;
            stitchStrands = stitch;
            backstitchStrands = backstitch;
        } else {
            const CStrands strands = newEntryStrands();
            stitchStrands = strands.stitch;
            backstitchStrands = strands.backstitch;
        }
        if (stream.status() != QDataStream::Ok)
            return false;

        CFloss *floss = scheme->findFloss(flossName);
        if (!floss)
            return false;
        // If an index occurs twice in the stream, the later entry replaces the earlier one in all
        // four maps.
        result.m_flosses.insert(index, floss);
        result.m_symbols.insert(index, QChar(static_cast<char16_t>(symbol)));
        result.m_stitchStrands.insert(index, stitchStrands);
        result.m_backstitchStrands.insert(index, backstitchStrands);
    }

    *this = result;
    return true;
}

bool CFlossPalette::importPCStitch(QDataStream &stream)
{
    QByteArray magic;
    if (!readField(stream, &magic, PCSTITCH_MAGIC_SIZE) || magic != QByteArray(PCSTITCH_MAGIC))
        return false;

    qint16 flossCount = 0;
    // Not tested at once: QDataStream keeps its error status, so the single check after
    // blockLength covers both numbers.
    stream >> flossCount;
    qint16 blockLength = 0;
    if (!skip(stream, 30))
        return false;
    stream >> blockLength;
    if (stream.status() != QDataStream::Ok || flossCount < 0 || blockLength < 0)
        return false;
    // The first skip has the length the file states, the second is fixed. With a block length of
    // 10 the records begin at byte 25 + 2 + 30 + 2 + 10 + 4 = 73.
    if (!skip(stream, blockLength) || !skip(stream, 4))
        return false;

    CFlossScheme *dmc = CSchemeManager::findScheme(QStringLiteral("DMC"));
    if (!dmc)
        return false;

    // Every record is read before the user is asked anything, so a broken file changes nothing.
    QList<PCStitchRecord> records;
    for (int i = 0; i < flossCount; ++i) {
        PCStitchRecord record;
        // The fields must be read in file order: the colour in QDataStream's own form, then 30 +
        // 50 + 1 + 4 = 85 bytes for name, description, symbol and a skipped rest.
        stream >> record.color;
        QByteArray name;
        QByteArray description;
        if (!readField(stream, &name, PCSTITCH_NAME_FIELD)
            || !readField(stream, &description, PCSTITCH_DESCRIPTION_FIELD))
            return false;
        quint8 symbol = 0;
        stream >> symbol;
        if (!skip(stream, 4) || stream.status() != QDataStream::Ok)
            return false;

        // Only the first 10 of the 30 name bytes count, but the whole field has to be read to keep
        // the stream in step.
        record.name = fieldText(name.left(PCSTITCH_NAME_USED));
        if (record.name == QLatin1String("White"))
            record.name = QStringLiteral("Blanc");
        record.description = fieldText(description);
        // The symbol byte is a Latin-1 character, like the texts.
        record.symbol = QChar(static_cast<char16_t>(symbol));
        records.append(record);
    }

    CFlossPalette result;
    result.m_schemeName = QStringLiteral("DMC");
    // The index is the record's position in the file, also when a floss is declined: of three
    // records with the second declined, 0 and 2 become entries, and 1 is the next free index.
    for (int i = 0; i < records.size(); ++i) {
        const PCStitchRecord &record = records.at(i);
        CFloss *floss = findDmcFloss(dmc, record.name);
        if (!floss) {
            const QString question = QStringLiteral("Adding new floss (%1:%2:RGB(%3,%4,%5))")
                                         .arg(record.name, record.description)
                                         .arg(record.color.red())
                                         .arg(record.color.green())
                                         .arg(record.color.blue());
            if (askUser(question)) {
                // The scheme owns the new floss from here on. A later record of the same name
                // finds it, so the user is not asked again.
                dmc->addFloss(new CFloss(record.name, record.description, record.color));
                floss = findDmcFloss(dmc, record.name);
                if (!floss)
                    return false;
                CSchemeManager::writeScheme(QStringLiteral("DMC"));
            }
        }
        if (floss)
            result.m_flosses.insert(i, floss);
        result.m_symbols.insert(i, record.symbol);
    }

    *this = result;
    return true;
}

void CFlossPalette::setQuestionHandler(QuestionHandler handler)
{
    questionHandler() = std::move(handler);
}

void CFlossPalette::setStrandsSource(StrandsSource source)
{
    strandsSource() = std::move(source);
}

// Does not check whether floss is already present; the callers see to that, the colour methods by
// searching first and loadScheme by starting from an empty palette.
int CFlossPalette::addEntry(CFloss *floss)
{
    const int index = nextFreeIndex();
    const QChar symbol = nextFreeSymbol();
    m_flosses.insert(index, floss);
    m_symbols.insert(index, symbol);
    // Asked anew for each addition, so a changed setting affects only entries added afterwards.
    const CStrands strands = newEntryStrands();
    m_stitchStrands.insert(index, strands.stitch);
    m_backstitchStrands.insert(index, strands.backstitch);
    return index;
}
