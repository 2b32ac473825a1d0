// The chart's picture does not depend on how much work its drawing is spared:
// each case is drawn by the reference path (every primitive, straight onto the
// target) and by the program's own path, on screen at up to four window sizes and on
// paper (PDF rasterised without antialiasing at a fixed resolution), and the
// two must agree pixel for pixel. The references of long measurements take
// minutes to render from a PDF: one of them is checked on paper, through a
// faster PDF renderer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ChartTestData.h"
#include "Lvm5View.h"
#include "PainterDC.h"
#include "Print.h"
#include "TestEnv.h"

namespace {

using lvm5::test::FillMeasurement;
using lvm5::test::TempDir;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Channels between min and max (both reached by Horizontal): a rising ramp,
// a falling one, a zigzag and a slow wave, so that series cross and overlap.
std::function<float(int, int)> Spread(int n, float min, float max) {
    return [=](int i, int c) {
        const float t = n > 1 ? float(i) / float(n - 1) : 0.0f;
        float u = t;
        switch (c) {
            case 1:
                u = 1.0f - t;
                break;
            case 2:
                u = (i % 3) / 2.0f;
                break;
            case 3:
                u = 0.5f + 0.5f * std::sin(float(i) * 0.7f);
                break;
            default:
                break;
        }
        if (c == 0 && i == n - 1)
            return max;
        return min + (max - min) * u;
    };
}

// A noisy profile like a long measurement's.
float Noisy(int i, int c) {
    const unsigned h = unsigned(i) * 2654435761u + unsigned(c) * 40503u;
    const float noise = float((h >> 8) % 1000) / 1000.0f - 0.5f;
    return 5.0f * std::sin(float(i) * 0.0007f * float(c + 1)) + 1.5f * noise + float(c);
}

// Long measurements of several shapes: noise about a slow wave, steps with
// a little noise, a clean sine, and one constant value.
float Steps(int i, int c) {
    const unsigned h = unsigned(i) * 2246822519u + unsigned(c) * 3266489917u;
    return float((i / 25000 + c) % 7) * 2.0f + float((h >> 12) % 100) / 400.0f;
}
float Sine(int i, int c) {
    return 10.0f * std::sin(float(i) * 3.0e-5f + float(c));
}

struct Case {
    const char* name;
    std::function<void(CLvm5Doc&)> fill;
    // The reference's PDF of 100,000 points and more takes minutes to render
    // with poppler (ChartIdentityOnPaper checks one).
    bool paper = true;
    // How many of the window sizes (kSizes) it is checked at: the reference
    // of a million points takes seconds at each.
    std::size_t sizes = 4;
};

// A large and a small window, then the view of the default window and another
// height: the axis font follows the height, and at most heights its digits
// have a fractional advance and ink beyond it.
const QSize kSizes[] = {{1600, 1000}, {643, 419}, {1440, 834}, {1021, 707}};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"eleven", [](CLvm5Doc& d) { FillMeasurement(d, 11, Spread(11, -12.4f, 8.7f)); }},
        {"fifty_one", [](CLvm5Doc& d) { FillMeasurement(d, 51, Spread(51, 0.0f, 123.45f)); }},
        {"four_flat", [](CLvm5Doc& d) { FillMeasurement(d, 4, [](int, int) { return 0.0f; }); }},
        {"twenty_one", [](CLvm5Doc& d) { FillMeasurement(d, 21, Spread(21, -0.35f, 0.42f)); }},
        {"one",
         [](CLvm5Doc& d) { FillMeasurement(d, 1, [](int, int c) { return float(c) - 1.5f; }); }},
        {"two", [](CLvm5Doc& d) { FillMeasurement(d, 2, Spread(2, -3.0f, 4.0f)); }},
        {"five_hundred", [](CLvm5Doc& d) { FillMeasurement(d, 500, Noisy); }},
        {"ten_thousand", [](CLvm5Doc& d) { FillMeasurement(d, 10000, Noisy); }},
        {"negative_span",
         [](CLvm5Doc& d) { FillMeasurement(d, 11, Spread(11, -41.1f, -13.9098f)); }},
        {"huge_inf_nan",
         [](CLvm5Doc& d) {
             FillMeasurement(d, 12, [](int i, int c) {
                 if (i == 3)
                     return c == 0 ? 1e30f : c == 1 ? kInf : c == 2 ? -kInf : kNaN;
                 if (i == 7 && c == 1)
                     return -3e37f;
                 return float((i * (c + 2)) % 9) - 4.0f;
             });
         }},
        {"reversed_x",
         [](CLvm5Doc& d) {
             FillMeasurement(d, 30, Noisy);
             std::swap(d.m_fXStart, d.m_fXEnd);
             d.m_fXStep = -1.0f;
         }},
        {"noise_100k", [](CLvm5Doc& d) { FillMeasurement(d, 100000, Noisy); }, false},
        {"steps_100k", [](CLvm5Doc& d) { FillMeasurement(d, 100000, Steps); }, false},
        {"sine_100k", [](CLvm5Doc& d) { FillMeasurement(d, 100000, Sine); }, false},
        {"constant_100k",
         [](CLvm5Doc& d) { FillMeasurement(d, 100000, [](int, int) { return 2.5f; }); }, false},
        {"noise_1m", [](CLvm5Doc& d) { FillMeasurement(d, 1000000, Noisy); }, false, 3},
        {"steps_1m", [](CLvm5Doc& d) { FillMeasurement(d, 1000000, Steps); }, false, 2},
        {"sine_1m", [](CLvm5Doc& d) { FillMeasurement(d, 1000000, Sine); }, false, 2},
        {"constant_1m",
         [](CLvm5Doc& d) { FillMeasurement(d, 1000000, [](int, int) { return -7.0f; }); }, false,
         2},
    };
    return cases;
}

