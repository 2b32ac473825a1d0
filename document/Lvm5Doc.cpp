#include "Lvm5Doc.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Archive.h"
#include "Conditions.h"
#include "Format.h"
#include "Lv5Record.h"
#include "Lv5Trailer.h"
#include "MeasureRules.h"
#include "Prompts.h"

namespace {

constexpr float kMaxFloor = -10000.0f;
constexpr float kMinStart = std::numeric_limits<float>::max();  // 0x7F7FFFFF
constexpr int kArrayCount = 5;

const char* const kOverwriteQuestion = "%s（%d 点）を新しい測定データ（%d 点）で上書きしますか？";
const char* const kRestoredWithoutNameText =
    "復元用データのサンプル名は使えないため、サンプル名なしで復元しました。\n";

}  // namespace

std::function<bool(int, std::uint64_t)> CLvm5Doc::s_allocHook;

// Five arrays of one capacity, all or none; released by the destructor unless
// handed to the document.
struct CLvm5Doc::Arrays {
    float* p[kArrayCount] = {};
    std::int64_t capacity = 0;

    Arrays() = default;
    Arrays(const Arrays&) = delete;
    Arrays& operator=(const Arrays&) = delete;
    ~Arrays() { Release(); }

    void Release() {
        for (float*& a : p) {
            std::free(a);
            a = nullptr;
        }
        capacity = 0;
    }

    // zeroed: every value 0 (calloc, which leaves fresh pages of a large
    // request untouched); otherwise the caller defines every value itself.
    bool Allocate(std::uint64_t bytes, bool zeroed = true) {
        Release();
        const std::size_t count = bytes / sizeof(float);
        if (bytes > std::numeric_limits<std::size_t>::max())
            return false;
        for (int i = 0; i < kArrayCount; ++i) {
            if (s_allocHook && !s_allocHook(i, bytes)) {
                Release();
                return false;
            }
            const std::size_t n = count ? count : 1;
            p[i] = static_cast<float*>(zeroed ? std::calloc(n, sizeof(float))
                                              : std::malloc(n * sizeof(float)));
            if (!p[i]) {
                Release();
                return false;
            }
        }
        capacity = static_cast<std::int64_t>(count);
        return true;
    }
};

// What a run replaced, kept until it ends.
struct CLvm5Doc::Kept {
    Arrays arrays;
    std::int32_t count = 0;
    float stats[13] = {};
    std::optional<std::time_t> time;
    std::string sampleName;
    std::optional<lvm5::Lv5Record> record;
    bool runOverFile = false;
};

namespace {
// The statistics members, in one order for keeping and restoring them.
template <class Doc>
auto StatisticsOf(Doc& d) {
    return std::array{&d.m_fXStart,   &d.m_fXEnd,    &d.m_fXStep,  &d.m_fHorzMin, &d.m_fHorzMax,
                      &d.m_fVertMin,  &d.m_fVertMax, &d.m_fYawMin, &d.m_fYawMax,  &d.m_fPitchMin,
                      &d.m_fPitchMax, &d.m_fAllMin,  &d.m_fAllMax};
}
}  // namespace

CLvm5Doc::CLvm5Doc() {
    // A document never measured shows the statistics of an empty measurement.
    CalcStatistics();
}

CLvm5Doc::~CLvm5Doc() {
    FreeArrays();
}

bool CLvm5Doc::OnNewDocument() {
    m_bRunOverFile = false;
    return CDocument::OnNewDocument();
}

int CLvm5Doc::ConfirmSaveInPlace() {
    if (!m_bRunOverFile)
        return IDYES;
    // A habitual Ctrl+S after a run (perhaps an aborted one) would otherwise
    // write it over the good file it replaced on screen.
    const std::string& path = GetPathName();
    // Both counts, and No by default: Enter on a habit never writes a short
    // run over a long measurement.
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string text =
        lvm5::FormatC(kOverwriteQuestion, name.c_str(), m_nFileDataCount, m_nDataCount);
    const int answer = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES)
        m_bRunOverFile = false;
    return answer;
}

