#include "Lvm5Doc.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "Archive.h"
#include "Conditions.h"
#include "Prompts.h"

namespace {

constexpr float kMaxFloor = -10000.0f;
constexpr float kMinStart = std::numeric_limits<float>::max();  // 0x7F7FFFFF
constexpr int kArrayCount = 5;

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

    bool Allocate(std::uint64_t bytes) {
        Release();
        // calloc: zero-filled without touching the pages of a large request.
        const std::size_t count = bytes / sizeof(float);
        if (bytes > std::numeric_limits<std::size_t>::max())
            return false;
        for (int i = 0; i < kArrayCount; ++i) {
            if (s_allocHook && !s_allocHook(i, bytes)) {
                Release();
                return false;
            }
            p[i] = static_cast<float*>(std::calloc(count ? count : 1, sizeof(float)));
            if (!p[i]) {
                Release();
                return false;
            }
        }
        capacity = static_cast<std::int64_t>(count);
        return true;
    }
};

CLvm5Doc::CLvm5Doc() {
    // A document never measured shows the statistics of an empty measurement.
    CalcStatistics();
}

CLvm5Doc::~CLvm5Doc() {
    FreeArrays();
}

bool CLvm5Doc::OnNewDocument() {
    return CDocument::OnNewDocument();
}

void CLvm5Doc::Adopt(Arrays& arrays) {
    FreeArrays();
    float** mine[kArrayCount] = {&m_pfTimes, &m_pfHorz, &m_pfVert, &m_pfYaw, &m_pfPitch};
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
    const std::int64_t values = count + 10 > 0 ? count + 10 : 0;
    if (!AllocArrays(static_cast<std::uint64_t>(values) * sizeof(float)))
        return false;
    m_timeMeasured = std::time(nullptr);
    m_strSampleName = g_strSampleName;
    return true;
}

float CLvm5Doc::GetChannelMax(unsigned channel) const {
    const float* values = channel == 2   ? m_pfVert
                          : channel == 3 ? m_pfYaw
                          : channel == 4 ? m_pfPitch
                                         : m_pfHorz;
    float result = kMaxFloor;
    if (m_nDataCount <= 0 || !values)
        return result;
    for (std::int32_t i = 0; i < m_nDataCount; ++i)
        if (values[i] > result)
            result = values[i];
    return result;
}

float CLvm5Doc::GetChannelMin(unsigned channel) const {
    const float* values = channel == 2   ? m_pfVert
                          : channel == 3 ? m_pfYaw
                          : channel == 4 ? m_pfPitch
                                         : m_pfHorz;
    float result = kMinStart;
    if (m_nDataCount <= 0 || !values)
        return result;
    for (std::int32_t i = 0; i < m_nDataCount; ++i)
        if (values[i] < result)
            result = values[i];
    return result;
}

void CLvm5Doc::CalcStatistics() {
    m_fHorzMin = GetChannelMin(1);
    m_fHorzMax = GetChannelMax(1);
    m_fVertMin = GetChannelMin(2);
    m_fVertMax = GetChannelMax(2);
    m_fYawMin = GetChannelMin(3);
    m_fYawMax = GetChannelMax(3);
    m_fPitchMin = GetChannelMin(4);
    m_fPitchMax = GetChannelMax(4);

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
    if (!arrays.Allocate((static_cast<std::uint64_t>(count) + 10) * sizeof(float))) {
        UserPrompts().MessageBox("領域が確保できませんでした。", "WARNING", MB_OK | MB_ICONWARNING);
        throw CUserException();
    }
    const auto n = static_cast<std::size_t>(count);
    for (int i = 1; i < kArrayCount; ++i)
        if (ar.ReadFloats(arrays.p[i], n) != n)
            throw CArchiveException(CArchiveException::endOfFile, ar.GetFile()->GetFilePath());
    for (std::size_t i = 0; i < n; ++i)
        arrays.p[0][i] = static_cast<float>(i);

    Adopt(arrays);
    m_nDataCount = count;
    m_timeMeasured = std::time(nullptr);
    m_strSampleName = g_strSampleName;
    CalcStatistics();
}
