#pragma once
// The one-page inspection record of a straightness measurement: the header
// with the measurement's identity and record details, a profile per channel
// by the record's reference line, the table of the four channels by the three
// lines, the verdicts, the boxes to sign and the footer. Drawn through the
// drawing surface, so that the screen preview, the printer and the PDF show
// the same page.
#include <ctime>
#include <string>
#include <vector>

#include "DC.h"
#include "Evaluation.h"
#include "Lv5Record.h"
#include "PageElements.h"
#include "ProfilePlot.h"
#include "Verdict.h"

class CLvm5Doc;

namespace lvm5::report {

// Everything the page shows, computed once.
struct ReportData {
    std::string sampleName;
    std::string measuredAt;  // local time, for a person
    std::string file;
    std::string printedAt;
    std::string program;  // name and version
    Lv5Record record;
    eval::Evaluation ev;
    record::Verdicts verdicts;
    ProfilePanel panels[eval::kChannelCount];
};

// The report of doc (read from file, a path or empty) by record, whose step
// length is the one evaluated. std::bad_alloc when the profiles cannot be had.
ReportData MakeReport(const CLvm5Doc& doc, const std::string& file, const Lv5Record& record,
                      std::time_t printed);

// The overall verdict: 不合格 when a channel fails, 判定不能 when a channel
// with a tolerance cannot be judged, 合格 when some pass; none otherwise.
std::optional<std::string> OverallVerdict(const ReportData& data, COLORREF* color = nullptr);

// The page within r, in tenths of a millimetre with y downwards (A4 less its
// margins is 1800 x 2730).
void DrawReportPage(CDC* dc, const CRect& r, const ReportData& data);
// The page on a whole surface: mapped by MapTenthsOfMm, drawn over its
// printable area.
void DrawReport(CDC* dc, const ReportData& data);

// The page margins the report is laid out for, in mm.
inline constexpr double kMarginLeftMm = 15, kMarginRightMm = 15, kMarginTopMm = 12,
                        kMarginBottomMm = 12;

}  // namespace lvm5::report
