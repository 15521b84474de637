#pragma once

#include <QChar>
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class CFloss;
class QDataStream;

// Flosses of one scheme under small indexes (an index is in the palette when it has a floss), each
// with a chart symbol and strand counts. The flosses belong to their scheme: the palette only
// points to them, so they must outlive it. Copies share nothing but those pointers.
class CFlossPalette
{
public:
    // Asks the user a yes/no question, shown as a box without parent and with an empty title;
    // true for Yes.
    using QuestionHandler = std::function<bool(const QString &text)>;
    // The strand counts a new entry takes, for stitches and for backstitches.
    struct CStrands
    {
        int stitch = 0;
        int backstitch = 0;
    };
    using StrandsSource = std::function<CStrands()>;

    CFlossPalette();
    virtual ~CFlossPalette();
    CFlossPalette(const CFlossPalette &) = default;
    CFlossPalette &operator=(const CFlossPalette &) = default;

    // Index of the entry whose floss has exactly this colour, added from the scheme when needed;
    // -1 when the scheme has no such floss or is not loaded.
    int addColor(const QColor &color);
    // As addColor, with the scheme's nearest floss; -1 when there is none or no scheme.
    int addNearestColor(const QColor &color);
    // Removes every entry whose index is not listed; true when one was removed. A removed current
    // index becomes -1.
    bool retainIndexes(const QList<int> &indexes);
    // Exchanges floss and symbol of the current entry and of index; strands stay with their index.
    // Nothing happens unless both have an entry.
    void swapWithCurrent(int index);
    bool containsFloss(const QString &name) const;
    // Lowest index whose floss colour equals color; -1 when none.
    int indexOf(const QColor &color) const;
    // First printable character, neither space nor punctuation, that no entry uses; null when every
    // character is taken.
    QChar nextFreeSymbol() const;
    int nextFreeIndex() const;

    // Stored unchanged, without checking it against the entries.
    void setCurrent(int index);
    int current() const;
    int count() const;

    // Empties the palette (current index -1) and binds it to the scheme of that title.
    void setSchemeName(const QString &name);
    QString schemeName() const;
    // Moves every entry to the nearest floss of the scheme of that title; symbols and strands stay.
    // False, with nothing changed, when that scheme is not loaded or lacks a nearest floss for one.
    bool changeScheme(const QString &name);
    // Empties the palette (current index -1); the scheme name stays.
    void clear();

    // For an index without entry: null, the null character, 0 and 0. The floss belongs to its scheme.
    CFloss *floss(int index) const;
    QChar symbol(int index) const;
    int stitchStrands(int index) const;
    int backstitchStrands(int index) const;

    // The palette becomes every floss of that scheme, indexes 0, 1, 2 ... in list order. False, with
    // nothing changed, when the scheme is not loaded.
    bool loadScheme(const QString &name);
    // Copies the flosses into the scheme of that title (replacing its flosses, or a new scheme), points
    // the entries to the copies and writes the scheme file. False with nothing changed when the
    // title cannot be a scheme file name; false when the file could not be written, in which case
    // the scheme stands in memory and the palette uses it.
    bool saveAsScheme(const QString &name);

    // The palette stream of versions 6 and 7 (no version number in it). False when the stream
    // failed to take it.
    bool write(QDataStream &stream) const;
    // Reads a palette stream of version 3 to 7. False, with the palette unchanged, for another
    // version, a scheme or floss that is not loaded, or a stream that ends early; the stream is left
    // where reading stopped.
    bool read(QDataStream &stream, int version);
    // Reads a PCStitch 5 floss palette; the stream's byte order and version decide how its integers
    // and colours are read. The palette becomes the file's flosses in the "DMC" scheme; a floss that
    // scheme lacks is offered to the user for adding (through the question handler) and, when
    // declined, its index keeps only its symbol. False, with the palette unchanged, for a stream
    // that is no such palette or ends early, or when no "DMC" scheme is loaded.
    bool importPCStitch(QDataStream &stream);

    // The handler that asks the user; without one every question is answered No. An empty function
    // restores that default.
    static void setQuestionHandler(QuestionHandler handler);
    // Where new entries, and the entries of streams before version 6, take their strand counts
    // from (asked for each entry); without one they take 0 and 0. An empty function restores that
    // default. The program sets the configured counts.
    static void setStrandsSource(StrandsSource source);

private:
    // Appends floss under nextFreeIndex() with the next free symbol and the strands of the source;
    // returns the new index.
    int addEntry(CFloss *floss);

    int m_current;
    QString m_schemeName;
    QMap<int, CFloss *> m_flosses;
    QMap<int, QChar> m_symbols;
    QMap<int, int> m_stitchStrands;
    QMap<int, int> m_backstitchStrands;
};
