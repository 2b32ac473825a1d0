/*
 * Runs a comparison of measurement files from the command line. The arguments become a list of
 * files with a parallel list of direction flags; each file is read into its own document,
 * described as a RunInput, and the whole set is checked before it is compared and formatted. A
 * failure at any stage before the output prints its message to standard error and returns 1 with
 * nothing written to out.
 */
#include "CompareBatch.h"

#include <memory>

#include "BatchIo.h"
#include "CompareReport.h"
#include "Lvm5Doc.h"

namespace lvm5::eval {

ParsedCompareArgs ParseCompareArgs(const std::vector<std::string>& args) {
    ParsedCompareArgs parsed;
    CompareArgs& a = parsed.args;
    bool backward = false;
    // Returns a copy of parsed with the message set, so a refusal still carries the arguments read
    // so far; a caller must test error before using args.
    auto fail = [&parsed](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A switch's value is the next argument, even one beginning with "-".
        const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (arg == "--compare") {
            continue;
        } else if (arg == "--backward") {
            // The flag waits for the next file and is cleared there: "--backward A B" gives the
            // flags true, false. Other switches may stand between it and its file.
            if (backward)
                return fail("--backward が続けて指定されています。");
            backward = true;
        } else if (arg == "--swap-roles") {
            a.swapRoles = true;
        } else if (arg == "--kind") {
            const std::optional<CompareKind> kind = value ? ParseCompareKind(*value) : std::nullopt;
            if (!kind)
                return fail(
                    "比較の種類は repeat, level-reversal, straightedge-reversal のいずれかです。"
                    " (--kind " +
                    (value ? *value : std::string()) + ")");
            a.kind = *kind;
            ++i;
        } else if (arg == "--step") {
            const std::optional<double> step = value ? ParseStepLength(*value) : std::nullopt;
            if (!step)
                return fail(std::string(kTextBadStep) + " (--step " +
                            (value ? *value : std::string()) + ")");
            a.stepMm = step;
            ++i;
        } else if (arg == "--format") {
            if (!value || !ParseFormat(*value, a.format))
                return fail(std::string(kTextBadFormat3) + " (--format " +
                            (value ? *value : std::string()) + ")");
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is only one character long, so it is not refused here but taken as a file
            // name.
            return fail("--compare と一緒に使えないオプションです: " + arg);
        } else {
            a.files.push_back(arg);
            a.backward.push_back(backward);
            backward = false;
        }
    }
    if (backward)
        return fail("--backward の後に測定ファイルがありません。");
    if (a.files.size() < kMinRuns)
        return fail(kTextTooFewRuns);
    if (a.files.size() > kMaxRuns)
        return fail(kTextTooManyRuns);
    return parsed;
}

}  // namespace lvm5::eval

using namespace lvm5::eval;

int CompareBatch(const std::vector<std::string>& args, double storedStep, std::FILE* out) {
    const ParsedCompareArgs parsed = ParseCompareArgs(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 1;
    }
    const CompareArgs& a = parsed.args;
    // Keeps the documents alive, each at a fixed address while the vector grows, because the runs
    // hold raw channel pointers obtained from them.
    std::vector<std::unique_ptr<CLvm5Doc>> docs;
    std::vector<RunInput> runs;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        auto doc = std::make_unique<CLvm5Doc>();
        RunInput run;
        run.name = AbsolutePath(a.files[i]);
        if (const std::string why = ReadMeasurementFile(run.name, *doc); !why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        run.backward = a.backward[i];
        // --step, else the step the file's record keeps, else the setting.
        run.stepMm = a.stepMm ? *a.stepMm : doc->m_record ? doc->m_record->stepMm : storedStep;
        run.points = doc->m_nDataCount;
        for (std::size_t c = 0; c < kChannelCount; ++c)
            run.channels[c] = ChannelReadings(*doc, c);
        // With a channel array missing, the run counts as having no points, so no null pointer is
        // read later; CheckRuns then refuses it if the first run has another count.
        if (run.points > 0 &&
            !(run.channels[0] && run.channels[1] && run.channels[2] && run.channels[3]))
            run.points = 0;
        runs.push_back(std::move(run));
        docs.push_back(std::move(doc));
    }
    if (const std::string why = CheckRuns(a.kind, runs); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const Comparison cmp = Compare(a.kind, runs, a.swapRoles);
    const std::string text = a.format == Format::Json  ? FormatCompareJson(cmp)
                             : a.format == Format::Csv ? FormatCompareCsv(cmp)
                                                       : FormatCompareText(cmp);
    // Such a channel does not change the exit code: a level reversal reports its linear channels
    // here and still returns 0 once the CSV is written.
    if (a.format == Format::Csv)  // the CSV has no room for reasons
        for (const ChannelComparison& ch : cmp.channels)
            if (!ch.Evaluable())
                std::fprintf(stderr, "%s: %s\n", ch.info->name, ch.error.c_str());
    return WriteResult(text, out) ? 0 : 1;
}
