// Reading and writing a .lv5 of 1,000,000 points and its CSV report, each
// against a baseline in the same run: the same bytes moved by one read or
// write. The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Archive.h"
#include "BenchSupport.h"
#include "Conditions.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "Prompts.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPoints = 1000000;

const fs::path& Dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("lvm5-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A measurement of readings around a straight line, with a little noise.
void Fill(CLvm5Doc* d) {
    d->PrepareData(kPoints);
    std::mt19937 rng(7);
    std::normal_distribution<float> dist(0.0f, 40.0f);
    for (int i = 0; i < kPoints; ++i) {
        d->m_pfTimes[i] = static_cast<float>(i);
        d->m_pfHorz[i] = dist(rng);
        d->m_pfVert[i] = dist(rng);
        d->m_pfYaw[i] = dist(rng);
        d->m_pfPitch[i] = dist(rng);
    }
    d->m_nDataCount = kPoints;
    d->CalcStatistics();
}

CLvm5Doc& Measured() {
    static CLvm5Doc doc;
    static const bool filled = (Fill(&doc), true);
    (void)filled;
    return doc;
}

std::string FileBytes() {
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    Measured().Serialize(ar);
    ar.Close();
    return std::string(mem.Bytes().begin(), mem.Bytes().end());
}

std::string CsvBytes() {
    const fs::path p = Dir() / "ref.csv";
    Measured().WriteCsv(p.string());
    std::string out(fs::file_size(p), '\0');
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (::read(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
        std::abort();
    ::close(fd);
    return out;
}

void WriteAtOnce(const fs::path& p, const std::string& bytes, bool sync) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

// ---- .lv5 read
// The baseline is one read of the file's bytes into a buffer that is already
// in memory: the cost of moving the bytes alone. Fresh pages would cost more
// than the read itself on these machines, and the reader's arrays come from
// memory the allocator has kept (only the first read of a run faults them in).
// The buffer is page-aligned, the layout at which the kernel's copy runs at
// its best: a destination 1 to 31 bytes past the source's offset in its page
// is about ten times slower.
void Lv5Read_Baseline(benchmark::State& state) {
    const fs::path p = Dir() / "read.lv5";
    WriteAtOnce(p, FileBytes(), false);
    const auto size = static_cast<std::size_t>(fs::file_size(p));
    constexpr std::size_t kPage = 4096;
    const std::size_t rounded = (size + kPage - 1) / kPage * kPage;
    const std::unique_ptr<char, decltype(&std::free)> buf(
        static_cast<char*>(std::aligned_alloc(kPage, rounded)), &std::free);
    std::memset(buf.get(), 0, rounded);
    for (auto _ : state) {
        const int fd = ::open(p.c_str(), O_RDONLY);
        if (::read(fd, buf.get(), size) != static_cast<ssize_t>(size))
            std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(buf.get());
    }
}
void Lv5Read(benchmark::State& state) {
    const fs::path p = Dir() / "read.lv5";
    WriteAtOnce(p, FileBytes(), false);
    for (auto _ : state) {
        CLvm5Doc doc;
        if (!ReadDocumentFile(doc, p.string()).ok)
            std::abort();
        benchmark::DoNotOptimize(doc.m_fAllMax);
    }
}

// ---- .lv5 write through the archive, no sync
void Lv5Write_Baseline(benchmark::State& state) {
    const std::string bytes = FileBytes();
    for (auto _ : state)
        WriteAtOnce(Dir() / "write.lv5", bytes, false);
}
void Lv5Write(benchmark::State& state) {
    CLvm5Doc& doc = Measured();
    const std::string p = (Dir() / "write.lv5").string();
    for (auto _ : state) {
        CPosixFile file;
        file.Open(p, CPosixFile::modeWrite | CPosixFile::modeCreate);
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
        ar.Close();
    }
}

// ---- Save: the whole atomic write (temporary, fsync, rename, folder fsync)
void Lv5Save_Baseline(benchmark::State& state) {
    const std::string bytes = FileBytes();
    for (auto _ : state) {
        WriteAtOnce(Dir() / "save.tmp", bytes, true);
        fs::rename(Dir() / "save.tmp", Dir() / "save.lv5");
    }
}
void Lv5Save(benchmark::State& state) {
    CLvm5Doc& doc = Measured();
    const std::string p = (Dir() / "save.lv5").string();
    for (auto _ : state)
        if (!WriteDocumentFile(doc, p).ok)
            std::abort();
}

// ---- CSV report (the writer syncs; so does its baseline)
void Csv_Baseline(benchmark::State& state) {
    const std::string bytes = CsvBytes();
    for (auto _ : state) {
        WriteAtOnce(Dir() / "csv.tmp", bytes, true);
        fs::rename(Dir() / "csv.tmp", Dir() / "out.csv");
    }
}
void Csv(benchmark::State& state) {
    CLvm5Doc& doc = Measured();
    const std::string p = (Dir() / "out.csv").string();
    for (auto _ : state)
        if (!doc.WriteCsv(p))
            std::abort();
}

BENCHMARK(Lv5Read_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lv5Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lv5Write_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lv5Write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lv5Save_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lv5Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Csv_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Csv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    std::vector<lvm5::bench::RatioPair> pairs;
    for (const char* name : {"Lv5Read", "Lv5Write", "Lv5Save", "Csv"})
        pairs.push_back(lvm5::bench::RealTimePair(name));
    pairs.push_back(lvm5::bench::CpuTimePair("Csv"));
    lvm5::bench::RatioStyle style;
    style.labelWidth = 10;
    lvm5::bench::PrintRatioTable(reporter, "ratio to baseline (1,000,000 points)", pairs, style);
    fs::remove_all(Dir());
    return 0;
}
