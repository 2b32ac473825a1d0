/*
 * Drives the chart view through its drawing, printing, PDF and CSV commands and checks what comes
 * out: pixels of rendered images, pages and titles of PDF files, and the requests that reached the
 * dialogs. FillMeasurement puts a synthetic measurement into a document, a CLvm5View attached to
 * it draws it, and scripted dialogs and prompts answer in the user's place and record what they
 * were asked. Printing goes through the one printer AfxGetPrinter returns, so its settings outlast
 * a test. The last tests cover long measurements, whose picture is drawn off the GUI thread and
 * must be waited for before it is compared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "AfxRes.h"
#include "ChartTestData.h"
#include "DocFile.h"
#include "ExportPdf.h"
#include "GuiPrompts.h"
#include "Lvm5View.h"
#include "PainterDC.h"
#include "Print.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "WaitCursor.h"
#include "WinApp.h"

namespace {

using lvm5::test::FillMeasurement;
using lvm5::test::TempDir;

// The multipliers 3 to 6 share no factor with 17, so 17 consecutive points take a channel through
// all the values from -8 to 8, shifted by half a unit per channel. The channels therefore cross,
// and the data is the same on every run.
float Wave(int i, int c) {
    return float((i * (c + 3)) % 17) - 8.0f + float(c) * 0.5f;
}

// Bytes are read unchanged. A file that cannot be opened gives an empty string, so the comparisons
// with expected contents fail rather than the read.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pages of a PDF: poppler's pdfinfo when installed, else the page objects.
int PdfPages(const std::string& path) {
    if (access("/usr/bin/pdfinfo", X_OK) == 0) {
        const std::string command = "/usr/bin/pdfinfo '" + path + "' 2>/dev/null";
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[512];
            // Stays -1 when pdfinfo prints no page count, for instance for a file that does not
            // exist, so an expected count of 1 is not met by accident.
            int pages = -1;
            while (std::fgets(line, sizeof line, p))
                std::sscanf(line, "Pages: %d", &pages);
            pclose(p);
            return pages;
        }
    }
    // The page tree's "/Type /Pages" also begins with the text searched for. Comparing one
    // character more leaves it out: a tree node and one page object count as 1.
    const std::string pdf = Slurp(path);
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

// The PDF's document Title: a literal string, UTF-16 with its byte-order mark
// or plain bytes, as the PDF writer escapes it.
std::string PdfTitle(const std::string& path) {
    const std::string pdf = Slurp(path);
    std::size_t at = pdf.find("/Title");
    if (at == std::string::npos)
        return "<none>";
    at = pdf.find('(', at);
    if (at == std::string::npos)
        return "<not a literal>";
    std::string raw;
    for (++at; at < pdf.size() && pdf[at] != ')'; ++at) {
        char c = pdf[at];
        // The character after a backslash is taken here, so an escaped parenthesis becomes part of
        // the title and does not end the loop.
        if (c == '\\' && at + 1 < pdf.size()) {
            c = pdf[++at];
            if (c >= '0' && c <= '7') {
                int value = 0;
                // Up to three octal digits make one byte: \376 is 3 * 64 + 7 * 8 + 6 = 254, the
                // first byte of the UTF-16 mark.
                for (int i = 0; i < 3 && pdf[at] >= '0' && pdf[at] <= '7'; ++i, ++at)
                    value = value * 8 + (pdf[at] - '0');
                // The digit loop stops one past the last digit, and the outer loop advances again;
                // without the step back the next character would be lost.
                --at;
                c = static_cast<char>(value);
            } else if (c == 'n') {
                c = '\n';
            } else if (c == 'r') {
                c = '\r';
            }
        }
        raw += c;
    }
    // After the mark each pair of bytes is one code unit, high byte first. The casts matter where
    // char is signed: in 5B 9A the low byte would extend its sign and turn U+5B9A into U+FF9A.
    if (raw.size() >= 2 && raw[0] == '\xFE' && raw[1] == '\xFF') {
        QString text;
        for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
            text += QChar(static_cast<char16_t>((static_cast<unsigned char>(raw[i]) << 8) |
                                                static_cast<unsigned char>(raw[i + 1])));
        return text.toStdString();
    }
    return raw;
}

// Calls OnDraw directly on an image, past the widget's own painting and its kept picture, so the
// result is complete on return, however long the measurement. Only a screen drawing resizes the
// widget to the image. The background is white, so what stays white was not drawn on.
QImage Render(CLvm5View& view, QSize size, bool printing = false) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPainterDC dc(&painter, &image, printing);
    if (!printing)
        view.GetWidget()->resize(size);
    view.OnDraw(&dc);
    return image;
}

// Pixels of the colour, in the whole image or within area.
int Count(const QImage& image, QColor colour, QRect area = {}) {
    // A null rectangle, the default, means the whole image. Any other is clipped to it, so that no
    // pixel outside is asked for; right() and bottom() of a QRect are still inside it, hence the
    // <= in the loops.
    area = area.isNull() ? image.rect() : area & image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Dark grey or black: antialiased black text.
int CountGrey(const QImage& image, QRect area = {}) {
    area = area.isNull() ? image.rect() : area & image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Equal channels rule out the coloured lines and navy text, also where antialiasing
            // mixes them with white; the limit of 96 rules out the white ground and the pale rims
            // of black glyphs.
            n += c.red() == c.green() && c.green() == c.blue() && c.red() < 96;
        }
    return n;
}

// The device rectangle of a logical one (x0..x1, y0 above y1; y up).
QRect Band(QSize size, int x0, int x1, int yTop, int yBottom) {
    // Logical coordinates run 0 to 1000 either way with y upward, so y is flipped. At 640 x 480
    // the band 90..660, 148 down to 112 becomes x 57..422 and y 409..427.
    const int w = size.width(), h = size.height();
    return QRect(QPoint(x0 * w / 1000, h - yTop * h / 1000),
                 QPoint(x1 * w / 1000, h - yBottom * h / 1000));
}

// The document is declared before the view and so is destroyed after it. TearDown detaches the
// view while both still exist. A failed ASSERT in SetUp keeps the test body from running.
struct ViewFixture : ::testing::Test {
    CLvm5Doc doc;
    CLvm5View view;
    void SetUp() override {
        view.SetDocument(&doc);
        ASSERT_TRUE(view.Create(nullptr));
    }
    void TearDown() override { view.SetDocument(nullptr); }
};

using ChartView = ViewFixture;

TEST_F(ChartView, PensWindowStyleAndCommands) {
    const struct {
        const CPen& pen;
        int style;
        // Red is the low byte: 0xFF0000 is blue, 0x00FFFF yellow and 0x0000FF red, the colours the
        // raster test below looks for.
        COLORREF color;
    } pens[] = {
        {view.m_penFrame, PS_SOLID, 0xFF0000}, {view.m_penGrid, PS_DOT, 0xFF0000},
        {view.m_penHorz, PS_SOLID, 0xFF0000},  {view.m_penVert, PS_SOLID, 0x00FF00},
        {view.m_penYaw, PS_SOLID, 0x00FFFF},   {view.m_penPitch, PS_SOLID, 0x0000FF},
    };
    for (const auto& p : pens) {
        EXPECT_TRUE(p.pen.IsCreated());
        EXPECT_EQ(p.pen.m_nStyle, p.style);
        EXPECT_EQ(p.pen.m_nWidth, 1);
        EXPECT_EQ(p.pen.m_color, p.color);
    }
    CREATESTRUCT cs;
    EXPECT_TRUE(view.PreCreateWindow(cs));
    EXPECT_NE(cs.style & 0x01000000u, 0u);
    for (unsigned id : {32773u, 57607u, 57608u, 57609u})
        EXPECT_TRUE(view.HasHandler(id)) << id;
    // The start of a measurement is the run's, routed by the frame.
    for (unsigned id : {32772u, unsigned{ID_FILE_PRINT_SETUP}})
        EXPECT_FALSE(view.HasHandler(id)) << id;
}

// Without points not even the frame is drawn: all 60000 pixels keep the white that Render filled
// in.
TEST_F(ChartView, BlankWhileEmpty) {
    const QImage image = Render(view, {300, 200});
    EXPECT_EQ(Count(image, Qt::white), 300 * 200);
}

TEST_F(ChartView, FrameSeriesAndTextOnARaster) {
    FillMeasurement(doc, 11, Wave);
    const QColor blue(0, 0, 255);
    // At 1000 x 1000 a logical unit is a pixel; at 640 x 480 the positions are scaled differently
    // in x and y and cut to whole pixels.
    for (const QSize size : {QSize(1000, 1000), QSize(640, 480)}) {
        const QImage image = Render(view, size);
        if (getenv("LVM5_DUMP"))
            image.save(QString("/tmp/chart_%1.png").arg(size.width()));
        const int w = size.width(), h = size.height();
        // Left and right edges of the frame, x 100 and 650, y 150..900 (y up).
        const int left = 100 * w / 1000, right = 650 * w / 1000;
        for (int y : {300, 500, 700}) {
            const int dy = h - y * h / 1000;
            EXPECT_EQ(image.pixelColor(left, dy), blue) << w << " y " << y;
            EXPECT_EQ(image.pixelColor(right, dy), blue) << w << " y " << y;
            // Three pixels outside the edge the blue has ended, so what was found is a line and
            // not a filled area.
            EXPECT_NE(image.pixelColor(left - 3, dy), blue);
        }
        // Bottom edge at y 150 and top edge at y 900.
        EXPECT_EQ(image.pixelColor(400 * w / 1000, h - 150 * h / 1000), blue) << w;
        EXPECT_EQ(image.pixelColor(400 * w / 1000, h - 900 * h / 1000), blue) << w;
        // The blue series is not counted, as the frame has the same colour. The limits are low on
        // purpose: they ask whether a series was drawn at all, not how.
        EXPECT_GT(Count(image, QColor(0, 255, 0)), 20) << w;
        EXPECT_GT(Count(image, QColor(255, 255, 0)), 20) << w;
        EXPECT_GT(Count(image, QColor(255, 0, 0)), 20) << w;
        // The x numbers below the frame are black; the legend right of the
        // plot is navy.
        const QColor navy(0, 0, 0x80);
        const QRect xNumbers = Band(size, 90, 660, 148, 112);
        const QRect legend = Band(size, 670, 1000, 900, 300);
        EXPECT_GT(CountGrey(image, xNumbers), 20) << w << " black axis numbers";
        EXPECT_EQ(Count(image, navy, xNumbers), 0) << w;
        EXPECT_GT(Count(image, navy, legend), 50) << w << " navy text on screen";
        EXPECT_EQ(CountGrey(image, legend), 0) << w;
    }
    // On paper the legend changes from navy to black, so the two counts swap: no navy anywhere,
    // and dark grey where the screen had none.
    const QImage printed = Render(view, {1000, 1000}, true);
    EXPECT_EQ(Count(printed, QColor(0, 0, 0x80)), 0) << "all text black on paper";
    EXPECT_GT(CountGrey(printed, Band({1000, 1000}, 90, 660, 148, 130)), 20);
    EXPECT_GT(CountGrey(printed, Band({1000, 1000}, 670, 1000, 900, 300)), 100);
    // The drawing leaves its scale in the view: 550 units over the 10 intervals of eleven points.
    EXPECT_FLOAT_EQ(view.m_fXScale, 55.0f);
    EXPECT_FLOAT_EQ(view.m_fYMin, doc.m_fAllMin);
}

// Paints through the widget itself, onto black. The frame's right edge must be found at the new
// size's position, and less than a quarter of the image may stay black, which shows that the
// background was filled to the new bounds.
TEST_F(ChartView, ResizedWidgetRepaintsTheWholeChart) {
    FillMeasurement(doc, 5, Wave);
    QWidget* w = view.GetWidget();
    for (const QSize size : {QSize(400, 300), QSize(900, 350)}) {
        w->resize(size);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        w->render(&image);
        EXPECT_EQ(image.pixelColor(650 * size.width() / 1000, size.height() / 2),
                  QColor(0, 0, 255));
        EXPECT_EQ(Count(image, Qt::black) < size.width() * size.height() / 4, true);
    }
}

// The view with its chart drawings counted: on paper through OnDraw, on
// screen into the kept picture.
struct CountingView : CLvm5View {
    int printed = 0;
    void OnDraw(CDC* pDC) override {
        ++printed;
        CLvm5View::OnDraw(pDC);
    }
    // Counts drawings made, not paints: a paint that copies the kept picture adds nothing. The
    // test works with the difference between two readings.
    int Passes() const { return printed + ScreenDrawings(); }
};

TEST(ChartKeptImage, ExposureCopiesAndChangesDrawAgain) {
    CLvm5Doc doc;
    FillMeasurement(doc, 500, Wave);
    CountingView view;
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create(nullptr));
    QWidget* w = view.GetWidget();
    w->resize(600, 400);
    w->show();
    // The first show and its paint are finished before the starting count is taken, so they are
    // not charged to the first change measured below.
    QCoreApplication::processEvents();
    w->repaint();
    const int first = view.Passes();
    ASSERT_GT(first, 0);
    // The pending events are delivered first, so that resizing, palette and font changes have
    // reached the widget; repaint() then paints at once, and the difference is what this one
    // change cost.
    auto drawsAfter = [&](const std::function<void()>& change) {
        const int before = view.Passes();
        change();
        QCoreApplication::processEvents();
        w->repaint();
        return view.Passes() - before;
    };

    // Exposures: a repaint, a part of the window, the window hidden and shown.
    EXPECT_EQ(drawsAfter([] {}), 0);
    EXPECT_EQ(drawsAfter([&] { w->repaint(QRect(10, 10, 50, 50)); }), 0);
    EXPECT_EQ(drawsAfter([&] {
                  w->hide();
                  w->show();
              }),
              0);

    // What the picture depends on.
    EXPECT_GT(drawsAfter([&] { w->resize(640, 420); }), 0) << "resize";
    EXPECT_GT(drawsAfter([&] { doc.UpdateAllViews(nullptr); }), 0) << "document update";
    // Nothing tells the view of this or of the next two changes. The repaint alone must notice
    // that the kept picture no longer matches the document.
    EXPECT_GT(drawsAfter([&] { doc.m_strSampleName = "B-7"; }), 0) << "a changed sample name";
    EXPECT_GT(drawsAfter([&] { doc.m_fHorzMax += 1.0f; }), 0) << "changed statistics";
    EXPECT_GT(drawsAfter([&] { doc.m_nDataCount = 400; }), 0) << "fewer points";
    EXPECT_GT(drawsAfter([&] {
                  QPalette p = w->palette();
                  p.setColor(QPalette::Window, Qt::darkGray);
                  w->setPalette(p);
              }),
              0)
        << "palette";
    EXPECT_GT(drawsAfter([&] {
                  QFont f = w->font();
                  f.setPointSize(f.pointSize() + 3);
                  w->setFont(f);
              }),
              0)
        << "font";
    // The drawing made for the last change is kept in turn; a further repaint finds it current.
    EXPECT_EQ(drawsAfter([] {}), 0);

    // Printing draws the chart itself, whatever the screen keeps.
    TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("p.pdf")));
    EXPECT_GT(drawsAfter([&] { EXPECT_TRUE(PrintOnPrinter(&view, printer)); }), 0);
    EXPECT_EQ(drawsAfter([] {}), 0) << "printing leaves the kept picture alone";

    view.SetDocument(nullptr);
}

// Stands in for the print dialogs while it exists: it registers itself on construction and takes
// itself out again on destruction, so no pointer to it stays behind. The fields before the call
// say what the user does, the others record what the program asked.
struct ScriptedPrintDialogs : IPrintDialogs {
    ScriptedPrintDialogs() { SetPrintDialogs(this); }
    ~ScriptedPrintDialogs() override { SetPrintDialogs(nullptr); }
    bool RunPrintDialog(QPrinter& printer, QWidget*, bool setup) override {
        (setup ? setups : prints) += 1;
        // The name is read before choose can alter the printer, so it is the one the dialog was
        // opened with. A refused dialog leaves the printer as it was, since choose runs only when
        // accept is set.
        dialogJobName = printer.docName().toStdString();
        if (accept && choose)
            choose(printer);
        return accept;
    }
    void RunPreview(QPrintPreviewDialog& dialog) override {
        previewPrinter = dialog.printer();
        auto* widget = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(widget, nullptr);
        // Has the pages painted although the dialog is never shown; the page count is read after
        // that. The first view mode is read before switchTo replaces it.
        widget->updatePreview();
        previewPages = widget->pageCount();
        initialMode = widget->viewMode();
        if (switchTo)
            widget->setViewMode(*switchTo);
        if (inPreview)
            inPreview(*widget);
    }
    bool accept = true;
    // What the user picks in the dialog.
    std::function<void(QPrinter&)> choose;
    QPrinter* previewPrinter = nullptr;
    std::string dialogJobName = "<no dialog>";
    int prints = 0;
    int setups = 0;
    int previewPages = -1;
    // No test expects this mode, just as none expects -1 pages or the placeholder job name, so a
    // preview that never ran cannot pass for one that did.
    QPrintPreviewWidget::ViewMode initialMode = QPrintPreviewWidget::AllPagesView;
    // Empty leaves the mode the program opened the preview with.
    std::optional<QPrintPreviewWidget::ViewMode> switchTo;
    // What the user does in the preview (its print button ends in print()).
    std::function<void(QPrintPreviewWidget&)> inPreview;
};

struct ChartPrint : ViewFixture {
    TempDir dir;
    ScriptedPrintDialogs dialogs;
    CScriptedPrompts prompts;
    // Points the shared printer at a PDF in the test's own folder and sends the command as a menu
    // would. The path is returned whether or not a file was written; the caller checks that.
    // Format and file name stay set on the printer afterwards.
    std::string PrintTo(const std::string& name, unsigned command) {
        const std::string path = dir.File(name);
        QPrinter& printer = AfxGetPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        EXPECT_TRUE(view.OnCmdMsg(command, nullptr));
        return path;
    }
};

TEST_F(ChartPrint, OnePageForAnyLength) {
    struct Case {
        const char* name;
        int points;
    };
    for (const Case c :
         {Case{"empty", 0}, Case{"one", 1}, Case{"eleven", 11}, Case{"ten_thousand", 10000}}) {
        // The empty case has to come first: it is skipped here and relies on the document being
        // untouched so far. It still prints one page.
        if (c.points)
            FillMeasurement(doc, c.points, Wave);
        const std::string pdf = PrintTo(std::string(c.name) + ".pdf", ID_FILE_PRINT_DIRECT);
        EXPECT_EQ(PdfPages(pdf), 1) << c.name;
    }
    EXPECT_EQ(dialogs.prints, 0) << "direct printing asks nothing";
    EXPECT_TRUE(prompts.m_boxes.empty());
}

TEST_F(ChartPrint, PrintCommandAsksFirst) {
    FillMeasurement(doc, 11, Wave);
    dialogs.accept = false;
    // The dialog is counted although it was refused, and no file may appear at the path the
    // printer was already given.
    const std::string cancelled = PrintTo("cancelled.pdf", ID_FILE_PRINT);
    EXPECT_EQ(dialogs.prints, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(cancelled)));
    dialogs.accept = true;
    const std::string printed = PrintTo("printed.pdf", ID_FILE_PRINT);
    EXPECT_EQ(dialogs.prints, 2);
    EXPECT_EQ(PdfPages(printed), 1);
}

TEST_F(ChartPrint, JobsAreNamedAfterTheDocumentsTitle) {
    FillMeasurement(doc, 11, Wave);
    // A name outside Latin-1 makes the title take the UTF-16 branch of PdfTitle, and the
    // parentheses test its handling of escapes.
    doc.SetPathName(dir.File("測定 (A).lv5"));
    const std::string title = "測定 (A).lv5";
    EXPECT_EQ(PdfTitle(PrintTo("direct.pdf", ID_FILE_PRINT_DIRECT)), title);
    const std::string asked = PrintTo("asked.pdf", ID_FILE_PRINT);
    EXPECT_EQ(dialogs.dialogJobName, title) << "the print dialog shows the job's name";
    EXPECT_EQ(PdfTitle(asked), title);
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
    ASSERT_NE(dialogs.previewPrinter, nullptr);
    EXPECT_EQ(dialogs.previewPrinter->docName().toStdString(), title);
    // Another document, another name: nothing of the last job stays.
    doc.SetTitle("ﾌﾟﾗﾆｸｽ測定");
    EXPECT_EQ(PdfTitle(PrintTo("untitled.pdf", ID_FILE_PRINT_DIRECT)), "ﾌﾟﾗﾆｸｽ測定");
}

TEST_F(ChartPrint, PdfFileThatCannotBeWrittenIsReportedWithItsCause) {
    FillMeasurement(doc, 3, Wave);
    // One answer for the one message box expected.
    prompts.m_answers = {IDOK};
    const std::string path = PrintTo("missing/folder/x.pdf", ID_FILE_PRINT_DIRECT);
    ASSERT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_EQ(prompts.m_boxes[0].text,
              FileErrorText(CFileException::fileNotFound, ENOENT, path, true));
}

TEST_F(ChartPrint, PdfFileChosenInTheDialogIsWrittenCheckedByTheProgram) {
    FillMeasurement(doc, 11, Wave);
    const std::string path = dir.File("chosen.pdf");
    std::ofstream(path) << "previous";
    // The operator picks a PDF file that cannot take the bytes: reported, and
    // what was there stays.
    dialogs.choose = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // On Linux this device can be opened but refuses every write with ENOSPC, so the failure
        // comes while the bytes are written and not at opening.
        printer.setOutputFileName("/dev/full");
    };
    prompts.m_answers = {IDOK};
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, nullptr));
    ASSERT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_EQ(prompts.m_boxes[0].text,
              FileErrorText(CFileException::diskFull, ENOSPC, "/dev/full", true));
    // A good choice writes the whole PDF in place of the previous file.
    dialogs.choose = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
    };
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, nullptr));
    // The boxes add up over the test: still one means the second print reported nothing.
    EXPECT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_EQ(PdfPages(path), 1);
    // rfind from position 0 tests whether the file begins with the mark, so the previous text was
    // replaced and not appended to.
    EXPECT_EQ(Slurp(path).rfind("%PDF-", 0), 0u);
    // The function refers to a local of this test, while dialogs lives until the fixture is
    // destroyed.
    dialogs.choose = nullptr;
}

TEST_F(ChartPrint, PdfFilePrintedFromThePreviewIsWrittenCheckedByTheProgram) {
    FillMeasurement(doc, 11, Wave);
    const std::string path = dir.File("previewed.pdf");
    std::ofstream(path) << "previous";
    QPrinter& printer = AfxGetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Prints as the preview's own print button does, from the preview widget and not through
    // another command of the view.
    dialogs.inPreview = [](QPrintPreviewWidget& widget) { widget.print(); };
    prompts.m_answers = {IDOK};
    printer.setOutputFileName("/dev/full");
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
    ASSERT_EQ(prompts.m_boxes.size(), 1u) << "a PDF that could not be written said nothing";
    EXPECT_EQ(prompts.m_boxes[0].text,
              FileErrorText(CFileException::diskFull, ENOSPC, "/dev/full", true));
    printer.setOutputFileName(QString::fromStdString(path));
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
    EXPECT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_EQ(PdfPages(path), 1);
    EXPECT_EQ(Slurp(path).rfind("%PDF-", 0), 0u);
    // The folder is new for this test, so a single entry means that no helper file was left next
    // to the finished PDF.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing beside the PDF";
    dialogs.inPreview = nullptr;
    // The printer outlives the test, and its file name would otherwise still point into this
    // test's folder.
    printer.setOutputFileName(QString());
}

TEST_F(ChartPrint, PreviewShowsOnePageAndKeepsThePagesChoice) {
    CWinApp app;
    FillMeasurement(doc, 11, Wave);
    // The stored number decides how the preview opens: 2 gives facing pages, while 1 and 0 give a
    // single page. The mode the user leaves it in is stored back, so switching to a single page
    // turns 2 into 1.
    app.m_nNumPreviewPages = 2;
    dialogs.switchTo = QPrintPreviewWidget::SinglePageView;
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
    EXPECT_EQ(dialogs.previewPages, 1);
    EXPECT_EQ(dialogs.initialMode, QPrintPreviewWidget::FacingPagesView);
    EXPECT_EQ(app.m_nNumPreviewPages, 1);
    dialogs.switchTo.reset();
    // Zero points empty the document again; the preview still has a page, and the stored choice of
    // 1 must survive.
    FillMeasurement(doc, 0, Wave);
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
    EXPECT_EQ(dialogs.previewPages, 1) << "an empty document previews one blank page";
    EXPECT_EQ(app.m_nNumPreviewPages, 1);
    EXPECT_EQ(dialogs.prints, 0);

    // First run (nothing stored): one page; choosing two side by side keeps 2.
    app.m_nNumPreviewPages = 0;
    dialogs.switchTo = QPrintPreviewWidget::FacingPagesView;
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
    EXPECT_EQ(dialogs.initialMode, QPrintPreviewWidget::SinglePageView);
    EXPECT_EQ(app.m_nNumPreviewPages, 2);
}

TEST_F(ChartPrint, SetUpChoiceServesLaterPrintingAndPreview) {
    FillMeasurement(doc, 11, Wave);
    const std::string chosen = dir.File("chosen.pdf");
    // Everything is chosen in the set-up dialog. The later direct print gets no dialog and the
    // preview is given no choice, so both can have the file and the orientation only from the
    // shared printer.
    dialogs.choose = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(chosen));
        printer.setPageOrientation(QPageLayout::Portrait);
    };
    AfxFilePrintSetup();
    EXPECT_EQ(dialogs.setups, 1);
    dialogs.choose = nullptr;

    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_DIRECT, nullptr));
    EXPECT_EQ(PdfPages(chosen), 1) << "printed where set-up said";
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, nullptr));
    ASSERT_EQ(dialogs.previewPrinter, &AfxGetPrinter());
    EXPECT_EQ(dialogs.previewPrinter->pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(dialogs.prints, 0);

    // Puts the orientation back for the tests that follow, as they use the same printer.
    AfxGetPrinter().setPageOrientation(QPageLayout::Landscape);
}

TEST_F(ChartPrint, PrintDirectOnNamedPrinter) {
    FillMeasurement(doc, 11, Wave);
    prompts.m_answers = {IDOK};
    // An unknown name must fail with a message that contains it, and not fall back to another
    // printer.
    EXPECT_FALSE(PrintDirect(&view, "no such printer here"));
    ASSERT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_NE(prompts.m_boxes[0].text.find("no such printer here"), std::string::npos);
    const std::string path = dir.File("default.pdf");
    AfxGetPrinter().setOutputFormat(QPrinter::PdfFormat);
    AfxGetPrinter().setOutputFileName(QString::fromStdString(path));
    // An empty name means the shared printer with its current settings, here the PDF file set
    // above.
    EXPECT_TRUE(PrintDirect(&view, ""));
    EXPECT_EQ(PdfPages(path), 1);

    // The chosen printer's PDF file cannot be made: reported with its cause.
    AfxGetPrinter().setOutputFileName(QString::fromStdString(dir.File("no/such/x.pdf")));
    prompts.m_answers = {IDOK};
    EXPECT_FALSE(PrintDirect(&view, ""));
    ASSERT_EQ(prompts.m_boxes.size(), 2u);
    EXPECT_EQ(prompts.m_boxes[1].text,
              FileErrorText(CFileException::fileNotFound, ENOENT, dir.File("no/such/x.pdf"), true));
}

// The extension goes only when its dot lies in the last path component and is not that component's
// first character. So "ver.2/run1" and ".hidden" stay whole, "run.1.lv5" loses just ".lv5", and a
// document without a path gets a fixed name.
TEST(ChartCsv, ProposedNames) {
    const struct {
        const char* path;
        const char* proposed;
    } cases[] = {
        {"", "Planix"},
        {"/data/run1.lv5", "/data/run1"},
        {"/data/ver.2/run1.lv5", "/data/ver.2/run1"},
        {"/data/run.1.lv5", "/data/run.1"},
        {"/data/ver.2/run1", "/data/ver.2/run1"},
        {"/data/.hidden", "/data/.hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLvm5View::ProposedCsvName(c.path), c.proposed) << c.path;
}

using ChartCsvCommand = ViewFixture;

TEST_F(ChartCsvCommand, DialogWriteAndFailure) {
    TempDir dir;
    CScriptedPrompts prompts;
    FillMeasurement(doc, 3, Wave);
    doc.SetPathName(dir.File("run.1.lv5"));

    // No value plays a user who cancels the dialog: the request is recorded, but no box appears
    // and the wait cursor is not left on.
    prompts.m_files = {std::nullopt};
    EXPECT_TRUE(view.OnCmdMsg(32773, nullptr));
    ASSERT_EQ(prompts.m_fileRequests.size(), 1u);
    const FileDialogRequest& r = prompts.m_fileRequests[0];
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.defaultExt, "csv");
    EXPECT_EQ(r.initialName, dir.File("run.1"));
    EXPECT_EQ(r.flags, 0x806u);
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0], (FileFilter{"PlanixCsv (*.csv)", {"*.csv"}}));
    EXPECT_EQ(r.filters[1].label, "AllFiles(*.*)");
    // A name without a dot must match as well, which the pattern in the label, taken literally,
    // would not allow.
    EXPECT_TRUE(FilterMatches(r.filters[1], "README"));
    EXPECT_TRUE(prompts.m_boxes.empty());
    EXPECT_EQ(WaitCursorDepth(), 0);

    const std::string csv = dir.File("out.csv");
    prompts.m_files = {csv};
    view.OnCmdMsg(32773, nullptr);
    EXPECT_EQ(Slurp(csv).rfind("\x83T\x83\x93\x83v\x83\x8a\x83\x93\x83O", 0),
              0u);  // "サンプリング" in CP932
    EXPECT_TRUE(prompts.m_boxes.empty());

    prompts.m_files = {dir.File("no/such/folder/out.csv")};
    prompts.m_answers = {IDOK};
    view.OnCmdMsg(32773, nullptr);
    ASSERT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_EQ(prompts.m_boxes[0].caption, "WARNING");
    // Only the beginning is compared, so the rest of the message may vary with the cause.
    EXPECT_EQ(prompts.m_boxes[0].text.rfind("CSVﾌｧｲﾙを保存できませんでした。", 0), 0u);
    // The wait cursor must be taken back on the failing path too.
    EXPECT_EQ(WaitCursorDepth(), 0);
    // Zero means that every box and dialog the command opened had an answer scripted for it.
    EXPECT_EQ(prompts.m_nUnexpected, 0);

    doc.ClearPathName();
    prompts.m_files = {std::nullopt};
    view.OnCmdMsg(32773, nullptr);
    EXPECT_EQ(prompts.m_fileRequests.back().initialName, "Planix");
}

TEST(ChartExportPdf, SuccessAndFailure) {
    TempDir dir;
    {
        CLvm5Doc doc;
        FillMeasurement(doc, 11, Wave);
        ASSERT_TRUE(WriteDocumentFile(doc, dir.File("m.lv5")).ok);
    }
    // Fixes the mask, whatever the test runner's is: 0666 without the bits of 022 is the 0644
    // expected below. It is restored right after the export, and the second export must take its
    // mode from the existing file instead.
    const mode_t oldMask = umask(022);
    EXPECT_EQ(ExportPdfBatch(dir.File("chart.pdf"), dir.File("m.lv5")), 0);
    umask(oldMask);
    EXPECT_EQ(PdfPages(dir.File("chart.pdf")), 1);
    EXPECT_EQ(PdfTitle(dir.File("chart.pdf")), "m.lv5");
    struct stat st {};
    ASSERT_EQ(stat(dir.File("chart.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file's mode, not the temporary's 0600";
    // A replaced PDF keeps its mode.
    ASSERT_EQ(chmod(dir.File("chart.pdf").c_str(), 0640), 0);
    EXPECT_EQ(ExportPdfBatch(dir.File("chart.pdf"), dir.File("m.lv5")), 0);
    ASSERT_EQ(stat(dir.File("chart.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A link is written through, as Save and the CSV report do: the link stays.
    std::filesystem::create_symlink("chart.pdf", dir.File("link.pdf"));
    EXPECT_EQ(ExportPdfBatch(dir.File("link.pdf"), dir.File("m.lv5")), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.pdf")));
    EXPECT_EQ(PdfPages(dir.File("chart.pdf")), 1);
    // is_regular_file follows links, so the link would be counted as a fifth file at the end.
    std::filesystem::remove(dir.File("link.pdf"));

    // A missing input, an unreadable file and an unwritable target: 1, and
    // nothing written beside the target.
    std::ofstream(dir.File("keep.pdf")) << "previous";
    std::ofstream(dir.File("short.lv5")) << "abc";
    // Both failures come from the input, with a target that could be written. The target must
    // still hold its old text, so it may not be emptied before the input has been read.
    EXPECT_EQ(ExportPdfBatch(dir.File("keep.pdf"), dir.File("absent.lv5")), 1);
    EXPECT_EQ(ExportPdfBatch(dir.File("keep.pdf"), dir.File("short.lv5")), 1);
    EXPECT_EQ(ExportPdfBatch(dir.File("none/x.pdf"), dir.File("m.lv5")), 1);
    EXPECT_EQ(Slurp(dir.File("keep.pdf")), "previous");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 4);  // m.lv5, chart.pdf, keep.pdf, short.lv5
}

// The y labels with decimals follow the view's option on screen and on paper,
// change only the label column, and the batch PDF follows the setting.
TEST(ChartYLabels, OptionOnScreenOnPaperAndInTheBatchPdf) {
    CLvm5Doc doc;
    // Each channel reaches both -0.02 and 0.03. The tenth of that span is 0.005 and its power
    // 0.001, so the grid step is 0.006 and the labels run -0.02, -0.014, -0.008 and on to 0.016
    // and beyond.
    FillMeasurement(doc, 11, [](int i, int c) { return -0.02f + 0.005f * float((i + c) % 11); });
    CLvm5View view;
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create(nullptr));
    for (bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "paper" : "screen");
        const QSize size(1000, 700);
        const QImage off = Render(view, size, printing);
        view.SetYLabelDecimals(true);
        const QImage on = Render(view, size, printing);
        view.SetYLabelDecimals(false);
        // Switched back, the picture must be the first one again: the option leaves nothing behind
        // in the view.
        EXPECT_TRUE(Render(view, size, printing) == off);
        EXPECT_FALSE(on == off);
        // Outside the labels' column (left of the frame at x 100 of 1000) all alike.
        const QRect rest(100, 0, size.width() - 100, size.height());
        EXPECT_TRUE(on.copy(rest) == off.copy(rest));
    }
    view.SetDocument(nullptr);

    TempDir dir;
    ASSERT_TRUE(WriteDocumentFile(doc, dir.File("m.lv5")).ok);
    CWinApp app("lvm5");
    // A key of its own keeps the test's settings apart from the user's; the file is removed at the
    // end.
    app.SetRegistryKey("lvm5-test-ylabels");
    auto labels = [&] {
        EXPECT_EQ(ExportPdfBatch(dir.File("chart.pdf"), dir.File("m.lv5")), 0);
        QProcess p;
        // The dash sends the text to standard output, where it is read once the program has ended.
        p.start("pdftotext", {QString::fromStdString(dir.File("chart.pdf")), "-"});
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.readAllStandardOutput().toStdString();
    };
    for (const char* value : {"1", "0"}) {
        ASSERT_TRUE(app.WriteProfileString("Chart", "YLabelDecimals", value));
        const std::string text = labels();
        const bool on = value[0] == '1';
        // -0.014 is the second label and 0.016 the seventh (-0.02 + 6 * 0.006). Without decimals
        // the small negative values shrink to "-0", which the line break tells from a "-0." with
        // digits after it.
        EXPECT_EQ(text.find("-0.014") != std::string::npos, on) << text;
        EXPECT_EQ(text.find("0.016") != std::string::npos, on) << text;
        EXPECT_EQ(text.find("-0\n") != std::string::npos, !on) << text;
    }
    QFile::remove(QString::fromStdString(app.SettingsFilePath()));
}

}  // namespace

// A long measurement is drawn off the GUI thread; a change while it is drawn
// replaces the drawing under way, and the picture shown at last is the one of
// the window as it is, pixel for pixel the reference's.
TEST(ChartDrawnAside, ANewerChangeReplacesTheDrawingUnderWay) {
    CLvm5Doc doc;
    // Well beyond the 20000 points up to which a paint waits, and the view has no earlier drawing
    // time, so render() returns without the picture.
    FillMeasurement(doc, 300000, Wave);
    CLvm5View view;
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create(nullptr));
    QWidget* w = view.GetWidget();
    auto render = [&] {
        QImage image(w->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        w->render(&image);
        return image;
    };
    w->resize(900, 600);
    render();  // asks for the picture at 900 x 600
    w->resize(700, 500);
    // Size and contents both change, so a picture finished for the first request would be wrong in
    // two ways.
    doc.m_strSampleName = "C-2";
    render();  // asks for another before the first is there
    // True means that a picture has arrived since; it takes another render to show it. The second
    // call, after that render, must find nothing pending.
    EXPECT_TRUE(view.WaitForChart());
    const QImage shown = render();
    EXPECT_FALSE(view.WaitForChart()) << "nothing is left to draw";
    CPainterDC::SetDrawEveryPrimitive(true);
    const QImage reference = render();
    // The switch is static and so holds for every later drawing in the program; it is set back
    // before anything can fail.
    CPainterDC::SetDrawEveryPrimitive(false);
    EXPECT_TRUE(shown == reference);
    view.SetDocument(nullptr);
}

// A paint blocks the window only for a picture that can come within the
// wait: a moderate measurement is always waited for, a long one only once
// the view's last picture came in time (the first one of a file never).
TEST(ChartDrawnAside, PaintWaitsOnlyForAPictureThatComesInTime) {
    const struct {
        int points;
        // The time of the view's last drawing; -1 stands for none yet.
        double lastDrawnMs;
        // -1 waits until the picture is there, 0 does not wait. The cases sit on the limits: 20000
        // points wait even after a drawing of 500 ms, 20001 only if the last took no more than 40
        // ms, so 40.0 still waits and 40.5 does not.
        int waitMs;
    } cases[] = {
        {1000, -1.0, -1},  {20000, 500.0, -1},  {20001, -1.0, 0},
        {20001, 12.0, 40}, {1000000, 40.0, 40}, {1000000, 40.5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLvm5View::PaintWaitMs(c.points, c.lastDrawnMs), c.waitMs)
            << c.points << " points, last " << c.lastDrawnMs << " ms";
}

// What the drawing keeps for a document's values serves a new window size,
// and is made again once the document changes: each picture is the
// reference's.
TEST(ChartDrawnAside, KeptWorkFollowsTheDocument) {
    CLvm5Doc doc;
    FillMeasurement(doc, 150000, Wave);
    CLvm5View view;
    view.SetDocument(&doc);
    ASSERT_TRUE(view.Create(nullptr));
    QWidget* w = view.GetWidget();
    // Returns a finished picture: if one was still being drawn, it is waited for and painted again
    // onto fresh black, so nothing of the first attempt shows through.
    auto render = [&] {
        QImage image(w->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        w->render(&image);
        if (view.WaitForChart()) {
            image.fill(Qt::black);
            w->render(&image);
        }
        return image;
    };
    // The same window and document with every primitive drawn. The switch is back before the
    // function returns, so the comparisons below hold in whichever order their two sides are
    // evaluated.
    auto reference = [&] {
        CPainterDC::SetDrawEveryPrimitive(true);
        const QImage image = render();
        CPainterDC::SetDrawEveryPrimitive(false);
        return image;
    };
    w->resize(900, 600);
    // This picture is not compared. It gives the drawing a chance to keep its work, which the next
    // size then has to use correctly.
    render();
    w->resize(1300, 700);
    EXPECT_TRUE(render() == reference()) << "a new size";
    // Values changed in place, as a run or an edit leaves them, then told.
    for (int i = 0; i < doc.m_nDataCount; i += 3)
        doc.m_pfYaw[i] = -doc.m_pfYaw[i];
    // The statistics come before the notice, as the scale depends on them: the yaw values ran from
    // -7 to 9, so negating a third of them lowers the overall minimum from -8 to -9. Work kept
    // from the old values would now put points in the wrong place.
    doc.CalcStatistics();
    doc.UpdateAllViews(nullptr);
    EXPECT_TRUE(render() == reference()) << "a changed document";
    // The work kept since the change has to serve another size as well, without falling back on
    // what was kept before it.
    w->resize(640, 480);
    EXPECT_TRUE(render() == reference()) << "its new size";
    view.SetDocument(nullptr);
}
