/*
 * Checks CQuantizer, which sorts pixels into a tree with up to eight children per node and
 * averages each leaf into one colour table entry. Images go in through ProcessImage, and the
 * results come out through leafCount and buildColorTable, mostly by way of tableOf, so expected
 * tables depend on both averaging and leaf order. Some tests use a subclass that exposes the root,
 * depth and node creation, to inspect the tree or plant nodes by hand. The static indexAt needs no
 * tree and is tested separately, on hand-written bytes and on real QImage buffers.
 */
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QTest>

#include "imaging/quantizer.h"

namespace {

using Pixels = QList<QRgb>;

// One row of non-premultiplied ARGB pixels, so QImage::pixel() returns them as given.
QImage rowImage(const Pixels &pixels)
{
    QImage image(int(pixels.size()), 1, QImage::Format_ARGB32);
    for (int x = 0; x < pixels.size(); ++x)
        image.setPixel(x, 0, pixels.at(x));
    return image;
}

Pixels repeated(QRgb rgb, int count)
{
    // Parentheses select the count-and-value constructor; braces would be taken as a list of two
    // elements.
    return Pixels(count, rgb);
}

// 300 different opaque colours, laid out 20 x 15.
QImage threeHundredColours()
{
    QImage image(20, 15, QImage::Format_RGB32);
    // Red runs through 0 to 255 and then restarts, so green separates the two runs: i = 0 gives
    // (0, 0, 0), while i = 256 gives (0, 128, 0).
    for (int i = 0; i < 300; ++i)
        image.setPixel(i % 20, i / 20, qRgb(i % 256, i / 256 * 128, (i * 7) % 256));
    return image;
}

Pixels tableOf(const CQuantizer &quantizer)
{
    // buildColorTable receives a bare pointer with no length, so the list must already hold one
    // entry per leaf. Reading the entries back with rgba() makes the comparisons cover alpha too:
    // entries must be opaque to match qRgb values.
    QList<QColor> table(int(quantizer.leafCount()));
    quantizer.buildColorTable(table.data());
    Pixels result;
    for (const QColor &colour : table)
        result.append(colour.rgba());
    return result;
}

// Opens the tree to the tests.
class CTreeQuantizer : public CQuantizer
{
public:
    using CQuantizer::colorBits;
    using CQuantizer::CQuantizer;
    using CQuantizer::newNode;
    using CQuantizer::root;
};

} // namespace

// Qt Test runs a slot with the _data suffix first, then calls the slot of the same name once per
// row it added.
class TestQuantizer : public QObject
{
    Q_OBJECT

private slots:
    void colourTable_data();
    void colourTable();
    void imageFormats_data();
    void imageFormats();
    void emptyImage();
    void treeGrowsOverSeveralImages();
    void limitHeld_data();
    void limitHeld();
    void depthClamped_data();
    void depthClamped();
    void childIndexFromTopBits();
    void emptyLeafIsBlack();
    void largeImageSumsDoNotOverflow();

    void indexAt_data();
    void indexAt();
    void indexAtReadsQImageData_data();
    void indexAtReadsQImageData();
};

