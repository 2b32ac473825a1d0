#include "CoverPlan.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Entries per generation, from eight per device column (a wider device
// shows more distinct lines) within bounds that keep a screen's tables in
// the processor's cache: a line repeated within the last generation or two
// is found, one repeated further back is drawn twice.
std::size_t TableSize(int deviceWidth) {
    const std::size_t wanted = std::bit_ceil(std::size_t(std::max(deviceWidth, 1)) * 8);
    return std::clamp(wanted, std::size_t{1} << 12, std::size_t{1} << 17);
}
// Lines whose being covered is kept (one bit each, 64 MB at most); later
// lines are drawn.
constexpr std::uint64_t kMaxLines = std::uint64_t{1} << 29;
// Rows of text cells kept; texts of further rows are drawn.
constexpr std::size_t kMaxRows = 64;

std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
}

}  // namespace

struct CCoverPlan::LineTable {
    struct Entry {
        LineKey key;
        std::uint64_t seq = 0;  // 0: empty
    };
    explicit LineTable(std::size_t size) : entries(size), mask(size - 1) {}
    std::vector<Entry> entries;
    std::size_t mask;
    std::size_t used = 0;

    Entry* Find(const LineKey& key) {
        for (std::size_t i = Mix(key.ends, key.pen) & mask;; i = (i + 1) & mask) {
            Entry& e = entries[i];
            if (e.seq == 0 || e.key == key)
                return &e;
        }
    }
    const Entry* Find(const LineKey& key) const { return const_cast<LineTable*>(this)->Find(key); }
    void Clear() {
        std::fill(entries.begin(), entries.end(), Entry{});
        used = 0;
    }
};

CCoverPlan::CCoverPlan() {
    SetDeviceWidth(1600);
}

CCoverPlan::~CCoverPlan() = default;

void CCoverPlan::NoteLine(const LineKey& key, std::uint64_t seq) {
    LineTable::Entry* e = m_young->Find(key);
    std::uint64_t previous = e->seq;
    if (previous == 0) {
        if (const LineTable::Entry* old = m_old->Find(key); old->seq != 0)
            previous = old->seq;
        if (m_young->used >= m_young->entries.size() / 2) {
            // The older generation goes; the younger becomes the older.
            std::swap(m_young, m_old);
            m_young->Clear();
            e = m_young->Find(key);
        }
        e->key = key;
        ++m_young->used;
    }
    e->seq = seq;
    // The earlier line is covered by this one.
    if (previous != 0)
        MarkCovered(previous);
}

void CCoverPlan::MarkCovered(std::uint64_t seq) {
    if (seq >= kMaxLines)
        return;
    if (m_covered.size() <= seq / 64)
        m_covered.resize(std::max<std::size_t>(seq / 64 + 1, m_covered.size() * 2), 0);
    m_covered[seq / 64] |= std::uint64_t{1} << (seq % 64);
}

void CCoverPlan::NoteVertical(int x, int top, int bottom, std::uint32_t shape, std::uint64_t seq) {
    if (x < 0 || x >= m_verticalColumns)
        return;
    if (m_vertical.empty())
        m_vertical.assign(std::size_t(m_verticalColumns), Column{});
    Column& c = m_vertical[std::size_t(x)];
    if (top < bottom) {
        // Earlier lines of the same shape within this one's span are covered.
        int kept = 0;
        for (int k = 0; k < c.count; ++k) {
            const Vertical& v = c.lines[k];
            if (v.shape == shape && v.top >= top && v.bottom <= bottom)
                MarkCovered(v.seq);
            else
                c.lines[kept++] = v;
        }
        c.count = kept;
    }
    if (c.count == kColumnLines) {  // the oldest is drawn whatever follows
        std::copy(c.lines + 1, c.lines + kColumnLines, c.lines);
        --c.count;
    }
    c.lines[c.count++] = {top, bottom, shape, seq};
}

bool CCoverPlan::LineShows(std::uint64_t seq) const {
    return seq / 64 >= m_covered.size() || !(m_covered[seq / 64] >> (seq % 64) & 1);
}

void CCoverPlan::SetDeviceWidth(int deviceWidth) {
    const std::size_t size = TableSize(deviceWidth);
    if (!m_young || m_young->entries.size() != size) {
        m_young = std::make_unique<LineTable>(size);
        m_old = std::make_unique<LineTable>(size);
    }
    const int w = std::max(1, std::min(deviceWidth, 1 << 20));
    m_verticalColumns = w;
    m_vertical.clear();
    m_origin = -w;
    m_columns = 3 * w;
}

// Column c is the unit [c, c + 1). A cell starts on a whole unit and fills
// the columns up to its right edge whole, and the column of a fractional
// right edge up to that fraction. Each column keeps the latest cell filling
// it whole and the latest cell ending within it; a cell is covered when every
// column it reaches is filled by later cells as far as it reaches.
void CCoverPlan::NoteCell(std::uint64_t row, double left, double right, std::uint32_t seq) {
    if (!(left >= m_origin) || !(right <= double(m_origin) + m_columns - 1) ||
        left != std::floor(left))
        return;
    auto it = m_rows.find(row);
    if (it == m_rows.end()) {
        if (m_rows.size() >= kMaxRows)
            return;
        it = m_rows.emplace(row, CellRow{}).first;
        it->second.whole.assign(std::size_t(m_columns), 0);
        it->second.partial.assign(std::size_t(m_columns), CellRow::Partial{});
    }
    CellRow& r = it->second;
    const int from = int(left) - m_origin;
    const double end = right - m_origin;
    const int to = int(std::floor(end));
    if (from < to)
        std::fill(r.whole.begin() + from, r.whole.begin() + to, seq);
    if (end > to)
        r.partial[std::size_t(to)] = {seq, float(end - to)};
}

bool CCoverPlan::CellShows(std::uint64_t row, double left, double right, std::uint32_t seq) const {
    const auto it = m_rows.find(row);
    if (it == m_rows.end())
        return true;
    if (!(left >= m_origin) || !(right <= double(m_origin) + m_columns - 1) ||
        left != std::floor(left))
        return true;
    const CellRow& r = it->second;
    const int from = int(left) - m_origin;
    const double end = right - m_origin;
    const int to = int(std::floor(end));
    for (int c = from; c < to; ++c)
        if (r.whole[std::size_t(c)] <= seq)
            return true;
    if (end > to && r.whole[std::size_t(to)] <= seq) {
        const CellRow::Partial& p = r.partial[std::size_t(to)];
        return !(p.seq > seq && double(p.fraction) >= end - to);
    }
    return false;
}
