#pragma once
// A document through the file format in memory, and the worked example (the
// laser manual's axis: 0 to 0.9 m, 10 points, -0.3 ... 7.2 um) on Vertical.
#include <string>

class CLvm5Doc;

namespace testutil {

// The bytes Save writes, and a document read from bytes as Open reads them.
std::string StoreBytes(CLvm5Doc& doc);
void LoadBytes(CLvm5Doc& doc, const std::string& bytes);

// Ten points with the worked example on Vertical and 0 on the other
// channels, sample name "主軸台 X軸", measured at 1766300000, no record.
void MakeWorkedExample(CLvm5Doc& doc);

}  // namespace testutil