void TestQuantizer::colourTable_data()
{
    // Values are streamed into a row in column order and must have exactly the column's type,
    // hence 1u for a uint. QFETCH later finds them by column name.
    QTest::addColumn<uint>("maxColors");
    QTest::addColumn<int>("colorBits");
    QTest::addColumn<Pixels>("pixels");
    QTest::addColumn<Pixels>("table");

    const QRgb olive = qRgb(90, 180, 45);
    QTest::newRow("one colour, limit 1, depth 8") << 1u << 8 << repeated(olive, 5) << Pixels { olive };
    QTest::newRow("one colour, limit 256, depth 8") << 256u << 8 << repeated(olive, 5) << Pixels { olive };
    QTest::newRow("one colour, limit 3, depth 1") << 3u << 1 << repeated(olive, 5) << Pixels { olive };

    // Sums 221, 296, 68 over four pixels.
    const Pixels four { qRgb(10, 20, 30), qRgb(11, 21, 31), qRgb(200, 0, 0), qRgb(0, 255, 7) };
    // Divided by four pixels, the sums give 55.25, 74 and 17, and the fraction is dropped. All
    // three depths must agree, because merging adds up sums and counts instead of averaging
    // averages.
    QTest::newRow("limit 1 collapses to the average, depth 8")
        << 1u << 8 << four << Pixels { qRgb(55, 74, 17) };
    QTest::newRow("limit 1 collapses to the average, depth 3")
        << 1u << 3 << four << Pixels { qRgb(55, 74, 17) };
    QTest::newRow("limit 1 collapses to the average, depth 1")
        << 1u << 1 << four << Pixels { qRgb(55, 74, 17) };

    // Three black pixels and one coloured one give 200/4, 100/4 and 50/4, so (50, 25, 12).
    // Averaging the two leaves without their counts would give (100, 50, 25).
    Pixels weighted = repeated(qRgb(0, 0, 0), 3);
    weighted.append(qRgb(200, 100, 50));
    QTest::newRow("merge weights by pixel count") << 1u << 1 << weighted << Pixels { qRgb(50, 25, 12) };

    // Red sets bit 4 of the child index, green bit 2 and blue bit 1. Blue therefore sits in child
    // 1 and comes before red in child 4, although red was added first.
    QTest::newRow("red and blue, depth 1") << 8u << 1 << Pixels { qRgb(255, 0, 0), qRgb(0, 0, 255) }
                                           << Pixels { qRgb(0, 0, 255), qRgb(255, 0, 0) };

    // Depth 2: black and (64, 0, 0) share the level-1 node of child 0, (128, 0, 0) makes a newer one in
    // child 4. The newer one is merged first (no gain), then the older one.
    QTest::newRow("newest node of the deepest level merges first")
        << 2u << 2 << Pixels { qRgb(0, 0, 0), qRgb(64, 0, 0), qRgb(128, 0, 0) }
        << Pixels { qRgb(32, 0, 0), qRgb(128, 0, 0) };

    // The paths from the root, in table order, are 0/0 for black, 0/1 for (0, 0, 64), 0/4 for (64,
    // 0, 0), 7/0 for (128, 128, 128) and 7/7 for white.
    QTest::newRow("table is depth first by child index")
        << 64u << 2
        << Pixels { qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(64, 0, 0), qRgb(128, 128, 128), qRgb(0, 0, 64) }
        << Pixels { qRgb(0, 0, 0), qRgb(0, 0, 64), qRgb(64, 0, 0), qRgb(128, 128, 128), qRgb(255, 255, 255) };

    // Both pixels must land in the same leaf, and the resulting entry is opaque even though
    // neither input pixel was.
    QTest::newRow("alpha takes no part")
        << 4u << 8 << Pixels { qRgba(10, 20, 30, 0), qRgba(10, 20, 30, 128) } << Pixels { qRgb(10, 20, 30) };

    // Both pixels end in a single leaf, and 255/2 is cut to 127.
    QTest::newRow("zero limit works as one")
        << 0u << 8 << Pixels { qRgb(0, 0, 0), qRgb(255, 255, 255) } << Pixels { qRgb(127, 127, 127) };
}

void TestQuantizer::colourTable()
{
    QFETCH(uint, maxColors);
    QFETCH(int, colorBits);
    QFETCH(Pixels, pixels);
    QFETCH(Pixels, table);

    CQuantizer quantizer(maxColors, colorBits);
    QVERIFY(quantizer.ProcessImage(rowImage(pixels)));
    // Comparing the count first reports a wrong number of leaves as such, before the colours are
    // looked at.
    QCOMPARE(quantizer.leafCount(), uint(table.size()));
    QCOMPARE(tableOf(quantizer), table);
}

void TestQuantizer::imageFormats_data()
{
    QTest::addColumn<QImage>("image");

    const QRgb red = qRgb(255, 0, 0);
    const QRgb teal = qRgb(0, 128, 128);

    // Five one-byte pixels are padded to eight bytes per line, so a reader that ignored the
    // padding would misplace the second line, where the red pixel is. In indexed formats, fill and
    // setPixel take table indexes, not colours.
    QImage indexed(5, 2, QImage::Format_Indexed8);
    indexed.setColorTable({ teal, red });
    indexed.fill(0);
    indexed.setPixel(3, 1, 1);
    QTest::newRow("indexed 8 bit") << indexed;

    // Nine pixels need a second byte per line, and the red pixel is the first one in it.
    QImage mono(9, 2, QImage::Format_Mono);
    mono.setColorTable({ teal, red });
    mono.fill(0);
    mono.setPixel(8, 0, 1);
    QTest::newRow("mono") << mono;

    QImage rgb(3, 3, QImage::Format_RGB888);
    rgb.fill(teal);
    rgb.setPixel(1, 1, red);
    QTest::newRow("rgb 888") << rgb;
}

