/*
 * Carries a two-line evaluation from command line to output: the arguments are parsed, both
 * measurement files are read, EvaluateTwoLines compares the chosen channel of each, and the result
 * is written as text or JSON. The first error at any stage ends the run with a message on standard
 * error and status 1, before anything has been written to out.
 */
#include "TwoLinesBatch.h"

#include "BatchIo.h"
#include "Lvm5Doc.h"
#include "TwoLinesReport.h"

namespace lvm5::eval {

ParsedTwoLineArgs ParseTwoLineArgs(const std::vector<std::string>& args) {
    ParsedTwoLineArgs parsed;
    TwoLineArgs& a = parsed.args;
    bool kindSeen = false, squareErrorSeen = false;
    // Returns a copy of parsed with the message set, so callers must look at error before they use
    // args.
    auto fail = [&parsed](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A switch's value is the next argument, even one beginning with "-".
        const bool hasValue = i + 1 < args.size();
        // Empty when the switch comes last; refuse can then still build its message.
        const std::string value = hasValue ? args[i + 1] : std::string();
        auto refuse = [&](const char* why) {
            return fail(std::string(why) + " (" + arg + " " + value + ")");
        };
        if (arg == "--squareness" || arg == "--parallelism") {
            // Dropping the leading "--" leaves the name that ParseTwoLineKind knows, so the result
            // is dereferenced unchecked. A new switch in this branch must be a name it accepts.
            const TwoLineKind kind = *ParseTwoLineKind(std::string_view(arg).substr(2));
            // Repeating the same kind is harmless; only two different kinds conflict.
            if (kindSeen && kind != a.kind)
                return fail("--squareness と --parallelism は一緒に使えません。");
            a.kind = kind;
            kindSeen = true;
        } else if (arg == "--channel") {
            const auto c = hasValue ? ParseLinearChannel(value) : std::nullopt;
            if (!c)
                return refuse("チャンネルは Horizontal か Vertical です。");
            a.channel = *c;
            // Steps over the value so that the loop does not take it for a file or another switch.
            ++i;
        } else if (arg == "--method") {
            const auto m = hasValue ? ParseMethodName(value) : std::nullopt;
            if (!m)
                return refuse("基準直線は end-point, least-squares, minimum-zone のいずれかです。");
            a.method = *m;
            ++i;
        } else if (arg == "--step1" || arg == "--step2") {
            const auto s = hasValue ? ParseStepLength(value) : std::nullopt;
            if (!s)
                return refuse(kTextBadStep);
            // The comparison serves as the index: false (0) for --step1, true (1) for --step2.
            a.stepMm[arg == "--step2"] = s;
            ++i;
        } else if (arg == "--square-error") {
            const auto e = hasValue ? ParseSeconds(value) : std::nullopt;
            if (!e)
                return refuse(kTextBadSquareError);
            a.squareErrorSec = *e;
            squareErrorSeen = true;
            ++i;
        } else if (arg == "--format") {
            // ParseFormat also knows CSV, which has no form here and is refused like an unknown
            // name.
            if (!hasValue || !ParseFormat(value, a.format) || a.format == Format::Csv)
                return refuse(kTextBadFormat2);
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("この形式と一緒に使えないオプションです: " + arg);
        } else {
            // A lone "-" also lands here, since an option needs at least two characters.
            a.files.push_back(arg);
        }
    }
    // Checked after the loop because --square-error may come before --parallelism.
    if (squareErrorSeen && a.kind != TwoLineKind::Squareness)
        return fail("--square-error は直角度 (--squareness) だけに使えます。");
    if (a.files.size() != 2)
        return fail(
            std::string(a.kind == TwoLineKind::Squareness ? "--squareness" : "--parallelism") +
            " には測定ファイルが 2 つ必要です。");
    return parsed;
}

}  // namespace lvm5::eval

using namespace lvm5::eval;

int TwoLinesBatch(const std::vector<std::string>& args, double storedStep, std::FILE* out) {
    const ParsedTwoLineArgs parsed = ParseTwoLineArgs(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 1;
    }
    const TwoLineArgs& a = parsed.args;
    CLvm5Doc docs[2];
    LineInput lines[2];
    for (std::size_t i = 0; i < 2; ++i) {
        lines[i].name = AbsolutePath(a.files[i]);
        if (const std::string why = ReadMeasurementFile(lines[i].name, docs[i]); !why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        lines[i].stepMm = a.stepMm[i]        ? *a.stepMm[i]
                          : docs[i].m_record ? docs[i].m_record->stepMm
                                             : storedStep;
        lines[i].points = docs[i].m_nDataCount;
        lines[i].readings = ChannelReadings(docs[i], a.channel);
    }
    const TwoLineOutcome o =
        EvaluateTwoLines(a.kind, a.channel, a.method, lines[0], lines[1], a.squareErrorSec);
    if (!o.error.empty()) {
        std::fprintf(stderr, "%s\n", o.error.c_str());
        return 1;
    }
    const std::string text = a.format == Format::Json
                                 ? FormatTwoLinesJson(o.result)
                                 : FormatTwoLinesText(o.result, lines[0].name, lines[1].name);
    return WriteResult(text, out) ? 0 : 1;
}
