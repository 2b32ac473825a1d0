#include "ChartCover.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

int DigitCount(int i) {
    int d = 1;
    for (int v = i; v >= 10; v /= 10)
        ++d;
    return d;
}

int SmallestOfDigits(int digits) {
    int v = digits == 1 ? 0 : 1;
    for (int k = 1; k < digits; ++k)
        v *= 10;
    return v;
}

// Bits lo..hi (inclusive) of a bit array.
bool AllSet(const std::uint64_t* w, int lo, int hi) {
    for (int b = lo; b <= hi;) {
        const int word = b / 64;
        const int first = b % 64;
        const int last = std::min(63, hi - word * 64);
        const std::uint64_t bits =
            (last == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last + 1)) - 1) &
            ~((std::uint64_t{1} << first) - 1);
        if ((w[word] & bits) != bits)
            return false;
        b = word * 64 + 64;
    }
    return true;
}

void SetRange(std::uint64_t* w, int lo, int hi) {
    for (int b = lo; b <= hi;) {
        const int word = b / 64;
        const int first = b % 64;
        const int last = std::min(63, hi - word * 64);
        const std::uint64_t bits =
            (last == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last + 1)) - 1) &
            ~((std::uint64_t{1} << first) - 1);
        w[word] |= bits;
        b = word * 64 + 64;
    }
}

// True when the bit was set already.
bool TestAndSet(std::uint64_t* w, int bit) {
    const std::uint64_t m = std::uint64_t{1} << (bit % 64);
    const bool was = (w[bit / 64] & m) != 0;
    w[bit / 64] |= m;
    return was;
}

// The pixels of a raster that later primitives set, where the surface
// knows them.
class PixelCover {
  public:
    bool Start(const CDC* dc, const CPen* pen) {
        if (!dc->PixelGrid(m_width, m_height))
            return false;
        m_dc = dc;
        m_pen = pen;
        m_wordsPerRow = (m_width + 63) / 64;
        m_bits.assign(std::size_t(m_wordsPerRow) * std::size_t(m_height), 0);
        m_small.fill(Known{});
        return true;
    }
    bool On() const { return m_dc != nullptr; }
    // Whether a line from (x0, y0) to (x1, y1) shows: not when every pixel
    // it sets is set by later ones; its pixels count for earlier ones. A
    // line whose pixels are unknown or not wholly inside the raster shows.
    bool Shows(int x0, int y0, int x1, int y1) {
        const Known* known = Lookup(x1 - x0, y1 - y0);
        if (!known || x0 + known->minX < 0 || y0 + known->minY < 0 || x0 + known->maxX >= m_width ||
            y0 + known->maxY >= m_height)
            return true;
        bool covered = true;
        if (!known->rows.empty()) {
            // Row by row, a word or two at a time.
            const int left = x0 + known->minX;
            const int shift = left % 64;
            const bool spill = shift + known->maxX - known->minX >= 64;
            std::uint64_t* w = &m_bits[std::size_t(y0 + known->minY) * std::size_t(m_wordsPerRow) +
                                       std::size_t(left / 64)];
            for (const std::uint64_t m : known->rows) {
                const std::uint64_t lo = m << shift;
                covered &= (w[0] & lo) == lo;
                w[0] |= lo;
                if (spill) {
                    const std::uint64_t hi = m >> (64 - shift);
                    covered &= (w[1] & hi) == hi;
                    w[1] |= hi;
                }
                w += m_wordsPerRow;
            }
            return !covered;
        }
        for (const CPoint& p : *known->pixels) {
            const int x = x0 + p.x;
            std::uint64_t& word =
                m_bits[std::size_t(y0 + p.y) * std::size_t(m_wordsPerRow) + std::size_t(x / 64)];
            const std::uint64_t bit = std::uint64_t{1} << (x % 64);
            covered &= (word & bit) != 0;
            word |= bit;
        }
        return !covered;
    }

