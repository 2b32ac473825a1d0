#pragma once
// What the batch forms of the evaluation share: reading a measurement file
// with a message that names it, and writing the result out checked.
#include <cstdio>
#include <optional>
#include <string>

class CLvm5Doc;

namespace lvm5::eval {

// The path made absolute (as given when that fails).
std::string AbsolutePath(const std::string& path);
// Reads absPath into doc; empty on success, else the message, which names the
// file.
std::string ReadMeasurementFile(const std::string& absPath, CLvm5Doc& doc);
// text to out, flushed; false (and a message on standard error) on failure.
bool WriteResult(const std::string& text, std::FILE* out);

// Shared refusal texts.
extern const char* const kTextBadFormat3;  // text, csv, json
extern const char* const kTextBadFormat2;  // text, json

}  // namespace lvm5::eval
