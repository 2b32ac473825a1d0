/*
 * Resolves paths, loads a measurement file with a failure message that names it, and writes
 * finished output; each outcome comes back as a return value, so the caller decides the exit code.
 */
#include "BatchIo.h"

#include <filesystem>
#include <system_error>

#include "DocFile.h"
#include "Lvm5Doc.h"

namespace lvm5::eval {

const char* const kTextBadFormat3 = "出力形式は text, csv, json のいずれかです。";
const char* const kTextBadFormat2 = "出力形式は text, json のいずれかです。";

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.string();
}

std::string ReadMeasurementFile(const std::string& absPath, CLvm5Doc& doc) {
    const OpenResult read = ReadDocumentFile(doc, absPath);
    if (read.ok)
        return {};
    const std::string why = read.message.empty() ? kTextOpenFailed : read.message;
    // Most of the framework's texts name the file already; the format's does not.
    return why.find(absPath) != std::string::npos ? why : absPath + ": " + why;
}

bool WriteResult(const std::string& text, std::FILE* out) {
    // The flush belongs to the check: fwrite can accept text into its buffer that later fails to
    // reach a full disk or a closed pipe.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        std::fprintf(stderr, "評価結果を出力できませんでした。\n");
        return false;
    }
    return true;
}

}  // namespace lvm5::eval