void CLvm5Doc::OnDocumentSaved() {
    m_bRunOverFile = false;
    // The file is renamed into place and its folder synced by now.
    if (m_onMeasurementSafe)
        m_onMeasurementSafe(true);
}

void CLvm5Doc::OnChangesDiscarded() {
    if (m_onMeasurementSafe)
        m_onMeasurementSafe(false);
}

CLvm5Doc::RunStart CLvm5Doc::StartRun(const std::function<bool()>& mayReplace) {
    Arrays arrays;
    if (!arrays.Allocate((static_cast<std::uint64_t>(g_nDivisionCount) + 10) * sizeof(float)))
        return RunStart::NoMemory;
    if (mayReplace && !mayReplace())
        return RunStart::Declined;
    auto kept = std::make_unique<Kept>();
    for (int i = 0; i < kArrayCount; ++i)
        kept->arrays.p[i] = std::exchange(*ArrayMembers()[i], nullptr);
    kept->arrays.capacity = std::exchange(m_nCapacity, 0);
    kept->count = m_nDataCount;
    const auto stats = StatisticsOf(*this);
    for (std::size_t k = 0; k < stats.size(); ++k)
        kept->stats[k] = *stats[k];
    kept->time = m_timeMeasured;
    kept->sampleName = m_strSampleName;
    kept->record = m_record;
    kept->runOverFile = m_bRunOverFile;
    m_pKept = std::move(kept);
    // Before the first run over it, the points shown are the file's.
    if (!m_bRunOverFile)
        m_nFileDataCount = m_nDataCount;

    Adopt(arrays);
    m_nDataCount = 0;
    m_timeMeasured = std::time(nullptr);
    m_strSampleName = g_strSampleName;
    m_record = lvm5::g_recordDefaults;
    m_bRunOverFile = !GetPathName().empty();
    return RunStart::Started;
}

void CLvm5Doc::EndRun(std::int32_t points) {
    std::unique_ptr<Kept> kept = std::move(m_pKept);
    if (points > 0 || !kept) {
        m_nDataCount = points;
        CalcStatistics();
        return;
    }
    Adopt(kept->arrays);
    m_nDataCount = kept->count;
    const auto stats = StatisticsOf(*this);
    for (std::size_t k = 0; k < stats.size(); ++k)
        *stats[k] = kept->stats[k];
    m_timeMeasured = kept->time;
    m_strSampleName = kept->sampleName;
    m_record = kept->record;
    m_bRunOverFile = kept->runOverFile;
}

bool CLvm5Doc::RestoreRun(std::uint16_t divisionCount, const std::string& sampleName,
                          std::optional<std::time_t> startTime,
                          const std::vector<StoredPoint>& points) {
    const auto n = static_cast<std::int64_t>(points.size());
    Arrays arrays;
    const std::int64_t room = std::max<std::int64_t>(n, divisionCount) + 10;
    if (n > std::numeric_limits<std::int32_t>::max() ||
        !arrays.Allocate(static_cast<std::uint64_t>(room) * sizeof(float))) {
        UserPrompts().MessageBox(lvm5::kAllocFailedText, lvm5::kWarningCaption,
                                 MB_OK | MB_ICONWARNING);
        return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const StoredPoint& p = points[i];
        arrays.p[0][i] = p.time;
        arrays.p[1][i] = p.horz;
        arrays.p[2][i] = p.vert;
        arrays.p[3][i] = p.yaw;
        arrays.p[4][i] = p.pitch;
    }
    Adopt(arrays);
    m_nDataCount = static_cast<std::int32_t>(n);
    m_timeMeasured = startTime;
    // The journal's check only says the bytes are as written; the name must
    // still be one the conditions dialog could have accepted.
    const lvm5::SampleNameProblem problem = lvm5::CheckSampleName(sampleName);
    m_strSampleName = problem == lvm5::SampleNameProblem::None ? sampleName : std::string();
    m_record = lvm5::g_recordDefaults;
    m_bRunOverFile = false;
    CalcStatistics();
    if (problem != lvm5::SampleNameProblem::None)
        UserPrompts().MessageBox(
            kRestoredWithoutNameText + std::string(lvm5::SampleNameProblemText(problem)),
            lvm5::kWarningCaption, MB_OK | MB_ICONWARNING);
    return true;
}

