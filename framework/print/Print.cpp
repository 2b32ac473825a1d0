#include "Print.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>

#include "AfxRes.h"
#include "CheckedDevice.h"
#include "DocFile.h"
#include "Format.h"
#include "PainterDC.h"
#include "Prompts.h"
#include "View.h"
#include "WinApp.h"

const char* const kTextPrintFailed =
    "印刷を開始できませんでした。プリンタの設定を確認してください。";

namespace {

class CQtPrintDialogs : public IPrintDialogs {
  public:
    bool RunPrintDialog(QPrinter& printer, QWidget* owner, bool setup) override {
        QPrintDialog dialog(&printer, owner);
        if (setup)
            dialog.setWindowTitle(QStringLiteral("プリンタの設定"));
        return dialog.exec() == QDialog::Accepted;
    }
    void RunPreview(QPrintPreviewDialog& dialog) override { dialog.exec(); }
};

CQtPrintDialogs g_qtDialogs;
IPrintDialogs* g_dialogs = &g_qtDialogs;
QPrinter* g_printer = nullptr;

void DeleteSharedPrinter() {
    delete g_printer;
    g_printer = nullptr;
}

QWidget* MainWidget() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetWidget() : nullptr;
}

// The job is named after the document as the caption shows it, so printer
// queues, the print dialog and a PDF's Title name it.
void NameJob(const CView* view, QPrinter& printer) {
    const CDocument* doc = view->GetDocument();
    printer.setDocName(doc ? QString::fromStdString(doc->GetTitle()) : QString());
}

// The pages of one job on a device already chosen. Each page starts from a
// fresh surface, so nothing one pass sets carries over to the next.
bool RunPagesOn(CView* view, CPrintInfo& info, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    {
        CPainterDC dc(&painter, &device, true);
        view->OnBeginPrinting(&dc, &info);
    }
    for (info.m_nCurPage = info.GetMinPage(); info.m_nCurPage <= info.GetMaxPage();
         ++info.m_nCurPage) {
        // Without a page count the job is the first page alone.
        if (info.GetMaxPage() == CPrintInfo::kUnknownPageCount && info.m_nCurPage > 1)
            break;
        CPainterDC dc(&painter, &device, true);
        info.m_bContinuePrinting = true;
        view->OnPrepareDC(&dc, &info);
        if (!info.m_bContinuePrinting)
            break;
        if (info.m_nCurPage > info.GetMinPage() && !device.newPage())
            break;
        // The page is drawn without the primitives later ones cover, so the
        // printer (or the PDF) receives no work that cannot show.
        PaintSparing(&painter, &device, true, [&](CDC* pass) {
            view->OnPrepareDC(pass, &info);
            view->OnPrint(pass, &info);
        });
    }
    {
        CPainterDC dc(&painter, &device, true);
        view->OnEndPrinting(&dc, &info);
    }
    return painter.end();
}

bool RunPages(CView* view, CPrintInfo& info, QPrinter& printer) {
    if (printer.printerState() != QPrinter::Active)
        NameJob(view, printer);
    return RunPagesOn(view, info, printer);
}

// The job into a PDF file, written by the program itself: Qt's printer would
// write the file by name and report success whatever its writes did.
bool RunPdfFile(CView* view, CPrintInfo& info, QPrinter& settings, const std::string& path,
                std::string* error) {
    NameJob(view, settings);
    CAtomicFile out;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!out.Begin(path, &cause, &osError)) {
        *error = FileErrorText(cause, osError, path, true);
        return false;
    }
    CCheckedDevice device(out.File());
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    bool painted = false;
    {
        QPdfWriter writer(&device);
        writer.setPageLayout(settings.pageLayout());
        writer.setResolution(settings.resolution());
        writer.setTitle(settings.docName());
        writer.setCreator(settings.creator());
        painted = RunPagesOn(view, info, writer);
    }
    device.close();
    // The device's record decides, whatever the painter said.
    if (device.Failed()) {
        *error = FileErrorText(device.FailureCause(), device.FailureError(), path, true);
        return false;
    }
    if (!painted) {
        *error = kTextPrintFailed;
        return false;
    }
    try {
        out.Commit();
    } catch (const CFileException& e) {
        *error = FileErrorText(e.m_cause, e.m_lOsError, path, true);
        return false;
    }
    return true;
}

bool IsPdfFileOutput(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

// One job on a prepared printer: a PDF file goes through the program's own
// checked writer, anything else to the printer. False with the text to show.
bool RunJob(CView* view, CPrintInfo& info, QPrinter& printer, std::string* error) {
    if (IsPdfFileOutput(printer)) {
        const std::string path =
            QFileInfo(printer.outputFileName()).absoluteFilePath().toStdString();
        return RunPdfFile(view, info, printer, path, error);
    }
    if (RunPages(view, info, printer))
        return true;
    *error = kTextPrintFailed;
    return false;
}

}  // namespace

