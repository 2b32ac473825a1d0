#include "ExportPdf.h"

#include <QFileInfo>
#include <QPrinter>
#include <cstdio>

#include "CaptureOptions.h"
#include "DocFile.h"
#include "Lvm5View.h"
#include "Print.h"

namespace {

void Report(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

int ExportPdfBatch(const std::string& outPath, const std::string& inPath) {
    const std::string absIn =
        QFileInfo(QString::fromStdString(inPath)).absoluteFilePath().toStdString();
    const std::string absOut =
        QFileInfo(QString::fromStdString(outPath)).absoluteFilePath().toStdString();
    // Writing the chart would replace the measurement it is drawn from.
    if (IsSameFile(absOut, absIn)) {
        Report(SameAsInputText(absOut));
        return 1;
    }
    CLvm5Doc doc;
    const OpenResult opened = ReadDocumentFile(doc, absIn);
    if (!opened.ok) {
        if (!opened.message.empty())
            Report(opened.message);
        return 1;
    }
    doc.SetPathName(absIn);  // the PDF's Title is the file's name, as in the caption

    // The page goes through the checked path of every file the program
    // writes: the previous file stays unless the whole PDF was written.
    std::string error;
    bool printed = false;
    {
        CLvm5View view;
        view.SetDocument(&doc);
        view.SetYLabelDecimals(lvm5::LoadYLabelDecimals());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Wide, as the chart is laid out on a screen: a tall page cuts off the legend.
        printer.setPageOrientation(QPageLayout::Landscape);
        printed = PrintToPdfFile(&view, printer, absOut, &error);
        view.SetDocument(nullptr);
    }
    if (!printed) {
        Report(error);
        return 1;
    }
    return 0;
}
