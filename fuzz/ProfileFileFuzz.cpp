// Settings files of arbitrary bytes, and an arbitrary value written into one.
// What is read is written back so that it reads the same and writes the same
// again (no line takes in the next, nothing is lost or changed); a value the
// program writes after what was there reads back exactly as written, here
// and after the file is written once more.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProfileFile.h"

namespace {
void Require(bool ok) {
    if (!ok)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(64);
    const std::string entry = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRandomLengthString(256);
    const std::string hand = in.ConsumeRemainingBytesAsString();

    // No file: the reading is of the text alone.
    CProfileFile profile("/nonexistent/lvm5-fuzz/lvm5.ini");
    profile.Parse(hand);
    const std::string text = profile.Text();
    CProfileFile again("/nonexistent/lvm5-fuzz/lvm5.ini");
    again.Parse(text);
    Require(again.Text() == text);

    profile.Set(section, entry, value);
    const std::string written = profile.Text();
    again.Parse(written);
    Require(again.Get(section, entry) == value);
    Require(again.Text() == written);
    return 0;
}
