#include "ExportPdf.h"

#include <QFileInfo>
#include <QPrinter>
#include <cstdio>

#include "DocFile.h"
#include "Lvm5View.h"
#include "Print.h"

namespace {

void Report(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

int ExportPdfBatch(const std::string& outPath, const std::string& inPath) {
    CLvm5Doc doc;
    const std::string absIn =
        QFileInfo(QString::fromStdString(inPath)).absoluteFilePath().toStdString();
    const OpenResult opened = ReadDocumentFile(doc, absIn);
    if (!opened.ok) {
        if (!opened.message.empty())
            Report(opened.message);
        return 1;
    }
    doc.SetPathName(absIn);  // the PDF's Title is the file's name, as in the caption

    // The page goes to a temporary file beside the target, renamed over it
    // only when complete, as every file the program writes.
    const std::string absOut =
        QFileInfo(QString::fromStdString(outPath)).absoluteFilePath().toStdString();
    CAtomicFile out;
    CFileException::Cause cause = CFileException::none;
    int error = 0;
    if (!out.Begin(absOut, &cause, &error)) {
        Report(FileErrorText(cause, error, absOut, true));
        return 1;
    }

    bool printed = false;
    {
        CLvm5View view;
        view.SetDocument(&doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out.WritePath()));
        // Wide, as the chart is laid out on a screen: a tall page cuts off the legend.
        printer.setPageOrientation(QPageLayout::Landscape);
        printed = PrintOnPrinter(&view, printer);
        view.SetDocument(nullptr);
    }
    if (!printed) {
        Report(kTextPrintFailed);
        return 1;  // the temporary goes with out
    }
    try {
        out.Commit();
    } catch (const CFileException& e) {
        Report(FileErrorText(e.m_cause, e.m_lOsError, absOut, true));
        return 1;
    }
    return 0;
}