void TestQuantizer::imageFormats()
{
    QFETCH(QImage, image);

    CQuantizer quantizer(16, 8);
    QVERIFY(quantizer.ProcessImage(image));
    // Teal has the top bits of green and blue set, so it is in child 3 and precedes red in child
    // 4.
    QCOMPARE(tableOf(quantizer), (Pixels { qRgb(0, 128, 128), qRgb(255, 0, 0) }));
}

void TestQuantizer::emptyImage()
{
    CQuantizer quantizer(8, 4);
    QVERIFY(quantizer.ProcessImage(QImage()));
    QVERIFY(quantizer.ProcessImage(QImage(0, 5, QImage::Format_RGB32)));
    QCOMPARE(quantizer.leafCount(), 0u);

    // With no leaves, nothing may be written through the pointer, so the colour must keep its
    // value.
    QColor untouched(1, 2, 3);
    quantizer.buildColorTable(&untouched);
    QCOMPARE(untouched, QColor(1, 2, 3));
}

void TestQuantizer::treeGrowsOverSeveralImages()
{
    CQuantizer quantizer(8, 8);
    quantizer.ProcessImage(rowImage({ qRgb(0, 0, 0), qRgb(0, 0, 0) }));
    quantizer.ProcessImage(rowImage({ qRgb(255, 0, 0) }));
    quantizer.ProcessImage(rowImage({ qRgb(0, 0, 0), qRgb(0, 0, 0) }));
    QCOMPARE(tableOf(quantizer), (Pixels { qRgb(0, 0, 0), qRgb(255, 0, 0) }));

    // With limit 1 the leaves are merged while images are still arriving, and later pixels must
    // still count with their proper weight: 255 over four pixels gives 63.
    CQuantizer collapsing(1, 8);
    collapsing.ProcessImage(rowImage({ qRgb(0, 0, 0), qRgb(0, 0, 0) }));
    collapsing.ProcessImage(rowImage({ qRgb(255, 0, 0) }));
    collapsing.ProcessImage(rowImage({ qRgb(0, 0, 0) }));
    QCOMPARE(tableOf(collapsing), Pixels { qRgb(63, 0, 0) });
}

void TestQuantizer::limitHeld_data()
{
    QTest::addColumn<uint>("maxColors");
    QTest::addColumn<int>("colorBits");
    QTest::addColumn<uint>("leavesAtMost");

    QTest::newRow("limit 1") << 1u << 8 << 1u;
    QTest::newRow("limit 2") << 2u << 8 << 2u;
    QTest::newRow("limit 7") << 7u << 8 << 7u;
    QTest::newRow("limit 16") << 16u << 8 << 16u;
    QTest::newRow("limit 256") << 256u << 8 << 256u;
    // Two levels of eight children give at most 8 x 8 = 64 leaves, so the limit of 256 is never
    // reached.
    QTest::newRow("limit 256, depth 2 holds 64 at most") << 256u << 2 << 64u;
    QTest::newRow("limit above the colours keeps them all") << 512u << 8 << 300u;
}

void TestQuantizer::limitHeld()
{
    QFETCH(uint, maxColors);
    QFETCH(int, colorBits);
    QFETCH(uint, leavesAtMost);

    const QImage image = threeHundredColours();
    CQuantizer rowByRow(maxColors, colorBits);
    // The count is checked after every row because the limit must hold between calls, not just at
    // the end.
    for (int y = 0; y < image.height(); ++y) {
        rowByRow.ProcessImage(image.copy(0, y, image.width(), 1));
        QVERIFY2(rowByRow.leafCount() <= leavesAtMost, qPrintable(QString::number(rowByRow.leafCount())));
    }
    // The upper bound alone would also accept an empty tree.
    QVERIFY(rowByRow.leafCount() >= 1);
    if (maxColors > 300)
        QCOMPARE(rowByRow.leafCount(), 300u);

    // The tree is the same whether the pixels come in one image or row by row.
    CQuantizer whole(maxColors, colorBits);
    // Merging depends on pixel order, which is the same in both runs. Equal tables therefore
    // require that the end of an image has no influence on when leaves are merged.
    whole.ProcessImage(image);
    QCOMPARE(tableOf(whole), tableOf(rowByRow));
}