  private:
    struct Known {
        const std::vector<CPoint>* pixels = nullptr;
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        // Per row from minY, the pixels' bits from minX (short lines only).
        std::vector<std::uint64_t> rows;
    };
    const Known* Lookup(int dx, int dy) {
        const bool small = dx >= -kSmall && dx <= kSmall && dy >= -kSmall && dy <= kSmall;
        Known* k = &m_other;
        if (small) {
            k = &m_small[std::size_t((dy + kSmall) * (2 * kSmall + 1) + dx + kSmall)];
            if (k->minX <= k->maxX && k->pixels)
                return k;
            if (k->minX > k->maxX)  // looked up before: unknown
                return nullptr;
        }
        const std::vector<CPoint>* pixels = m_dc->LinePixels(*m_pen, dx, dy);
        if (!pixels || pixels->empty()) {
            if (small)
                *k = Known{nullptr, 1, 0, 0, 0, {}};
            return nullptr;
        }
        *k = Known{pixels, INT_MAX, INT_MIN, INT_MAX, INT_MIN, {}};
        for (const CPoint& p : *pixels) {
            k->minX = std::min(k->minX, p.x);
            k->maxX = std::max(k->maxX, p.x);
            k->minY = std::min(k->minY, p.y);
            k->maxY = std::max(k->maxY, p.y);
        }
        if (small && k->maxX - k->minX < 64) {
            k->rows.assign(std::size_t(k->maxY - k->minY + 1), 0);
            for (const CPoint& p : *pixels)
                k->rows[std::size_t(p.y - k->minY)] |= std::uint64_t{1} << (p.x - k->minX);
        }
        return k;
    }
    static constexpr int kSmall = 32;
    const CDC* m_dc = nullptr;
    const CPen* m_pen = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_wordsPerRow = 0;
    std::vector<std::uint64_t> m_bits;
    std::array<Known, (2 * kSmall + 1) * (2 * kSmall + 1)> m_small{};
    Known m_other;
};

bool LineShows(PixelCover& cover, int x0, int y0, int x1, int y1) {
    return cover.Shows(x0, y0, x1, y1);
}

// The logical heights the plot uses; a primitive elsewhere is always drawn.
constexpr int kHeights = 1024;
bool Tracked(int y) {
    return y >= 0 && y < kHeights;
}
// Columns where the logical rule for vertical segments applies: wherever the
// chart's x lies, and mapped to a device column on any window.
bool RuledColumn(int x) {
    return x >= 0 && x < 4096;
}

struct Channels {
    const float* values[4];
    explicit Channels(const ChartData& data)
        : values{data.m_pfHorz, data.m_pfVert, data.m_pfYaw, data.m_pfPitch} {}
};

struct LogicalPoint {
    bool xValid = false;
    int px = 0;
    bool valid[4] = {};
    int y[4] = {};
};

void LoadLogical(const ChartScale& scale, const Channels& ch, int i, LogicalPoint& p) {
    p.xValid = PointX(scale, i, p.px);
    for (int c = 0; c < 4; ++c)
        p.valid[c] = p.xValid && ch.values[c] && ValueY(scale, ch.values[c][i], p.y[c]);
}

