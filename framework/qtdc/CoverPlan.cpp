#include "CoverPlan.h"

#include <algorithm>
#include <cmath>

namespace {

// Entries per generation: a line repeated within the last few hundred
// thousand lines is found; one repeated further back is drawn twice.
constexpr std::size_t kTableSize = std::size_t{1} << 17;
constexpr std::size_t kTableFill = kTableSize / 2;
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
    std::vector<Entry> entries = std::vector<Entry>(kTableSize);
    std::size_t used = 0;

    Entry* Find(const LineKey& key) {
        for (std::size_t i = Mix(key.ends, key.pen) & (kTableSize - 1);;
             i = (i + 1) & (kTableSize - 1)) {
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

CCoverPlan::CCoverPlan() : m_young(new LineTable), m_old(new LineTable) {}

CCoverPlan::~CCoverPlan() = default;

void CCoverPlan::NoteLine(const LineKey& key, std::uint64_t seq) {
    LineTable::Entry* e = m_young->Find(key);
    if (e->seq == 0) {
        if (m_young->used >= kTableFill) {
            // The older generation goes; the younger becomes the older.
            std::swap(m_young, m_old);
            m_young->Clear();
            e = m_young->Find(key);
        }
        e->key = key;
        ++m_young->used;
    }
    e->seq = seq;
}

bool CCoverPlan::LineShows(const LineKey& key, std::uint64_t seq) const {
    // The younger generation holds the newer number of a key in both.
    for (const LineTable* t : {m_young.get(), m_old.get()}) {
        const LineTable::Entry* e = t->Find(key);
        if (e->seq != 0)
            return e->seq <= seq;
    }
    return true;
}

void CCoverPlan::SetDeviceWidth(int deviceWidth) {
    const int w = std::max(1, std::min(deviceWidth, 1 << 20));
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
