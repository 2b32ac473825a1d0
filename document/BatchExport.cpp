#include "BatchExport.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "DocFile.h"
#include "Lvm5Doc.h"

namespace {

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.string();
}

}  // namespace

int ExportCsvBatch(const std::string& outPath, const std::string& inPath) {
    // Writing the report would replace the measurement it is made from.
    if (IsSameFile(outPath, inPath)) {
        std::fprintf(stderr, "%s\n", SameAsInputText(Absolute(outPath)).c_str());
        return 1;
    }
    CLvm5Doc doc;
    const OpenResult read = ReadDocumentFile(doc, Absolute(inPath));
    if (!read.ok) {
        if (!read.message.empty())  // else the document has shown its own
            std::fprintf(stderr, "%s\n", read.message.c_str());
        return 1;
    }
    std::string error;
    if (!doc.WriteCsv(Absolute(outPath), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
