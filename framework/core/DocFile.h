#pragma once
// Reading and writing a document's file, with the framework's failure texts.
// The file commands (New, Open, Save, Save As) sit on these; so does the CSV
// report, through CAtomicFile.
#include <sys/types.h>
#include <string>

#include "Archive.h"
#include "AtomicFile.h"

class CDocument;

// The file-error text for a failure of the file system, naming the file by its
// full path and the cause. writing: the failure happened while creating or
// writing the file (some causes read differently then).
std::string FileErrorText(CFileException::Cause cause, int osError, const std::string& fullPath,
                          bool writing);

// Framework texts of the file commands.
extern const char* const kTextUnexpectedFormat;  // "予期しないﾌｧｲﾙ形式です。"
extern const char* const kTextOpenFailed;  // "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。"
extern const char* const kTextSaveFailed;  // "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。"

struct OpenResult {
    bool ok = false;
    // What to show (caption: the application name); empty when nothing is to
    // be shown, on success or after the document showed its own message.
    std::string message;
    // False: the file could not even be opened, the document is untouched.
    // True: reading began and failed part-way; the caller resets the
    // document to untitled.
    bool readBegun = false;
};

// Opens absPath for reading (others may read meanwhile, not write) and reads
// it through doc.Serialize. A file of 0 bytes is accepted without reading.
OpenResult ReadDocumentFile(CDocument& doc, const std::string& absPath);

// Whether a and b name one file (the same device and inode), also through a
// symbolic or hard link; false when either does not exist.
bool IsSameFile(const std::string& a, const std::string& b);
// The refusal of a batch export whose output is its own input.
std::string SameAsInputText(const std::string& outPath);

struct SaveResult {
    bool ok = false;
    std::string message;  // empty on success or when the document showed its own
};

// Writes doc through Serialize to absPath, atomically: on any failure the
// previous file is intact and no temporary file is left behind.
SaveResult WriteDocumentFile(CDocument& doc, const std::string& absPath);