// The program's screen path: the real widget of the view, resized and painted.
QImage Screen(CLvm5View& view, QSize size) {
    QWidget* w = view.GetWidget();
    w->resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    w->render(&image);
    // A long measurement is drawn off the GUI thread: the picture once there.
    if (view.WaitForChart()) {
        image.fill(Qt::black);
        w->render(&image);
    }
    return image;
}

enum class Renderer { Poppler, MuPdf };

// A one-page PDF as printing makes it, rasterised by poppler (or MuPDF)
// without antialiasing (a non-cosmetic line drawn twice would render darker
// at its edges with it).
QImage Paper(CLvm5View& view, const std::string& pdf, QPageLayout::Orientation orientation,
             Renderer renderer = Renderer::Poppler) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageOrientation(orientation);
    if (!PrintOnPrinter(&view, printer))
        return {};
    const QString png = QString::fromStdString(pdf + ".raster");
    QProcess p;
    if (renderer == Renderer::Poppler)
        p.start("pdftoppm", {"-aa", "no", "-aaVector", "no", "-r", "110", "-png", "-singlefile",
                             QString::fromStdString(pdf), png});
    else
        p.start("mutool", {"draw", "-q", "-A", "0", "-r", "110", "-o", png + ".png",
                           QString::fromStdString(pdf)});
    if (!p.waitForFinished(240000) || p.exitCode() != 0)
        return {};
    return QImage(png + ".png").convertToFormat(QImage::Format_RGB32);
}

std::string Hash(const QImage& image) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                 image.width() * 4));
    return h.result().toHex().left(16).toStdString();
}

// Pixels that differ, and where the first is.
std::string Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ";
    int n = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (!n)
                    first = {x, y};
                ++n;
            }
    return std::to_string(n) + " pixels differ, first at " + std::to_string(first.x()) + "," +
           std::to_string(first.y());
}

struct EveryPrimitive {
    explicit EveryPrimitive(bool on) : previous(CPainterDC::DrawEveryPrimitive()) {
        CPainterDC::SetDrawEveryPrimitive(on);
    }
    ~EveryPrimitive() { CPainterDC::SetDrawEveryPrimitive(previous); }
    bool previous;
};