// The logical rules over [begin, end), from its last point backwards; the
// range begins a column (its first point's column is not its previous
// point's), so nothing later than it bears on it. Points in descending order.
bool ReduceRange(const ChartScale& scale, const Channels& ch, int begin, int end,
                 const std::function<bool()>& abandoned, const std::atomic<bool>& stop,
                 std::vector<SeriesShows::Point>& out,
                 std::vector<CSeriesReduction::Place>& places) {
    if (end <= begin)
        return true;
    // Per column: the union of later vertical segments, on half units so that
    // touching intervals join only where they meet; the heights of later
    // segments without length (each the same line as a later one there); the
    // heights of later marker strokes (the two crosses' strokes and the bar).
    std::uint64_t segments[2 * kHeights / 64];
    std::uint64_t dots[kHeights / 64];
    std::uint64_t markers[3][kHeights / 64];
    int columnX = INT_MIN;
    auto clear = [&] {
        std::memset(segments, 0, sizeof segments);
        std::memset(dots, 0, sizeof dots);
        std::memset(markers, 0, sizeof markers);
    };
    clear();
    LogicalPoint current;
    LogicalPoint previous;
    LoadLogical(scale, ch, end - 1, current);
    for (int j = end - 1; j >= begin; --j) {
        if ((j & 0x3FFF) == 0 && (stop.load(std::memory_order_relaxed) || abandoned()))
            return false;
        if (j > 0)
            LoadLogical(scale, ch, j - 1, previous);
        if (current.xValid && current.px != columnX) {
            clear();
            columnX = current.px;
        }
        std::uint16_t mask = 0;
        // Backwards through the point's own order: its segments, then its
        // markers, each from the last channel to the first.
        if (j > 0 && previous.xValid) {
            const bool vertical = current.px == previous.px && RuledColumn(current.px);
            for (int c = 3; c >= 0; --c) {
                if (!current.valid[c] || !previous.valid[c])
                    continue;
                bool show = true;
                if (vertical && Tracked(current.y[c]) && Tracked(previous.y[c])) {
                    const int lo = 2 * std::min(current.y[c], previous.y[c]);
                    const int hi = 2 * std::max(current.y[c], previous.y[c]);
                    show = !AllSet(segments, lo, hi);
                    if (hi > lo)
                        SetRange(segments, lo, hi);
                    else if (TestAndSet(dots, current.y[c]))
                        show = false;
                }
                if (show)
                    mask |= SegmentBit(c);
            }
        }
        for (int c = 3; c >= 0; --c) {
            if (!current.valid[c])
                continue;
            const int y = current.y[c];
            if (!Tracked(y)) {
                mask |= StrokeBit(c, 0) | StrokeBit(c, 1);
                continue;
            }
            // Vertical's first stroke is its bar; the others' are the rising
            // diagonal; every second stroke is the falling one.
            if (!TestAndSet(markers[2], y))
                mask |= StrokeBit(c, 1);
            if (!TestAndSet(markers[c == 1 ? 1 : 0], y))
                mask |= StrokeBit(c, 0);
        }
        if (mask) {
            out.push_back({j, mask});
            CSeriesReduction::Place& place = places.emplace_back();
            place.x = current.px;
            place.previousX = previous.px;
            std::copy(std::begin(current.y), std::end(current.y), place.y);
            std::copy(std::begin(previous.y), std::end(previous.y), place.previousY);
        }
        current = previous;
    }
    return true;
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameScale(const ChartScale& a, const ChartScale& b) {
    return SameBits(a.m_fXRange, b.m_fXRange) && SameBits(a.m_fYRange, b.m_fYRange) &&
           SameBits(a.m_fXScale, b.m_fXScale) && SameBits(a.m_fYScale, b.m_fYScale) &&
           SameBits(a.m_fXBase, b.m_fXBase) && SameBits(a.m_fXGridFactor, b.m_fXGridFactor) &&
           SameBits(a.m_fYMin, b.m_fYMin) && SameBits(a.m_fYStep, b.m_fYStep);
}

// The union of the later numbers' opaque fills, as one interval of their row.
struct LaterFills {
    double left = 0.0;
    double right = 0.0;
    bool have = false;
    bool haveRow = false;
    double rowTop = 0.0;
    bool Hold(const CNumberCell& cell) const {
        return have && left <= cell.left && cell.right <= right;
    }
};

// The numbers of the run [s, i] (one cell) that show, descending: the last
// one unless the later fills hold all it sets; the others, under its fill,
// unless what they set reaches beyond it and the later fills. False when the
// cell is not in the row of the later ones.
bool CoveredRun(int s, int i, const CNumberCell& cell, std::vector<int>& labels, LaterFills& c) {
    if (c.haveRow && cell.top != c.rowTop)
        return false;
    c.haveRow = true;
    c.rowTop = cell.top;
    if (!c.Hold(cell))
        labels.push_back(i);
    if (c.have && cell.fillRight >= c.left && cell.fillLeft <= c.right) {
        c.left = std::min(c.left, cell.fillLeft);
        c.right = std::max(c.right, cell.fillRight);
    } else {
        // Drawing goes on to the left: the nearer fill is the one to keep.
        c.left = cell.fillLeft;
        c.right = cell.fillRight;
        c.have = true;
    }
    if (!c.Hold(cell))
        for (int k = i - 1; k >= s; --k)
            labels.push_back(k);
    return true;
}

// The numbers of the run [s, i] (one cell) that show, descending: the last
// one and, when thinned, for each place and digit the first number with that
// digit there, whose ink beyond the cell stands for all of them; otherwise
// all of them.
void ThinnedRun(int s, int i, bool thinned, std::vector<int>& labels) {
    labels.push_back(i);
    if (!thinned) {
        for (int k = i - 1; k >= s; --k)
            labels.push_back(k);
        return;
    }
    std::vector<int> picks;
    for (long long place = 1; place <= i; place *= 10) {
        const long long q = s / place;
        for (int digit = 0; digit <= 9; ++digit) {
            const long long next = q + (digit - q % 10 + 10) % 10;
            const long long first = next == q ? s : next * place;
            if (first < i)
                picks.push_back(int(first));
        }
    }
    std::sort(picks.begin(), picks.end(), std::greater<>());
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
    labels.insert(labels.end(), picks.begin(), picks.end());
}

}  // namespace

