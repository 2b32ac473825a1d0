/*
 * Runs one evaluation without a window. Both option texts are checked before the file is opened,
 * then the document is read, evaluated, annotated and formatted into a single string. That string
 * is written last, so a bad option or an unreadable file returns 1 with nothing sent to out.
 */
#include "EvaluateBatch.h"

#include "BatchIo.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "Report.h"

using namespace lvm5::eval;

Annotations BasicAnnotations(const CLvm5Doc& doc) {
    Annotations a;
    a.sampleName = doc.m_strSampleName;
    a.measured = doc.m_timeMeasured;
    a.record = doc.m_record;
    return a;
}

int EvaluateBatch(const std::string& inPath, const std::optional<std::string>& stepText,
                  double storedStep, const std::optional<std::string>& format, std::FILE* out,
                  const Annotator& annotate) {
    std::optional<double> step;
    if (stepText) {
        const std::optional<double> parsed = ParseStepLength(*stepText);
        if (!parsed) {
            std::fprintf(stderr, "%s (--step %s)\n", kTextBadStep, stepText->c_str());
            return 1;
        }
        step = *parsed;
    }
    Format fmt = Format::Text;
    if (format && !ParseFormat(*format, fmt)) {
        std::fprintf(stderr, "%s (--format %s)\n", kTextBadFormat3, format->c_str());
        return 1;
    }
    const std::string path = AbsolutePath(inPath);
    CLvm5Doc doc;
    const OpenResult read = ReadDocumentFile(doc, path);
    if (!read.ok) {
        if (!read.message.empty())  // else the document has shown its own
            std::fprintf(stderr, "%s\n", read.message.c_str());
        return 1;
    }
    // Settled only after reading, since the record comes with the file. The value is not checked
    // here: an unusable one comes back from Evaluate as the error of each channel.
    if (!step)
        step = doc.m_record ? doc.m_record->stepMm : storedStep;
    const Evaluation ev = Evaluate(doc, *step);
    const Annotations notes = annotate ? annotate(doc, ev) : BasicAnnotations(doc);
    const std::string text = fmt == Format::Json  ? FormatJson(ev, path, &notes)
                             : fmt == Format::Csv ? FormatCsv(ev)
                                                  : FormatText(ev, path, &notes);
    if (fmt == Format::Csv)  // the CSV has no room for reasons
        for (const ChannelResult& ch : ev.channels)
            if (!ch.Evaluable())
                std::fprintf(stderr, "%s: %s\n", ch.info->name, ch.error.c_str());
    // A channel that could not be evaluated does not count as a failure; from here only the write
    // decides the result.
    return WriteResult(text, out) ? 0 : 1;
}
