/*
 * Draws lines, text and numbers through CPainterDC and checks the pixels and measurements that
 * come out. Most tests fill a blank image, open a QPainter on it, wrap both in the context, select
 * a pen or font and then draw or measure. Where pixels are read back, the painter often lives in
 * an inner scope, so that it has ended before the image is looked at.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <memory>
#include <string>
#include <vector>

#include "PainterDC.h"

namespace {

// The logical 1000 x 1000 plane with y up over a w x h image.
void MapChartPlane(CDC& dc, int w, int h) {
    // Device y comes out as h - y * h / 1000. The negative extent turns y upward, and the origin
    // at h brings logical 0 back to the bottom edge: with h = 480, logical 900 lands on row 480 -
    // 432 = 48.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(w, -h);
    dc.SetViewportOrg(0, h);
}

// A new QImage holds undefined pixels, so it is filled before use. Format_RGB32 keeps a pixel as
// 0xFFRRGGBB, which lets the tests compare stored values with opaque colours.
QImage Blank(int w, int h, QColor fill = Qt::white) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// The bounding box of pixels that are not the background.
QRect Ink(const QImage& image, QColor background) {
    // Starts as a null rectangle, and uniting a null one with a pixel gives that pixel, so an
    // untouched image returns a null box. QRect::right() and bottom() are the last pixels inside.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// As in GDI, a negative height gives the size of the character body rather than of the line cell,
// so -40 makes full-width letters 40 units wide.
CFont MakeFont(int height, const char* face) {
    CFont font;
    font.CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
    return font;
}

TEST(PainterDC, FaceSubstitution) {
    EXPECT_EQ(CPainterDC::SubstituteFace("ＭＳ ゴシック"), "IPAGothic");
    EXPECT_EQ(CPainterDC::SubstituteFace("標準ゴシック"), "IPAPGothic");
    EXPECT_EQ(CPainterDC::SubstituteFace("ＭＳ Ｐゴシック"), "IPAPGothic");
    EXPECT_EQ(CPainterDC::SubstituteFace("DejaVu Sans"), "DejaVu Sans");
    // A COLORREF holds red in its lowest byte and blue in the third, so 0x800000 is a half blue
    // and 0x00FFFF is red plus green.
    EXPECT_EQ(CPainterDC::ToQColor(0x800000), QColor(0, 0, 0x80));
    EXPECT_EQ(CPainterDC::ToQColor(0x00FFFF), QColor(255, 255, 0));
}

TEST(PainterDC, MapsLinesByHandWithYUp) {
    for (const QSize size : {QSize(1000, 1000), QSize(640, 480)}) {
        QImage image = Blank(size.width(), size.height());
        {
            QPainter painter(&image);
            CPainterDC dc(&painter, &image, false);
            MapChartPlane(dc, size.width(), size.height());
            CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
            CPen* old = dc.SelectObject(&pen);
            ASSERT_NE(old, nullptr);  // the device's default pen
            dc.MoveTo(500, 100);
            dc.LineTo(500, 900);
            EXPECT_EQ(dc.SelectObject(old), &pen);
        }
        const QRect ink = Ink(image, Qt::white);
        const int x = size.width() / 2;
        EXPECT_EQ(ink.left(), x) << size.width();
        EXPECT_EQ(ink.width(), 1);
        EXPECT_NEAR(ink.top(), size.height() - 900 * size.height() / 1000, 1);
        EXPECT_NEAR(ink.bottom(), size.height() - 100 * size.height() / 1000, 1);
        EXPECT_EQ(image.pixelColor(x, size.height() / 2), QColor(255, 0, 0));
    }
}

TEST(PainterDC, TextHangsDownFromItsTopLeftInBlackByDefault) {
    QImage image = Blank(1000, 1000);
    CSize extent;
    {
        QPainter painter(&image);
        CPainterDC dc(&painter, &image, false);
        MapChartPlane(dc, 1000, 1000);
        CFont font = MakeFont(-40, "ＭＳ ゴシック");
        dc.SelectObject(&font);
        extent = dc.GetTextExtent("ＸＸ");
        dc.TextOut(300, 600, "ＸＸ");
    }
    const QRect ink = Ink(image, Qt::white);
    // Upright text below and right of device (300, 400), within its cell.
    EXPECT_GE(ink.left(), 300);
    EXPECT_GE(ink.top(), 400);
    EXPECT_LE(ink.right(), 300 + extent.cx);
    EXPECT_LE(ink.bottom(), 400 + extent.cy);
    EXPECT_NEAR(extent.cx, 80, 2);  // two full-width letters of 40
    EXPECT_GE(extent.cy, 40);
    bool black = false;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            black |= image.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(black);
}

TEST(PainterDC, ExtentsAreLogicalWhateverTheDeviceSize) {
    CSize extents[2];
    int k = 0;
    for (const int side : {500, 2000}) {
        QImage image = Blank(side, side);
        QPainter painter(&image);
        CPainterDC dc(&painter, &image, false);
        MapChartPlane(dc, side, side);
        CFont font = MakeFont(-30, "標準ゴシック");
        dc.SelectObject(&font);
        extents[k++] = dc.GetTextExtent("プラニクス測定結果");
    }
    EXPECT_NEAR(extents[0].cx, extents[1].cx, 3);
    EXPECT_NEAR(extents[0].cy, extents[1].cy, 2);
    // Nine full-width characters of 30 units come to about 270; a width left in pixels would be
    // near 540 here.
    EXPECT_NEAR(extents[1].cx, 9 * 30, 40);  // not scaled by the device
}

TEST(PainterDC, OpaqueWhiteBehindTextAndDots) {
    // The black ground makes a white fill visible. No mapping is set, so the coordinates below are
    // plain pixels.
    QImage image = Blank(400, 200, Qt::black);
    {
        QPainter painter(&image);
        CPainterDC dc(&painter, &image, false);
        CFont font = MakeFont(-20, "ＭＳ ゴシック");
        dc.SelectObject(&font);
        dc.SetTextColor(RGB(0, 0, 255));
        dc.TextOut(10, 10, "  ");  // blanks: the cell alone
        CPen dots(PS_DOT, 1, RGB(0, 0, 255));
        dc.SelectObject(&dots);
        dc.MoveTo(10, 100);
        dc.LineTo(300, 100);
    }
    // The two blanks start at (10, 10) in a font 20 high, so (15, 20) lies inside their cell
    // though no glyph has ink there.
    EXPECT_EQ(image.pixelColor(15, 20), QColor(Qt::white));
    int blue = 0, white = 0;
    // Ten pixels at each end are left out. Both colours must turn up often: blue from the dots and
    // white from the gaps, which would stay black if the background were transparent.
    for (int x = 20; x < 290; ++x) {
        const QColor c = image.pixelColor(x, 100);
        blue += c == QColor(0, 0, 255);
        white += c == QColor(Qt::white);
    }
    EXPECT_GT(blue, 50);
    EXPECT_GT(white, 50);
}

TEST(PainterDC, PrintingFlagAndDeviceArea) {
    QImage image = Blank(321, 123);
    QPainter painter(&image);
    CPainterDC dc(&painter, &image, true);
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 321);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 123);
}

TEST(PainterDC, HugeCoordinatesDoNotReachThePainter) {
    QImage image = Blank(200, 200);
    {
        QPainter painter(&image);
        CPainterDC dc(&painter, &image, false);
        MapChartPlane(dc, 200, 200);
        CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
        dc.SelectObject(&pen);
        dc.MoveTo(500, 500);
        dc.LineTo(500, 2000000000);  // far above the plane: clipped, still drawn upward
        // This line is y = -x, which meets the plane only at its lower left corner, so it cannot
        // colour the pixel checked below.
        dc.MoveTo(-2000000000, 2000000000);
        dc.LineTo(2000000000, -2000000000);
    }
    // Column 500 * 200 / 1000 = 100, and row 50 is logical 750, between the start of the first
    // line and the top edge.
    EXPECT_EQ(image.pixelColor(100, 50), QColor(255, 0, 0));
}

TEST(PainterDC, InstalledGothicFaces) {
    const QStringList families = QFontDatabase::families();
    if (!families.contains("IPAGothic") || !families.contains("IPAPGothic"))
        GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
    QImage image = Blank(10, 10);
    QPainter painter(&image);
    CPainterDC dc(&painter, &image, false);
    CFont mono = MakeFont(-20, "ＭＳ ゴシック");
    dc.SelectObject(&mono);
    // Fixed pitch: half-width text measures half of full-width text.
    EXPECT_EQ(2 * dc.GetTextExtent("-12").cx, dc.GetTextExtent("ＸＸＸ").cx);
    EXPECT_EQ(dc.GetTextExtent("      -12").cx, 3 * dc.GetTextExtent("-12").cx);
}

}  // namespace

namespace {

// Axis numbers are measured from cached character advances; they must come
// out as the whole text measured at once.
TEST(PainterDC, AsciiExtentsMatchWholeTextMeasurement) {
    // The x scale is 1.6 and the y scale 1, so a font 20 units high is 20 pixels high, while
    // widths in pixels are divided by 1.6 to give units.
    QImage image = Blank(1600, 1000);
    QPainter painter(&image);
    CPainterDC dc(&painter, &image, false);
    MapChartPlane(dc, 1600, 1000);
    for (const char* face : {"ＭＳ ゴシック", "標準ゴシック"}) {
        CFont font = MakeFont(-20, face);
        dc.SelectObject(&font);
        QFont q(CPainterDC::SubstituteFace(face));
        q.setPixelSize(20);
        // Advances added up character by character cannot include pair kerning, so the reference
        // font must not apply it.
        q.setKerning(false);
        q.setFixedPitch(std::string(face) == "ＭＳ ゴシック");
        const QFontMetricsF fm(q, &image);
        std::vector<std::string> texts = {"PLANIX LV-5 MERIDANE CO.,LTD.", "      -12",
                                          "[ Max ] -0.50"};
        for (int i = 0; i < 3000; i += 7)
            texts.push_back(std::to_string(i));
        for (const std::string& t : texts)
            EXPECT_EQ(dc.GetTextExtent(t).cx,
                      int(std::lround(fm.horizontalAdvance(QString::fromStdString(t)) / 1.6)))
                << face << " " << t;
    }
}

// Numbers are thinned to one per digit and place only on a page written out
// for a renderer of its own, never left out for a cell's ink; the preview
// paints the page itself with antialiased text, whose edges every number left
// out would have darkened.
TEST(PainterDC, DigitsOfOneAdvanceOnlyOnAWrittenPage) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setResolution(1200);
    CFont font = MakeFont(-115, "ＭＳ ゴシック");
    {
        QPainter painter(&pdf);
        CPainterDC dc(&painter, &pdf, true);
        dc.SelectObject(&font);
        EXPECT_TRUE(dc.DigitsOfOneAdvance());
        // Where the renderer puts the ink is not known there.
        CNumberCell cell;
        EXPECT_FALSE(dc.NumberCell(0, 0, 3, cell));
    }
    // The device and the printing flag are the same as above; only the painter's target is now a
    // QPicture, so the answer has to come from what the painter draws on.
    QPicture preview;
    QPainter painter(&preview);
    CPainterDC dc(&painter, &pdf, true);
    dc.SelectObject(&font);
    EXPECT_FALSE(dc.DigitsOfOneAdvance());
}

// What NumberCell tells of a number on an image holds for real numbers of
// every count of digits, at every size of the axis font: nothing set outside
// its columns, the fill opaque (the same over any background) and the same
// rows set by every number, whatever its digits.
TEST(PainterDC, NumberCellsOnAnImageHoldForEveryNumber) {
    constexpr QRgb kGrey = 0xFF808080;
    std::vector<int> numbers;
    // 0 to 199 holds every one- and two-digit number; the growing steps after it (200, 607, 1828,
    // ...) reach seven digits with 4005487.
    for (int i = 0; i < 200; ++i)
        numbers.push_back(i);
    for (int i = 200; i < 10000000; i = i * 3 + 7)
        numbers.push_back(i);
    for (int px = 6; px <= 40; ++px) {
        CFont font = MakeFont(-px, "ＭＳ ゴシック");
        QImage images[2] = {Blank(4 * px + 40, 2 * px + 60), Blank(4 * px + 40, 2 * px + 60)};
        const QRgb backgrounds[2] = {kGrey, 0xFF000000};
        // Declared after the images and before the contexts: destruction runs backwards, so each
        // context goes before its painter and each painter before its image.
        QPainter painters[2];
        std::unique_ptr<CPainterDC> dcs[2];
        for (int k = 0; k < 2; ++k) {
            painters[k].begin(&images[k]);
            dcs[k] = std::make_unique<CPainterDC>(&painters[k], &images[k], false);
            dcs[k]->SetSparing(true);
            dcs[k]->SelectObject(&font);
        }
        std::vector<int> rows;  // those set by the first number drawn
        for (const int i : numbers) {
            const std::string text = std::to_string(i);
            const int x = 20 + i % 3;
            const int y = 30;
            CNumberCell cell;
            for (int k = 0; k < 2; ++k) {
                dcs[k]->GetPainter()->fillRect(images[k].rect(), QColor(backgrounds[k]));
                // NumberCell is given only the count of digits, so what it reports must hold for
                // any digits of that length.
                ASSERT_TRUE(dcs[k]->NumberCell(x, y, int(text.size()), cell))
                    << px << " px, " << text;
                dcs[k]->TextOut(x, y, text);
            }
            ASSERT_EQ(cell.top, y);
            std::vector<int> set;
            for (int r = 0; r < images[0].height(); ++r) {
                const QRgb* line = reinterpret_cast<const QRgb*>(images[0].constScanLine(r));
                bool any = false;
                for (int c = 0; c < images[0].width(); ++c) {
                    if (line[c] == kGrey)
                        continue;
                    any = true;
                    ASSERT_TRUE(c >= cell.left && c < cell.right)
                        << px << " px, " << text << " sets " << c << "," << r;
                }
                if (any)
                    set.push_back(r);
            }
            // The first number of each size sets the reference rows, which the later numbers of
            // one to seven digits must repeat exactly.
            if (rows.empty())
                rows = set;
            ASSERT_EQ(set, rows) << px << " px, " << text;
            // The same drawing over grey and over black must give equal pixels; a half-transparent
            // white would give about 0xC0 over one and 0x80 over the other.
            for (const int r : rows)
                for (int c = int(cell.fillLeft); c < int(cell.fillRight); ++c)
                    ASSERT_EQ(images[0].pixel(c, r), images[1].pixel(c, r))
                        << px << " px, " << text << " at " << c << "," << r;
        }
    }
}

}  // namespace
