#pragma once
// The verdicts written into the evaluation's json and text forms.
#include "Report.h"
#include "Verdict.h"

namespace lvm5::record {

// The sample name, date and record of doc, and, when it has a record, the
// verdicts of ev against its tolerances.
eval::Annotations Annotate(const CLvm5Doc& doc, const eval::Evaluation& ev);

}  // namespace lvm5::record