bool CSeriesReduction::Fits(const ChartData& data, const ChartScale& scale, int n) const {
    const Channels ch(data);
    return m_made && n == m_n && std::equal(std::begin(m_values), std::end(m_values), ch.values) &&
           SameScale(scale, m_scale);
}

int CSeriesReduction::BandsFor(int n) {
    // A band of fewer points costs more to start than it saves.
    const int byPoints = n / 131072;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(std::min(byPoints, cores), 1, 8);
}

bool CSeriesReduction::Make(const ChartData& data, const ChartScale& scale, int n, int bands,
                            const std::function<bool()>& abandoned) {
    m_made = false;
    m_points.clear();
    m_places.clear();
    const Channels ch(data);
    // Bands begin where a column does: the positions rise with the index.
    std::vector<int> starts{0};
    if (n > 0 && scale.m_fXScale > 0) {
        for (int k = 1; k < bands; ++k) {
            int from = std::max(starts.back(), int(std::int64_t(n) * k / bands));
            int x0 = 0;
            if (!PointX(scale, from, x0))
                break;
            // The first index past `from` in a later column.
            int lo = from + 1;
            int hi = n;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                int x = 0;
                if (PointX(scale, mid, x) && x > x0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            int before = 0;
            int at = 0;
            if (lo >= n || !PointX(scale, lo - 1, before) || !PointX(scale, lo, at) || at == before)
                break;
            starts.push_back(lo);
        }
    }
    starts.push_back(std::max(n, 0));
    const std::size_t count = starts.size() - 1;
    std::vector<std::vector<SeriesShows::Point>> parts(count);
    std::vector<std::vector<Place>> places(count);
    std::atomic<bool> stop{false};
    std::vector<char> done(count, 0);
    auto run = [&](std::size_t b) {
        done[b] =
            ReduceRange(scale, ch, starts[b], starts[b + 1], abandoned, stop, parts[b], places[b]);
        if (!done[b])
            stop = true;
    };
    std::vector<std::thread> threads;
    for (std::size_t b = 1; b < count; ++b)
        threads.emplace_back(run, b);
    run(0);
    for (std::thread& t : threads)
        t.join();
    if (std::find(done.begin(), done.end(), 0) != done.end())
        return false;
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    m_points.reserve(total);
    m_places.reserve(total);
    for (std::size_t b = 0; b < count; ++b) {
        m_points.insert(m_points.end(), parts[b].rbegin(), parts[b].rend());
        m_places.insert(m_places.end(), places[b].rbegin(), places[b].rend());
    }
    std::copy(std::begin(ch.values), std::end(ch.values), m_values);
    m_scale = scale;
    m_n = n;
    m_made = true;
    return true;
}

bool PlanXAxis(CDC* pDC, const ChartScale& scale, int n, XAxisShows& shows) {
    shows = {};
    if (!pDC->SparesCovered() || n <= 1 || !(scale.m_fXScale > 0) || !(scale.m_fXGridFactor > 0))
        return false;
    // Numbers whose cells the surface knows are left out when later fills
    // hold all they set (CoveredRun); numbers of one advance per digit, in
    // one cell, keep one of each digit at each place (ThinnedRun); otherwise
    // every number shows.
    int thinned = -1;  // not asked yet
    // The positions rise with the index (products of positive factors), so
    // the points of one x form one run and the first of a run is found by
    // bisection.
    int first = 0;
    int last = 0;
    if (!GridLineX(scale, 0, first) || !GridLineX(scale, n - 1, last))
        return false;
    auto xOf = [&](int i) {
        int x = 0;
        GridLineX(scale, i, x);
        return x;
    };
    LaterFills later;
    // The device column of the latest grid line.
    bool haveLine = false;
    int lineColumn = 0;
    for (int i = n - 1; i >= 0;) {
        const int x = xOf(i);
        const int digits = DigitCount(i);
        // The run [s, i]: one x and one number of digits, so one extent and
        // one cell for all of them.
        int lo = std::max(0, SmallestOfDigits(digits));
        int hi = i;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (xOf(mid) < x)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int s = lo;

        const CSize size = pDC->GetTextExtent(std::to_string(i));
        CNumberCell cell;
        if (!pDC->NumberCell(x - size.cx / 2, 150 - size.cy / 4, digits, cell)) {
            if (thinned < 0)
                thinned = pDC->DigitsOfOneAdvance();
            ThinnedRun(s, i, thinned == 1, shows.labels);
        } else if (!CoveredRun(s, i, cell, shows.labels, later)) {
            return false;
        }
        // Lines of one device column are the same line: the last one shows.
        int line = i;
        while (line >= s && (line == 0 || line == 10))
            --line;
        if (line >= s) {
            int column = 0;
            if (!pDC->LineEndX(x, column))
                return false;
            if (!(haveLine && column == lineColumn))
                shows.lines.push_back(line);
            haveLine = true;
            lineColumn = column;
        }
        i = s - 1;
    }
    std::reverse(shows.labels.begin(), shows.labels.end());
    std::reverse(shows.lines.begin(), shows.lines.end());
    return true;
}

bool PlanSeries(CDC* pDC, const ChartData& data, const ChartScale& scale, const ChartPens& pens,
                int n, SeriesShows& shows, bool* abandoned, CSeriesReduction* reduction) {
    shows = {};
    *abandoned = false;
    if (!pDC->SparesCovered() || n <= 0 || !(scale.m_fXScale > 0))
        return false;
    CPen* const channelPens[4] = {pens.horz, pens.vert, pens.yaw, pens.pitch};
    for (const CPen* p : channelPens)
        if (!p || p->m_nStyle != PS_SOLID || p->m_nWidth != channelPens[0]->m_nWidth)
            return false;
    int firstX = 0;
    int lastX = 0;
    if (!PointX(scale, 0, firstX) || !PointX(scale, n - 1, lastX))
        return false;

    // Device rows of the logical heights.
    std::array<int, kHeights> row{};
    int rowMin = INT_MAX;
    int rowMax = INT_MIN;
    for (int y = 0; y < kHeights; ++y) {
        if (!pDC->LineEndY(y, row[std::size_t(y)]))
            return false;
        rowMin = std::min(rowMin, row[std::size_t(y)]);
        rowMax = std::max(rowMax, row[std::size_t(y)]);
    }

    CSeriesReduction local;
    CSeriesReduction& reduced = reduction ? *reduction : local;
    if (!reduced.Fits(data, scale, n) &&
        !reduced.Make(data, scale, n, CSeriesReduction::BandsFor(n),
                      [pDC] { return pDC->Abandoned(); })) {
        *abandoned = true;
        return false;
    }

    // On a raster of known pixels, a primitive whose every pixel later ones
    // set is left out too, whatever their colours.
    PixelCover cover;
    cover.Start(pDC, channelPens[0]);
    int markerLeft = 0;
    int markerRight = 0;
    bool markerEnds = false;
    int markerX = INT_MIN;

    // The rows of the current device column that later vertical segments set.
    std::vector<std::uint64_t> column(std::size_t((rowMax - rowMin) / 64 + 1), 0);
    int columnX = INT_MIN;

    struct PointAt {
        bool deviceValid = false;
        int deviceX = 0;
    };
    int cachedX = INT_MIN;
    bool cachedValid = false;
    int cachedDevice = 0;
    auto load = [&](int x, PointAt& p) {
        if (x != cachedX) {
            cachedX = x;
            cachedValid = pDC->LineEndX(x, cachedDevice);
        }
        p.deviceValid = cachedValid;
        p.deviceX = cachedDevice;
    };

    // The logical reduction left out only what later primitives cover, so
    // the rules below see the same later pixels and rows as over every point.
    const std::vector<SeriesShows::Point>& points = reduced.Points();
    const std::vector<CSeriesReduction::Place>& places = reduced.Places();
    PointAt current;
    PointAt previous;
    for (std::size_t k = points.size(); k-- > 0;) {
        if ((k & 0x3FFF) == 0 && pDC->Abandoned()) {
            *abandoned = true;
            shows = {};
            return false;
        }
        const int j = points[k].index;
        const std::uint16_t candidates = points[k].mask;
        // Every candidate's x is valid, and its previous point's where it
        // has a segment.
        const CSeriesReduction::Place& place = places[k];
        const int* const curY = place.y;
        const int* const prevY = place.previousY;
        const std::uint16_t segmentBits =
            SegmentBit(0) | SegmentBit(1) | SegmentBit(2) | SegmentBit(3);
        if (candidates & segmentBits)
            load(place.previousX, previous);
        load(place.x, current);
        if (place.x != markerX) {
            markerX = place.x;
            markerEnds = cover.On() && pDC->LineEndX(place.x - 4, markerLeft) &&
                         pDC->LineEndX(place.x + 4, markerRight);
        }
        const int device = current.deviceValid ? current.deviceX : INT_MIN;
        if (device != columnX) {
            std::fill(column.begin(), column.end(), 0);
            columnX = device;
        }
        std::uint16_t mask = 0;
        // Backwards through the point's own order: its segments, then its
        // markers, each from the last channel to the first.
        if (candidates & segmentBits) {
            const bool vertical =
                current.deviceValid && previous.deviceValid && current.deviceX == previous.deviceX;
            for (int c = 3; c >= 0; --c) {
                if (!(candidates & SegmentBit(c)))
                    continue;
                bool show = true;
                if (vertical && Tracked(curY[c]) && Tracked(prevY[c])) {
                    const int a = row[std::size_t(curY[c])] - rowMin;
                    const int b = row[std::size_t(prevY[c])] - rowMin;
                    const int lo = std::min(a, b);
                    const int hi = std::max(a, b);
                    show = !AllSet(column.data(), lo, hi);
                    if (hi > lo)  // a line without length may set nothing
                        SetRange(column.data(), lo, hi);
                    if (show && cover.On())
                        show = LineShows(cover, current.deviceX, row[std::size_t(prevY[c])],
                                         current.deviceX, row[std::size_t(curY[c])]);
                }
                if (show)
                    mask |= SegmentBit(c);
            }
        }
        for (int c = 3; c >= 0; --c) {
            if (!(candidates & (StrokeBit(c, 0) | StrokeBit(c, 1))))
                continue;
            const int y = curY[c];
            const bool ends = markerEnds && y >= 5 && y + 5 < kHeights;
            if (!ends) {
                mask |= candidates & (StrokeBit(c, 0) | StrokeBit(c, 1));
                continue;
            }
            const int top = row[std::size_t(y + 5)];
            const int bottom = row[std::size_t(y - 5)];
            if ((candidates & StrokeBit(c, 1)) &&
                LineShows(cover, markerLeft, bottom, markerRight, top))
                mask |= StrokeBit(c, 1);
            if ((candidates & StrokeBit(c, 0)) &&
                LineShows(cover, markerLeft, top, markerRight, c == 1 ? top : bottom))
                mask |= StrokeBit(c, 0);
        }
        if (mask)
            shows.points.push_back({j, mask});
    }
    std::reverse(shows.points.begin(), shows.points.end());
    return true;
}