// LVM5_IDENTITY_HASHES=1 prints each reference picture's hash, to compare the
// reference path with pictures the drawing code made earlier.
bool PrintHashes() {
    return getenv("LVM5_IDENTITY_HASHES") != nullptr;
}

class ChartIdentityOf : public testing::TestWithParam<std::size_t> {};

TEST_P(ChartIdentityOf, ScreenPixelForPixel) {
    const Case& c = Cases()[GetParam()];
    CLvm5Doc doc;
    c.fill(doc);
    CLvm5View view;
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create(nullptr));
    for (std::size_t k = 0; k < c.sizes; ++k) {
        const QSize size = kSizes[k];
        QImage reference;
        {
            EveryPrimitive every(true);
            reference = Screen(view, size);
        }
        const QImage spared = Screen(view, size);
        if (PrintHashes())
            std::printf("screen %s %dx%d %s\n", c.name, size.width(), size.height(),
                        Hash(reference).c_str());
        EXPECT_TRUE(spared == reference) << c.name << " " << size.width() << "x" << size.height()
                                         << ": " << Difference(spared, reference);
    }
    view.SetDocument(nullptr);
}

TEST_P(ChartIdentityOf, PaperPixelForPixel) {
    const Case& c = Cases()[GetParam()];
    if (!c.paper)
        GTEST_SKIP() << "on screen only";
    ASSERT_EQ(access("/usr/bin/pdftoppm", X_OK), 0) << "poppler-utils is needed";
    TempDir dir;
    CLvm5Doc doc;
    c.fill(doc);
    CLvm5View view;
    view.SetDocument(&doc);
    for (const auto orientation : {QPageLayout::Landscape, QPageLayout::Portrait}) {
        const std::string base =
            dir.File(std::string(c.name) + (orientation == QPageLayout::Landscape ? "_l" : "_p"));
        QImage reference;
        {
            EveryPrimitive every(true);
            reference = Paper(view, base + "_ref.pdf", orientation);
        }
        const QImage spared = Paper(view, base + ".pdf", orientation);
        ASSERT_FALSE(reference.isNull()) << c.name;
        ASSERT_FALSE(spared.isNull()) << c.name;
        if (PrintHashes())
            std::printf("paper %s %s %s\n", c.name,
                        orientation == QPageLayout::Landscape ? "landscape" : "portrait",
                        Hash(reference).c_str());
        EXPECT_TRUE(spared == reference) << c.name << ": " << Difference(spared, reference);
        if (getenv("LVM5_DUMP") && spared != reference) {
            spared.save(QString::fromStdString(std::string("/tmp/spared_") + c.name + ".png"));
            reference.save(
                QString::fromStdString(std::string("/tmp/reference_") + c.name + ".png"));
        }
    }
    view.SetDocument(nullptr);
}

// A long measurement on paper: the PDF of 100,000 points through MuPDF,
// which renders the reference's page in seconds where poppler takes a minute.
TEST(ChartIdentityOnPaper, LongMeasurementPixelForPixel) {
    ASSERT_EQ(access("/usr/bin/mutool", X_OK), 0) << "mupdf-tools is needed";
    const auto noise = std::find_if(Cases().begin(), Cases().end(), [](const Case& c) {
        return std::string(c.name) == "noise_100k";
    });
    ASSERT_NE(noise, Cases().end());
    TempDir dir;
    CLvm5Doc doc;
    noise->fill(doc);
    CLvm5View view;
    view.SetDocument(&doc);
    QImage reference;
    {
        EveryPrimitive every(true);
        reference = Paper(view, dir.File("ref.pdf"), QPageLayout::Landscape, Renderer::MuPdf);
    }
    const QImage spared =
        Paper(view, dir.File("spared.pdf"), QPageLayout::Landscape, Renderer::MuPdf);
    ASSERT_FALSE(reference.isNull());
    EXPECT_TRUE(spared == reference) << Difference(spared, reference);
    view.SetDocument(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartIdentityOf, testing::Range<std::size_t>(0, Cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(Cases()[info.param].name);
                         });

// The saving is real: the grid line drawn for every point and the x numbers
// drawn over each other come down to what can show, so a recording of the
// spared drawing is a fraction of one that draws everything.
TEST(ChartIdentity, SparedDrawingLeavesOutTheCoveredWork) {
    CLvm5Doc doc;
    FillMeasurement(doc, 10000, Noisy);
    CLvm5View view;
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create(nullptr));
    view.GetWidget()->resize(1600, 1000);
    auto record = [&](bool every) {
        EveryPrimitive flag(every);
        QPicture picture;
        QPainter painter(&picture);
        PaintSparing(&painter, view.GetWidget(), false, [&](CDC* dc) { view.OnDraw(dc); });
        painter.end();
        return picture.size();
    };
    const auto all = record(true);
    const auto spared = record(false);
    EXPECT_LT(spared, all * 2 / 3) << spared << " of " << all << " bytes";
    view.SetDocument(nullptr);
}

