// The settings file of 80,000 entries in 4 sections, read, and saved with
// one value changed. The baselines are the least each job needs: for the
// reading, one read of the file's bytes and one pass that finds each line
// and its "="; for the save, the same read and pass plus one write of the
// file's bytes and one fdatasync. Reading and saving go up with the file's
// size alone, so the ratio stays the same for larger files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "ProfileFile.h"
#include "TestEnv.h"

namespace {

constexpr int kSections = 4;
constexpr int kEntries = 20000;

std::string SettingsText() {
    std::string text;
    for (int s = 0; s < kSections; ++s) {
        text += "\n[Section" + std::to_string(s) + "]\n";
        for (int e = 0; e < kEntries; ++e)
            text += "Entry" + std::to_string(e) + "=/home/u/data/" + std::to_string(e) + ".lv5\n";
    }
    return text;
}

// One read of the whole file and one pass over its lines.
std::size_t ReadAndSplit(const std::string& path, std::string& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    std::size_t entries = 0;
    const char* p = buffer.data();
    const char* end = p + (n > 0 ? n : 0);
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!eol)
            eol = end;
        if (std::memchr(p, '=', eol - p))
            ++entries;
        p = eol + 1;
    }
    return entries;
}

void ReadSettings(benchmark::State& state) {
    lvm5::test::TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    lvm5::test::WriteWholeFile(path, SettingsText());
    for (auto _ : state) {
        CProfileFile profile(path);
        benchmark::DoNotOptimize(profile.Get("Section3", "Entry19999"));
    }
}

void ReadSettings_Baseline(benchmark::State& state) {
    lvm5::test::TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    const std::string text = SettingsText();
    lvm5::test::WriteWholeFile(path, text);
    std::string buffer(text.size() + 1, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAndSplit(path, buffer));
}

void SaveSettings(benchmark::State& state) {
    lvm5::test::TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    lvm5::test::WriteWholeFile(path, SettingsText());
    int k = 0;
    for (auto _ : state) {
        CProfileFile profile(path);
        profile.Set("Section2", "Entry7", std::to_string(++k));
        if (!profile.Save()) {
            state.SkipWithError("the settings were not saved");
            break;
        }
    }
}

void SaveSettings_Baseline(benchmark::State& state) {
    lvm5::test::TempDir dir;
    const std::string path = dir.File("lvm5.ini");
    const std::string text = SettingsText();
    lvm5::test::WriteWholeFile(path, text);
    std::string buffer(text.size() + 1, '\0');
    const std::string out = dir.File("out");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadAndSplit(path, buffer));
        const int fd = ::open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::fdatasync(fd) != 0) {
            state.SkipWithError("write failed");
            ::close(fd);
            break;
        }
        ::close(fd);
    }
}

BENCHMARK(ReadSettings)->UseRealTime()->MinTime(1.0);
BENCHMARK(ReadSettings_Baseline)->UseRealTime()->MinTime(1.0);
BENCHMARK(SaveSettings)->UseRealTime()->MinTime(1.0);
BENCHMARK(SaveSettings_Baseline)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::RatioStyle style;
    style.ratioDecimals = 1;
    style.timeDivisor = 1e6;  // ns to ms
    style.unit = "ms";
    lvm5::bench::PrintRatioLine(reporter,
                                {"80,000 entries read", "ReadSettings/min_time:1.000/real_time",
                                 "ReadSettings_Baseline/min_time:1.000/real_time"},
                                style);
    lvm5::bench::PrintRatioLine(
        reporter,
        {"80,000 entries, one changed and saved", "SaveSettings/min_time:1.000/real_time",
         "SaveSettings_Baseline/min_time:1.000/real_time"},
        style);
    return 0;
}
