#pragma once
// Printing, printing at once, print preview and printer set-up for a view,
// through Qt PrintSupport. One drawing routine serves all of them: each page
// is the view's OnPrint on a CPainterDC over the printer (printing true, the
// printer as attribute device, also in the preview).
//
//     OnCommand(ID_FILE_PRINT, [this] { AfxViewFilePrint(this, ID_FILE_PRINT); });
//     OnCommand(ID_FILE_PRINT_PREVIEW, [this] { AfxViewFilePrintPreview(this); });
#include <functional>
#include <string>

#include "PrintInfo.h"

class CView;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

// The printer that printer set-up chooses and later printing and the preview
// use; at first the system's default printer (a PDF file when there is none).
QPrinter& AfxGetPrinter();

// The modal dialogs of printing, replaceable so that tests never wait on one.
class IPrintDialogs {
  public:
    virtual ~IPrintDialogs() = default;
    // The print dialog (setup: printer set-up, nothing is printed); false
    // when cancelled. The printer takes the choices made.
    virtual bool RunPrintDialog(QPrinter& printer, QWidget* owner, bool setup) = 0;
    // Shows the preview modally; returns when the user closes it.
    virtual void RunPreview(QPrintPreviewDialog& dialog) = 0;
};
IPrintDialogs& PrintDialogs();
// nullptr restores the real dialogs; returns the previous handler.
IPrintDialogs* SetPrintDialogs(IPrintDialogs* dialogs);

// Printer set-up (57606).
void AfxFilePrintSetup();

// Print (57607, with the print dialog) and print at once (57608, the chosen
// printer without a dialog).
void AfxViewFilePrint(CView* view, unsigned commandId);
// Print preview (57609); pages side by side as AfxGetApp()->m_nNumPreviewPages.
void AfxViewFilePrintPreview(CView* view);

// Prints at once on the named printer (empty: the chosen printer). False,
// after a message, when the printer is unknown or cannot print.
bool PrintDirect(CView* view, const std::string& printerName);

// The print flow on a given printer without any dialog: OnPreparePrinting,
// OnBeginPrinting, the pages, OnEndPrinting. False when preparing was refused,
// the printer could not be started or its PDF file not written; nothing is
// shown, the text to show goes to *error. A printer whose output is a PDF file
// prints as PrintToPdfFile does.
bool PrintOnPrinter(CView* view, QPrinter& printer, std::string* error = nullptr);

// The print flow into a PDF file at path with the page layout, resolution and
// job name of `settings`, written by the program itself through the checked
// path of every file: any failed write, the final sync or the rename fails the
// job with the file-error text in *error, and the previous file stays intact.
bool PrintToPdfFile(CView* view, QPrinter& settings, const std::string& path,
                    std::string* error = nullptr);

// The text shown when a printer cannot be started.
extern const char* const kTextPrintFailed;