// Passes everything to the painter surface and counts the numbers drawn.
class CountingDC : public CDC {
  public:
    explicit CountingDC(CPainterDC& dc) : m_dc(dc) {}
    int texts = 0;
    bool IsPrinting() const override { return m_dc.IsPrinting(); }
    int GetDeviceCaps(int index) const override { return m_dc.GetDeviceCaps(index); }
    int SetMapMode(int mode) override { return m_dc.SetMapMode(mode); }
    CSize SetWindowExt(int cx, int cy) override { return m_dc.SetWindowExt(cx, cy); }
    CSize SetViewportExt(int cx, int cy) override { return m_dc.SetViewportExt(cx, cy); }
    CPoint SetViewportOrg(int x, int y) override { return m_dc.SetViewportOrg(x, y); }
    CPen* SelectObject(CPen* pen) override { return m_dc.SelectObject(pen); }
    CFont* SelectObject(CFont* font) override { return m_dc.SelectObject(font); }
    CPoint MoveTo(int x, int y) override { return m_dc.MoveTo(x, y); }
    bool LineTo(int x, int y) override { return m_dc.LineTo(x, y); }
    bool TextOut(int x, int y, const std::string& text) override {
        texts += !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        return m_dc.TextOut(x, y, text);
    }
    CSize GetTextExtent(const std::string& text) const override { return m_dc.GetTextExtent(text); }
    COLORREF SetTextColor(COLORREF color) override { return m_dc.SetTextColor(color); }
    bool SparesCovered() const override { return m_dc.SparesCovered(); }
    bool LineEndX(int x, int& device) const override { return m_dc.LineEndX(x, device); }
    bool LineEndY(int y, int& device) const override { return m_dc.LineEndY(y, device); }
    bool NumberCell(int x, int y, int digits, CNumberCell& cell) const override {
        return m_dc.NumberCell(x, y, digits, cell);
    }
    bool PixelGrid(int& width, int& height) const override { return m_dc.PixelGrid(width, height); }
    const std::vector<CPoint>* LinePixels(const CPen& pen, int dx, int dy) const override {
        return m_dc.LinePixels(pen, dx, dy);
    }
    bool Abandoned() const override { return m_dc.Abandoned(); }

  private:
    CPainterDC& m_dc;
};

// The axis font follows the window's height, and at most heights its digits
// have a fractional advance and ink beyond it: the numbers later ones cover
// are still left out there, on the picture the screen shows.
TEST(ChartIdentity, CoveredNumbersAreLeftOutAtEveryHeight) {
    constexpr int kPoints = 5000;
    CLvm5Doc doc;
    FillMeasurement(doc, kPoints, Noisy);
    CLvm5View view;
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create(nullptr));
    for (int height = 240; height <= 1240; height += 25) {
        const QSize size(height * 3 / 2, height);
        view.GetWidget()->resize(size);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        CPainterDC dc(&painter, &image, false);
        dc.SetSparing(true);
        CountingDC counting(dc);
        view.OnDraw(&counting);
        EXPECT_LT(counting.texts, kPoints / 5) << size.width() << "x" << size.height();
    }
    view.SetDocument(nullptr);
}

}  // namespace
