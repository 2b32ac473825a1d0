/*
 * Makes a report PDF from a measurement file without opening a window. The order is to check the
 * step text, compare the paths, read the file, settle the record and then save; a failure at any
 * stage returns 1 before the later ones run.
 */
#include "ReportBatch.h"

#include <QFileInfo>
#include <cstdio>
#include <ctime>
#include <new>

#include "DocFile.h"
#include "Lvm5Doc.h"
#include "ReportView.h"

int ReportBatch(const std::string& outPath, const std::string& inPath,
                const std::optional<std::string>& stepText, double storedStep) {
    std::optional<double> step;
    if (stepText) {
        step = lvm5::eval::ParseStepLength(*stepText);
        if (!step) {
            std::fprintf(stderr, "%s (--step %s)\n", lvm5::eval::kTextBadStep, stepText->c_str());
            return 1;
        }
    }
    const std::string absIn =
        QFileInfo(QString::fromStdString(inPath)).absoluteFilePath().toStdString();
    const std::string absOut =
        QFileInfo(QString::fromStdString(outPath)).absoluteFilePath().toStdString();
    // Checked before anything is read or written, so that the PDF cannot replace its own
    // measurement.
    if (IsSameFile(absOut, absIn)) {
        std::fprintf(stderr, "%s\n", SameAsInputText(absOut).c_str());
        return 1;
    }
    CLvm5Doc doc;
    const OpenResult opened = ReadDocumentFile(doc, absIn);
    if (!opened.ok) {
        if (!opened.message.empty())
            std::fprintf(stderr, "%s\n", opened.message.c_str());
        return 1;
    }
    // The step comes from stepText if given, else from the file's record, else from storedStep.
    lvm5::Lv5Record record = doc.m_record.value_or(lvm5::Lv5Record{});
    if (!doc.m_record)
        record.stepMm = storedStep;
    if (step)
        record.stepMm = *step;
    std::string error;
    try {
        const lvm5::report::ReportData data =
            lvm5::report::MakeReport(doc, absIn, record, std::time(nullptr));
        if (SaveReportPdf(data, absOut, &error))
            return 0;
    } catch (const std::bad_alloc&) {
        error = lvm5::eval::kTextNoMemory;
    }
    // Reached both when saving returns false and when memory runs out; either way error holds the
    // text.
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}