void TestQuantizer::depthClamped_data()
{
    QTest::addColumn<int>("colorBits");
    QTest::addColumn<int>("clamped");

    QTest::newRow("depth 0 works as 1") << 0 << 1;
    QTest::newRow("negative depth works as 1") << -3 << 1;
    QTest::newRow("depth 1") << 1 << 1;
    QTest::newRow("depth 8") << 8 << 8;
    QTest::newRow("depth 9 works as 8") << 9 << 8;
    QTest::newRow("depth 40 works as 8") << 40 << 8;
}

void TestQuantizer::depthClamped()
{
    QFETCH(int, colorBits);
    QFETCH(int, clamped);

    CTreeQuantizer quantizer(256, colorBits);
    QCOMPARE(quantizer.colorBits, clamped);

    // Colours differing only in the lowest bit are told apart at depth 8 alone; the top bit always counts.
    quantizer.ProcessImage(rowImage({ qRgb(0, 0, 0), qRgb(1, 0, 0), qRgb(128, 0, 0) }));
    // At depth 1, red 0 and red 1 share child 0, and their average of 1/2 is cut to 0, so that
    // entry stays black. Red 128 goes to child 4.
    if (clamped == 8)
        QCOMPARE(tableOf(quantizer), (Pixels { qRgb(0, 0, 0), qRgb(1, 0, 0), qRgb(128, 0, 0) }));
    else
        QCOMPARE(tableOf(quantizer), (Pixels { qRgb(0, 0, 0), qRgb(128, 0, 0) }));
}

void TestQuantizer::childIndexFromTopBits()
{
    CTreeQuantizer quantizer(8, 1);
    quantizer.ProcessImage(rowImage({ qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 255) }));

    const CQuantizer::Node *root = quantizer.root;
    QVERIFY(root);
    QVERIFY(!root->isLeaf);
    for (int i = 0; i < 8; ++i) {
        const CQuantizer::Node *child = root->children[i];
        // Pure blue belongs in child 1 and pure red in child 4; the other slots must stay null.
        QCOMPARE(child != nullptr, i == 1 || i == 4);
        if (child)
            QVERIFY(child->isLeaf);
    }
    // The loop has shown that children 1 and 4 exist, since a failed check returns from the test,
    // so they can be dereferenced here. Two blue pixels give a sum of 2 x 255 = 510.
    QCOMPARE(root->children[4]->pixelCount, quint64(1));
    QCOMPARE(root->children[4]->redSum, quint64(255));
    QCOMPARE(root->children[1]->pixelCount, quint64(2));
    QCOMPARE(root->children[1]->blueSum, quint64(510));
}

void TestQuantizer::emptyLeafIsBlack()
{
    CTreeQuantizer quantizer(8, 1);
    // The tree is built by hand before any pixel arrives. At depth 1 a level 1 node is a leaf, and
    // child 2 gets no pixels because the grey one goes to child 7. Its pixel count stays 0, so a
    // plain average would divide by zero; black is expected instead, ahead of the grey entry.
    quantizer.root = quantizer.newNode(0);
    quantizer.root->children[2] = quantizer.newNode(1);
    quantizer.ProcessImage(rowImage({ qRgb(200, 200, 200) }));
    QCOMPARE(quantizer.leafCount(), 2u);

    QCOMPARE(tableOf(quantizer), (Pixels { qRgb(0, 0, 0), qRgb(200, 200, 200) }));
}

void TestQuantizer::largeImageSumsDoNotOverflow()
{
    // 17.2 million white pixels: 255 times that is above 2^32.
    QImage image(4200, 4100, QImage::Format_RGB32);
    image.fill(Qt::white);

    // Depth 1 and limit 1 put all pixels into one leaf, which drives its sums as high as possible.
    CQuantizer quantizer(1, 1);
    quantizer.ProcessImage(image);
    // The sum is 17,220,000 x 255 = 4,391,100,000. Wrapped to 32 bits it would be 96,132,704, and
    // the average would come out as 5 instead of 255.
    QCOMPARE(tableOf(quantizer), Pixels { qRgb(255, 255, 255) });
}