std::array<float**, 5> CLvm5Doc::ArrayMembers() {
    return {&m_pfTimes, &m_pfHorz, &m_pfVert, &m_pfYaw, &m_pfPitch};
}

void CLvm5Doc::Adopt(Arrays& arrays) {
    FreeArrays();
    const auto mine = ArrayMembers();
    for (int i = 0; i < kArrayCount; ++i) {
        *mine[i] = arrays.p[i];
        arrays.p[i] = nullptr;
    }
    m_nCapacity = arrays.capacity;
    arrays.capacity = 0;
}

bool CLvm5Doc::AllocArrays(std::uint64_t bytesPerArray) {
    FreeArrays();
    Arrays arrays;
    if (!arrays.Allocate(bytesPerArray))
        return false;
    Adopt(arrays);
    return true;
}

void CLvm5Doc::FreeArrays() {
    for (float** a : {&m_pfTimes, &m_pfHorz, &m_pfVert, &m_pfYaw, &m_pfPitch}) {
        std::free(*a);
        *a = nullptr;
    }
    m_nCapacity = 0;
}

bool CLvm5Doc::PrepareData() {
    return PrepareData(static_cast<std::int64_t>(g_nDivisionCount));
}

bool CLvm5Doc::PrepareData(std::int64_t count) {
    FreeArrays();
    // N + 10 values in 64 bits: a count of 2147483647 does not overflow.
    constexpr std::int64_t kMostValues = std::numeric_limits<std::int64_t>::max() / 8;
    const std::int64_t values =
        count < 0 ? std::max<std::int64_t>(count + 10, 0) : std::min(count, kMostValues) + 10;
    if (count > kMostValues || !AllocArrays(static_cast<std::uint64_t>(values) * sizeof(float))) {
        m_nDataCount = 0;  // no arrays, no points: nothing may read the old count
        return false;
    }
    m_timeMeasured = std::time(nullptr);
    m_strSampleName = g_strSampleName;
    return true;
}

namespace {

// The running value is replaced only by a strictly better element, first to
// last. Thirty-two running values over interleaved elements end on the same
// number: NaN never replaces and equal non-zero floats have the same bits.
// Only for a zero result does the order choose between 0.0 and -0.0: the
// first zero element is the one that was taken (nothing after it was better).
typedef float Float8 __attribute__((vector_size(32)));

// The scan is also built for AVX2, chosen at load time where the processor
// has it: the same comparisons, twice as wide.
#if defined(__x86_64__)
#define LVM5_WITH_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define LVM5_WITH_AVX2
#endif

struct Bounds {
    float min, max;
};

float FirstZero(const float* v, std::int32_t n, float result) {
    if (result != 0.0f)
        return result;
    for (std::int32_t i = 0; i < n; ++i)
        if (v[i] == 0.0f)
            return v[i];
    return result;
}

// Minimum and maximum in one pass, going on from the running values b; the
// sign of a zero result is settled by FirstZero over the whole array.
LVM5_WITH_AVX2 Bounds ScanOn(const float* v, std::int32_t n, Bounds b) {
    const Float8 lo0 = {b.min, b.min, b.min, b.min, b.min, b.min, b.min, b.min};
    const Float8 hi0 = {b.max, b.max, b.max, b.max, b.max, b.max, b.max, b.max};
    Float8 lo[4] = {lo0, lo0, lo0, lo0};
    Float8 hi[4] = {hi0, hi0, hi0, hi0};
    std::int64_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            Float8 x;
            std::memcpy(&x, v + i + 8 * k, sizeof x);
            lo[k] = x < lo[k] ? x : lo[k];
            hi[k] = x > hi[k] ? x : hi[k];
        }
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j) {
            b.min = lo[k][j] < b.min ? lo[k][j] : b.min;
            b.max = hi[k][j] > b.max ? hi[k][j] : b.max;
        }
    for (; i < n; ++i) {
        b.min = v[i] < b.min ? v[i] : b.min;
        b.max = v[i] > b.max ? v[i] : b.max;
    }
    return b;
}

