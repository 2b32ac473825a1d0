#pragma once
// The one-page report of a flatness job, drawn through the drawing surface:
// the identity of the job and its set-up, the layout, the isometric maps
// (Moody's and the adjusted one), the results and grade, the residuals, the
// signature boxes and the footer. The same page serves the preview, the
// printer, the checked PDF and the tests' recording surface.
#include <string>

#include "DC.h"
#include "Flatness.h"

namespace lvm5::flat {

struct FlatnessReportData {
    Job job;
    Result result;
    std::string file;
    std::string printedAt;
    std::string program;  // name and version
};

// result: the evaluation of job (may hold the reason it has none).
FlatnessReportData MakeFlatnessReport(const Job& job, const Result& result,
                                      const std::string& file);
// The page in r (tenths of a mm, y down; A4 less the margins is 1800 x 2730).
void DrawFlatnessPage(CDC* dc, const CRect& r, const FlatnessReportData& data);

}  // namespace lvm5::flat