QPrinter& AfxGetPrinter() {
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        // The chart's legend needs a wide page; set-up can change it.
        g_printer->setPageOrientation(QPageLayout::Landscape);
        // Released with the application object, before Qt's plug-ins go.
        if (QCoreApplication::instance())
            qAddPostRoutine(DeleteSharedPrinter);
    }
    return *g_printer;
}

IPrintDialogs& PrintDialogs() {
    return *g_dialogs;
}

IPrintDialogs* SetPrintDialogs(IPrintDialogs* dialogs) {
    IPrintDialogs* previous = g_dialogs;
    g_dialogs = dialogs ? dialogs : &g_qtDialogs;
    return previous == &g_qtDialogs ? nullptr : previous;
}

bool CView::DoPreparePrinting(CPrintInfo* pInfo) {
    QPrinter* printer = pInfo->m_pPrinter ? pInfo->m_pPrinter : &AfxGetPrinter();
    NameJob(this, *printer);
    if (!pInfo->m_bDirect && !pInfo->m_bPreview) {
        QWidget* owner = GetWidget() ? GetWidget() : MainWidget();
        if (!PrintDialogs().RunPrintDialog(*printer, owner, false))
            return false;
    }
    pInfo->m_pPrinter = printer;
    return true;
}

void AfxFilePrintSetup() {
    PrintDialogs().RunPrintDialog(AfxGetPrinter(), MainWidget(), true);
}

namespace {

// A job on `printer` without a dialog: prepared, then run by `run`.
template <typename Run>
bool RunDirect(CView* view, QPrinter& printer, std::string* error, Run run) {
    std::string ignored;
    std::string& text = error ? *error : ignored;
    CPrintInfo info;
    info.m_bDirect = true;
    info.m_pPrinter = &printer;
    if (!view->OnPreparePrinting(&info) || !info.m_pPrinter) {
        text = kTextPrintFailed;
        return false;
    }
    return run(info, &text);
}

}  // namespace

bool PrintOnPrinter(CView* view, QPrinter& printer, std::string* error) {
    return RunDirect(view, printer, error, [&](CPrintInfo& info, std::string* text) {
        return RunJob(view, info, *info.m_pPrinter, text);
    });
}

bool PrintToPdfFile(CView* view, QPrinter& settings, const std::string& path, std::string* error) {
    return RunDirect(view, settings, error, [&](CPrintInfo& info, std::string* text) {
        return RunPdfFile(view, info, *info.m_pPrinter, path, text);
    });
}

void AfxViewFilePrint(CView* view, unsigned commandId) {
    CPrintInfo info;
    info.m_bDirect = commandId == ID_FILE_PRINT_DIRECT;
    if (!view->OnPreparePrinting(&info) || !info.m_pPrinter)
        return;
    std::string error;
    if (!RunJob(view, info, *info.m_pPrinter, &error))
        AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

bool PrintDirect(CView* view, const std::string& printerName) {
    std::string error;
    if (printerName.empty()) {
        if (PrintOnPrinter(view, AfxGetPrinter(), &error))
            return true;
        AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const QPrinterInfo found = QPrinterInfo::printerInfo(QString::fromStdString(printerName));
    if (found.isNull()) {
        AfxMessageBox(lvm5::FormatC("プリンタ %s が見つかりません。", printerName.c_str()),
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    QPrinter printer(found, QPrinter::HighResolution);
    // Wide, as the shared printer starts out: a tall page cuts off the legend.
    printer.setPageOrientation(QPageLayout::Landscape);
    if (PrintOnPrinter(view, printer, &error))
        return true;
    AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void AfxViewFilePrintPreview(CView* view) {
    CPrintInfo info;
    info.m_bPreview = true;
    if (!view->OnPreparePrinting(&info) || !info.m_pPrinter)
        return;
    QPrintPreviewDialog dialog(info.m_pPrinter,
                               view->GetWidget() ? view->GetWidget() : MainWidget());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* printer) {
        CPrintInfo page = info;
        page.m_pPrinter = printer;
        // The preview draws its pages on a picture engine; anything else is
        // its print button, a job like the print command's (a PDF file
        // written and checked by the program, a failure said).
        const QPaintEngine* engine = printer->paintEngine();
        if (engine && engine->type() == QPaintEngine::Picture) {
            RunPages(view, page, *printer);
            return;
        }
        std::string error;
        if (!RunJob(view, page, *printer, &error))
            AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
    });

    CWinApp* app = AfxGetApp();
    QPrintPreviewWidget* widget = dialog.findChild<QPrintPreviewWidget*>();
    const auto initial = app && app->m_nNumPreviewPages == 2 ? QPrintPreviewWidget::FacingPagesView
                                                             : QPrintPreviewWidget::SinglePageView;
    if (widget)
        widget->setViewMode(initial);
    PrintDialogs().RunPreview(dialog);
    // The user's choice of pages side by side is kept for the next preview.
    if (widget && app && widget->viewMode() != initial)
        app->m_nNumPreviewPages = widget->viewMode() == QPrintPreviewWidget::SinglePageView ? 1 : 2;
}