Bounds Scan(const float* v, std::int32_t n) {
    Bounds b = ScanOn(v, n, Bounds{kMinStart, kMaxFloor});
    b.min = FirstZero(v, n, b.min);
    b.max = FirstZero(v, n, b.max);
    return b;
}

// 0, 1, 2, ... n - 1, four at a time (the integer conversion rounds as the
// scalar one does). The stores bypass the cache: nothing reads the sequence
// soon, and the channels just read stay cached.
void FillSequence(float* out, std::int32_t n) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    for (; i < n && reinterpret_cast<std::uintptr_t>(out + i) % 16 != 0; ++i)
        out[i] = static_cast<float>(i);
    const auto first = static_cast<int>(i);
    __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
    const __m128i four = _mm_set1_epi32(4);
    for (; i + 4 <= n; i += 4) {
        _mm_stream_ps(out + i, _mm_cvtepi32_ps(index));
        index = _mm_add_epi32(index, four);
    }
    _mm_sfence();
#endif
    for (; i < n; ++i)
        out[i] = static_cast<float>(i);
}

}  // namespace

const float* CLvm5Doc::ChannelArray(unsigned channel) const {
    switch (channel) {
        case 2:
            return m_pfVert;
        case 3:
            return m_pfYaw;
        case 4:
            return m_pfPitch;
        default:
            return m_pfHorz;
    }
}

float CLvm5Doc::GetChannelMax(unsigned channel) const {
    const float* values = ChannelArray(channel);
    if (m_nDataCount <= 0 || !values)
        return kMaxFloor;
    return Scan(values, m_nDataCount).max;
}

float CLvm5Doc::GetChannelMin(unsigned channel) const {
    const float* values = ChannelArray(channel);
    if (m_nDataCount <= 0 || !values)
        return kMinStart;
    return Scan(values, m_nDataCount).min;
}

void CLvm5Doc::CalcStatistics() {
    // GetChannelMin and GetChannelMax of each channel, in one pass each.
    const auto bounds = [this](unsigned channel) {
        const float* values = ChannelArray(channel);
        if (m_nDataCount <= 0 || !values)
            return Bounds{kMinStart, kMaxFloor};
        return Scan(values, m_nDataCount);
    };
    float mins[4], maxs[4];
    for (unsigned c = 1; c <= 4; ++c) {
        const Bounds b = bounds(c);
        mins[c - 1] = b.min;
        maxs[c - 1] = b.max;
    }
    SetStatistics(mins, maxs);
}

// The channel bounds as given, then the overall bounds and the x extent.
void CLvm5Doc::SetStatistics(const float (&mins)[4], const float (&maxs)[4]) {
    m_fHorzMin = mins[0];
    m_fHorzMax = maxs[0];
    m_fVertMin = mins[1];
    m_fVertMax = maxs[1];
    m_fYawMin = mins[2];
    m_fYawMax = maxs[2];
    m_fPitchMin = mins[3];
    m_fPitchMax = maxs[3];

    float all = m_fHorzMax > m_fVertMax ? m_fHorzMax : m_fVertMax;
    all = all > m_fYawMax ? all : m_fYawMax;
    all = all > m_fPitchMax ? all : m_fPitchMax;
    m_fAllMax = all;
    all = m_fHorzMin < m_fVertMin ? m_fHorzMin : m_fVertMin;
    all = all < m_fYawMin ? all : m_fYawMin;
    all = all < m_fPitchMin ? all : m_fPitchMin;
    m_fAllMin = all;

    m_fXStart = 1.0f;
    m_fXStep = 1.0f;
    m_fXEnd = static_cast<float>(static_cast<std::int64_t>(m_nDataCount) + 1);
}

