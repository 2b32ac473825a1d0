/*
 * Turns tolerance verdicts into the per-channel pieces of an evaluation's json and text output.
 * Annotate starts from the basic annotations and, when the document has a record, judges the
 * evaluation once and fills verdict keys, a json fragment and text lines from that one result. The
 * fragments open with a comma, so they only fit behind an existing member of a json object.
 */
#include "Annotate.h"

#include "EvaluateBatch.h"
#include "Lvm5Doc.h"

namespace lvm5::record {

namespace {

std::string Number(const std::optional<double>& v) {
    return v ? eval::ShortestNumber(*v) : std::string("null");
}

void JsonVerdict(std::string& out, Verdict v) {
    // An absent verdict becomes a bare null, while a real one is a quoted key.
    if (v == Verdict::None)
        out += "null";
    else
        eval::AppendJsonString(out, VerdictKey(v));
}

std::string LocalJson(const LocalVerdict& local) {
    std::string out = ", \"local\": {\"length_mm\": " + eval::ShortestNumber(local.lengthMm);
    out += ", \"tolerance_um\": " + eval::ShortestNumber(local.toleranceUm);
    if (local.result) {
        out += ", \"error_um\": " + eval::ShortestNumber(local.result->errorUm);
        out += ", \"from_mm\": " + eval::ShortestNumber(local.result->fromMm);
        out += ", \"to_mm\": " + eval::ShortestNumber(local.result->toMm);
    } else {
        // Without a result the span members are left out and the reason takes their place, so a
        // reader must not expect from_mm and to_mm.
        out += ", \"error_um\": null, \"reason\": ";
        eval::AppendJsonString(out, local.why);
    }
    out += ", \"verdict\": ";
    JsonVerdict(out, local.verdict);
    return out + "}";
}

std::string ChannelText(const eval::ChannelResult& ch, const ChannelVerdict& v,
                        eval::Method method) {
    // A channel with neither a full-length nor a local tolerance gets no text at all.
    if (!v.toleranceUm && !v.local)
        return {};
    std::string out = std::string(ch.info->name) + ": ";
    // Return before any method result is read; the verdict's reason stands in for the figures.
    if (!ch.Evaluable())
        return out + "判定なし (" + v.why + ")\n";
    const int m = static_cast<int>(method);
    if (v.toleranceUm) {
        out += std::string(eval::kMethodNames[m]) + " " + eval::Fixed4(ch.result.methods[m].error) +
               " um, 公差 " + eval::Fixed4(*v.toleranceUm) + " um: " + VerdictText(v.methods[m]) +
               '\n';
    } else {
        out += "全長の公差なし\n";
    }
    if (v.local) {
        const LocalVerdict& l = *v.local;
        out += "    局部 " + eval::ShortestNumber(l.lengthMm) + " mm: ";
        if (l.result)
            out += eval::Fixed4(l.result->errorUm) + " um (" + eval::Fixed4(l.result->fromMm) +
                   " - " + eval::Fixed4(l.result->toMm) + " mm), 公差 " +
                   eval::Fixed4(l.toleranceUm) + " um: " + VerdictText(l.verdict) + '\n';
        else
            out += "判定なし (" + l.why + ")\n";
    }
    return out;
}

}  // namespace

eval::Annotations Annotate(const CLvm5Doc& doc, const eval::Evaluation& ev) {
    eval::Annotations a = BasicAnnotations(doc);
    if (!doc.m_record)
        return a;
    const Verdicts verdicts = JudgeAll(doc, ev, *doc.m_record);
    for (std::size_t c = 0; c < eval::kChannelCount; ++c) {
        const ChannelVerdict& v = verdicts.channels[c];
        // Each method gets its key here, while the text shows only the method chosen in the
        // verdicts.
        for (std::size_t m = 0; m < eval::kMethodCount; ++m)
            a.verdicts[c][m] = VerdictKey(v.methods[m]);
        // This assigns and does not append, so it replaces whatever the basic annotations held.
        // Without a tolerance the member is still written, as null.
        std::string& json = a.channelJson[c];
        json = ", \"tolerance_um\": " + Number(v.toleranceUm);
        if (v.local)
            json += LocalJson(*v.local);
        a.channelText[c] = ChannelText(ev.channels[c], v, verdicts.method);
    }
    return a;
}

}  // namespace lvm5::record
