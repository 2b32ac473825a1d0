#include "ExportPdf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QPrinter>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

    // The page goes to a temporary file beside the target, renamed over it
    // only when complete.
    const std::string absOut =
        QFileInfo(QString::fromStdString(outPath)).absoluteFilePath().toStdString();
    std::vector<char> temp(absOut.begin(), absOut.end());
    const char suffix[] = ".XXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        Report(FileErrorText(CFileException::FromErrno(errno), errno, absOut, true));
        return 1;
    }
    // mkstemp makes the file private; the PDF gets the mode any new file
    // would have, or keeps that of the file it replaces.
    struct stat st {};
    mode_t mode = 0;
    if (stat(absOut.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    close(fd);
    const std::string tempPath(temp.data());

    bool printed = false;
    {
        CLvm5View view;
        view.SetDocument(&doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(tempPath));
        // Wide, as the chart is laid out on a screen: a tall page cuts off the legend.
        printer.setPageOrientation(QPageLayout::Landscape);
        printed = PrintOnPrinter(&view, printer);
        view.SetDocument(nullptr);
    }
    if (!printed) {
        unlink(tempPath.c_str());
        Report(kTextPrintFailed);
        return 1;
    }
    if (std::rename(tempPath.c_str(), absOut.c_str()) != 0) {
        const int error = errno;
        unlink(tempPath.c_str());
        Report(FileErrorText(CFileException::FromErrno(error), error, absOut, true));
        return 1;
    }
    return 0;
}
