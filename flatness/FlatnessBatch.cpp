/*
 * Runs one flatness job from the command line: settles the output format, loads the job, evaluates
 * it, builds the whole report in memory and writes it in one go. An unknown format, a job that
 * does not load or a failed evaluation ends the run with 1 before anything is written to out.
 */
#include "FlatnessBatch.h"

#include <filesystem>
#include <system_error>

#include "FlatnessReport.h"
#include "JobFile.h"
#include "Report.h"

namespace lvm5::flat {

int FlatnessBatch(const std::string& jobPath, const std::optional<std::string>& format,
                  const Options& options, std::FILE* out) {
    eval::Format fmt = eval::Format::Text;
    if (format && !eval::ParseFormat(*format, fmt)) {
        std::fprintf(stderr, "出力形式は text, csv, json のいずれかです。(--format %s)\n",
                     format->c_str());
        return 1;
    }
    std::error_code ec;
    // With the error_code overload a failure does not throw; the path as given is then loaded and
    // reported instead.
    const std::filesystem::path abs = std::filesystem::absolute(jobPath, ec);
    const std::string path = ec ? jobPath : abs.string();
    Job job;
    if (const std::string why = LoadJobFile(path, job); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const Result r = Evaluate(job, options);
    if (!r.Ok()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), r.error.c_str());
        return 1;
    }
    const std::string text = fmt == eval::Format::Json  ? FormatJson(job, r, path)
                             : fmt == eval::Format::Csv ? FormatCsv(r)
                                                        : FormatText(job, r, path);
    if (fmt == eval::Format::Csv)  // the CSV has no room for them
        for (const std::string& w : r.warnings)
            std::fprintf(stderr, "%s\n", w.c_str());
    // Flushed here because a full disk may only show when the buffered text is written out.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        std::fprintf(stderr, "評価結果を出力できませんでした。\n");
        return 1;
    }
    return 0;
}

}  // namespace lvm5::flat
