/*
 * Keeps the last entered record as text values in the settings, to serve as defaults later.
 * Loading and saving walk the same key tables, so what one writes the other finds. Loading drops a
 * value it cannot use and goes on, then checks the record as a whole.
 */
#include "RecordSettings.h"

#include <string>

#include "Evaluation.h"
#include "Settings.h"

namespace {

const char* const kSection = "Report";
const char* const kTextKeys[lvm5::kRecordTextCount] = {"Operator", "Instrument", "Object",
                                                       "Remarks"};
const char* const kNumberKeys[3] = {"Tolerance", "LocalLength", "LocalTolerance"};

// The order of k must match kNumberKeys. The pointer leads into t and lasts no longer than t does.
std::optional<double>* Number(lvm5::ChannelTolerance& t, int k) {
    return k == 0 ? &t.toleranceUm : k == 1 ? &t.localLengthMm : &t.localToleranceUm;
}

}  // namespace

std::optional<lvm5::Lv5Record> LoadRecordDefaults(double stepMm) {
    lvm5::Lv5Record r;
    r.stepMm = stepMm;
    bool any = false;
    for (std::size_t t = 0; t < lvm5::kRecordTextCount; ++t) {
        std::string v = lvm5::settings::Get(kSection, kTextKeys[t], {});
        // Looks at the raw value, so an unusable one still counts as a stored record.
        any |= !v.empty();
        if (lvm5::CheckRecordText(v, lvm5::kRecordTextLimits[t]) == lvm5::RecordTextProblem::None)
            r.texts[t] = std::move(v);
    }
    const std::string reference = lvm5::settings::Get(kSection, "Reference", {});
    any |= !reference.empty();
    for (std::size_t m = 0; m < lvm5::eval::kMethodCount; ++m)
        if (reference == lvm5::eval::kMethodKeys[m])
            r.method = static_cast<std::uint8_t>(m);
    for (std::size_t c = 0; c < lvm5::eval::kChannelCount; ++c)
        for (int k = 0; k < 3; ++k) {
            const std::string key = std::string(lvm5::eval::kChannels[c].name) + kNumberKeys[k];
            const std::string v = lvm5::settings::Get(kSection, key, {});
            any |= !v.empty();
            *Number(r.tolerances[c], k) = lvm5::eval::ParsePositiveNumber(v);
        }
    // A local tolerance means nothing without its length, so half a pair is dropped whole.
    for (lvm5::ChannelTolerance& t : r.tolerances)
        if (!t.localLengthMm || !t.localToleranceUm)
            t.localLengthMm.reset(), t.localToleranceUm.reset();
    if (!any || !lvm5::IsValidRecord(r))
        return std::nullopt;
    return r;
}

bool SaveRecordDefaults(const lvm5::Lv5Record& r) {
    bool ok = true;
    // &= does not short-circuit: after a failure the remaining values are still written.
    for (std::size_t t = 0; t < lvm5::kRecordTextCount; ++t)
        ok &= lvm5::settings::Put(kSection, kTextKeys[t], r.texts[t]);
    ok &= lvm5::settings::Put(kSection, "Reference",
                              lvm5::eval::kMethodKeys[r.method < 3 ? r.method : 2]);
    for (std::size_t c = 0; c < lvm5::eval::kChannelCount; ++c)
        for (int k = 0; k < 3; ++k) {
            // A copy, because Number needs a non-const object; v refers into it. A missing number
            // is written as empty text, which replaces an older value.
            lvm5::ChannelTolerance t = r.tolerances[c];
            const std::optional<double>& v = *Number(t, k);
            ok &= lvm5::settings::Put(kSection,
                                      std::string(lvm5::eval::kChannels[c].name) + kNumberKeys[k],
                                      v ? lvm5::eval::ShortestNumber(*v) : std::string());
        }
    return ok;
}