void CLvm5Doc::Serialize(CArchive& ar) {
    if (ar.IsLoading()) {
        LoadFrom(ar);
        return;
    }
    ar << m_nDataCount;
    for (float v : {m_fXStart, m_fXEnd, m_fXStep, m_fHorzMin, m_fHorzMax, m_fVertMin, m_fVertMax,
                    m_fYawMin, m_fYawMax, m_fPitchMin, m_fPitchMax})
        ar << v;
    const std::size_t n = m_nDataCount > 0 && m_pfHorz ? static_cast<std::size_t>(m_nDataCount) : 0;
    for (const float* a : {m_pfHorz, m_pfVert, m_pfYaw, m_pfPitch})
        if (n)
            ar.WriteFloats(a, n);
    const std::string trailer = lvm5::EncodeLv5Trailer({m_timeMeasured, m_strSampleName});
    ar.Write(trailer.data(), trailer.size());
    if (m_record) {
        const std::string block = lvm5::EncodeLv5Record(*m_record);
        ar.Write(block.data(), block.size());
    }
}

// Reads into new arrays and replaces the measurement only when the whole file
// has been read: a failed read leaves the document as it was.
void CLvm5Doc::LoadFrom(CArchive& ar) {
    std::int32_t count = 0;
    ar >> count;
    float header[11];
    for (float& v : header)
        ar >> v;  // the statistics are recomputed below; the header's are not used

    const auto bytesPerChannel = static_cast<std::uint64_t>(count) * sizeof(float);
    // A count the file cannot hold is not a measurement file: caught before
    // anything is allocated, so a huge count in a short file fails at once.
    if (count < 0 || ar.GetRemaining() / 4 < bytesPerChannel)
        throw CArchiveException(CArchiveException::endOfFile, ar.GetFile()->GetFilePath());

    Arrays arrays;
    if (!arrays.Allocate((static_cast<std::uint64_t>(count) + 10) * sizeof(float), false)) {
        UserPrompts().MessageBox(lvm5::kAllocFailedText, lvm5::kWarningCaption,
                                 MB_OK | MB_ICONWARNING);
        throw CUserException();
    }
    // Each channel is read in blocks that are scanned for the statistics
    // while they are still in the cache: the same numbers as CalcStatistics,
    // without a second pass over memory.
    const auto n = static_cast<std::size_t>(count);
    constexpr std::size_t kBlock = 32 * 1024;
    float mins[4], maxs[4];
    for (int c = 0; c < 4; ++c) {
        float* values = arrays.p[c + 1];
        Bounds b{kMinStart, kMaxFloor};
        for (std::size_t done = 0; done < n;) {
            const std::size_t want = std::min(kBlock, n - done);
            if (ar.ReadFloats(values + done, want) != want)
                throw CArchiveException(CArchiveException::endOfFile, ar.GetFile()->GetFilePath());
            b = ScanOn(values + done, static_cast<std::int32_t>(want), b);
            done += want;
        }
        mins[c] = FirstZero(values, count, b.min);
        maxs[c] = FirstZero(values, count, b.max);
    }
    FillSequence(arrays.p[0], count);
    const auto capacity = static_cast<std::size_t>(arrays.capacity);
    for (float* a : arrays.p)
        std::fill(a + n, a + capacity, 0.0f);  // room beyond the points: zero

    // The sample name and date from the trailer after the points; without a
    // valid one, the time of reading and the name in force.
    std::string tail(lvm5::kLv5TrailerMaxBytes + lvm5::kLv5RecordHeadBytes, '\0');
    tail.resize(ar.Read(tail.data(), tail.size()));
    const auto trailer = lvm5::DecodeLv5Trailer(tail);
    // The record directly after a valid trailer; a damaged one is left out.
    std::optional<lvm5::Lv5Record> record;
    if (trailer) {
        const std::size_t at = lvm5::Lv5TrailerSize(tail);
        const std::size_t size = lvm5::Lv5RecordSize(std::string_view(tail).substr(at));
        if (size > 0) {
            std::string block = tail.substr(at);
            const std::size_t have = block.size();
            block.resize(size);
            block.resize(have + ar.Read(block.data() + have, size - have));
            record = lvm5::DecodeLv5Record(block);
        }
    }

    Adopt(arrays);
    m_bRunOverFile = false;
    m_nDataCount = count;
    m_timeMeasured = trailer ? trailer->measured : std::optional<std::time_t>(std::time(nullptr));
    m_strSampleName = trailer ? trailer->sampleName : g_strSampleName;
    m_record = std::move(record);
    SetStatistics(mins, maxs);
}