void TestQuantizer::indexAt_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("bytesPerLine");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("index");

    const QByteArray nibbles = QByteArray::fromHex("ab00cd12");
    QTest::newRow("4 bit, even x is the high nibble") << nibbles << 4 << 2 << 0 << 0 << 10;
    QTest::newRow("4 bit, odd x is the low nibble") << nibbles << 4 << 2 << 1 << 0 << 11;
    QTest::newRow("4 bit, second line") << nibbles << 4 << 2 << 0 << 1 << 0xC;
    QTest::newRow("4 bit, second line, x 3") << nibbles << 4 << 2 << 3 << 1 << 2;

    const QByteArray bits = QByteArray::fromHex("8001");
    QTest::newRow("1 bit, x 0 is the highest bit") << bits << 1 << 2 << 0 << 0 << 1;
    for (int x = 1; x < 8; ++x)
        QTest::addRow("1 bit, x %d", x) << bits << 1 << 2 << x << 0 << 0;
    QTest::newRow("1 bit, x 15 is the lowest bit of the second byte") << bits << 1 << 2 << 15 << 0 << 1;

    const QByteArray bytes = QByteArray::fromHex("0102030405060708");
    QTest::newRow("8 bit") << bytes << 8 << 4 << 2 << 0 << 3;
    QTest::newRow("8 bit, second line") << bytes << 8 << 4 << 1 << 1 << 6;
    QTest::newRow("24 bit gives 0") << bytes << 24 << 4 << 0 << 0 << 0;
    QTest::newRow("2 bit gives 0") << bytes << 2 << 4 << 0 << 0 << 0;

    // Pixels outside the data give 0 instead of reading past it.
    QTest::newRow("8 bit, line below the data") << bytes << 8 << 4 << 0 << 2 << 0;
    // Offset 4 lies inside the data but belongs to the next line, so x has to be checked against
    // the line length as well as the offset against the size.
    QTest::newRow("8 bit, x beyond the line") << bytes << 8 << 4 << 4 << 0 << 0;
    // Six bytes leave two on the second line: x 3 needs offset 7 and gives 0, while x 1 needs
    // offset 5, the last byte present.
    QTest::newRow("8 bit, last line cut short") << bytes.left(6) << 8 << 4 << 3 << 1 << 0;
    QTest::newRow("8 bit, last byte of a short last line") << bytes.left(6) << 8 << 4 << 1 << 1 << 6;
    QTest::newRow("4 bit, x beyond the line") << nibbles << 4 << 2 << 4 << 0 << 0;
    QTest::newRow("1 bit, x beyond the line") << bits << 1 << 2 << 16 << 0 << 0;
    QTest::newRow("negative x") << bytes << 8 << 4 << -1 << 1 << 0;
    QTest::newRow("negative y") << bytes << 8 << 4 << 0 << -1 << 0;
    QTest::newRow("no data") << QByteArray() << 8 << 4 << 0 << 0 << 0;
    QTest::newRow("zero bytes per line") << bytes << 8 << 0 << 0 << 0 << 0;
}

void TestQuantizer::indexAt()
{
    QFETCH(QByteArray, data);
    QFETCH(int, bitsPerPixel);
    QFETCH(int, bytesPerLine);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, index);

    // constData() returns a valid pointer even for a null QByteArray, so the null pointer case has
    // to be passed explicitly.
    const uchar *bytes = data.isNull() ? nullptr : reinterpret_cast<const uchar *>(data.constData());
    QCOMPARE(int(CQuantizer::indexAt(x, y, bitsPerPixel, bytesPerLine, bytes, data.size())), index);
}

void TestQuantizer::indexAtReadsQImageData_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("colours");

    QTest::newRow("mono") << int(QImage::Format_Mono) << 1 << 2;
    QTest::newRow("indexed 8 bit") << int(QImage::Format_Indexed8) << 8 << 200;
}

void TestQuantizer::indexAtReadsQImageData()
{
    QFETCH(int, format);
    QFETCH(int, bitsPerPixel);
    QFETCH(int, colours);

    // An odd width leaves padding at the end of every line.
    QImage image(13, 5, QImage::Format(format));
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.append(qRgb(i, i, i));
    // The table must be set before the pixels, because setPixel rejects an index that the colour
    // table does not contain.
    image.setColorTable(table);
    for (int y = 0; y < image.height(); ++y) {
        // The largest value is 12 * 7 + 4 * 3 = 96, below 200, so the 8 bit row uses it unreduced.
        // For mono, modulo 2 leaves a checkerboard, so neighbouring bits differ.
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint((x * 7 + y * 3) % colours));
    }

    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const uchar index = CQuantizer::indexAt(
                x, y, bitsPerPixel, int(image.bytesPerLine()), image.constBits(), image.sizeInBytes());
            // QImage's own pixelIndex serves as the reference for both bit order and line padding.
            QCOMPARE(int(index), image.pixelIndex(x, y));
        }
    }
}

// No application object is created; QImage and QColor work without one. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestQuantizer)
#include "tst_quantizer.moc"
