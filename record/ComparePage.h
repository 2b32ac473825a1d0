#pragma once
// The page forms of a comparison of runs and of a squareness or parallelism:
// one page each through the drawing surface, with the shared page elements
// (title, fields, profiles, tables, signatures, footer), laid out in tenths
// of a millimetre.
#include <ctime>
#include <string>

#include "Comparison.h"
#include "DC.h"
#include "TwoLines.h"

namespace lvm5::report {

struct ComparePageData {
    eval::Comparison cmp;
    std::size_t channel = 0;  // the channel the page shows
    std::string printedAt;
    std::string program;  // name and version
};
ComparePageData MakeComparePage(eval::Comparison cmp, std::size_t channel, std::time_t printed);
void DrawComparePage(CDC* dc, const CRect& r, const ComparePageData& d);

struct TwoLinesPageData {
    eval::TwoLineResult result;
    std::string file1, file2;
    std::string printedAt;
    std::string program;
};
TwoLinesPageData MakeTwoLinesPage(const eval::TwoLineResult& result, std::string file1,
                                  std::string file2, std::time_t printed);
void DrawTwoLinesPage(CDC* dc, const CRect& r, const TwoLinesPageData& d);

}  // namespace lvm5::report
