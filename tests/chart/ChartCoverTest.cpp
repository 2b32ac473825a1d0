// Which x numbers and grid lines a page keeps when the numbers' ink may land
// beyond their cells (a page whose rasteriser is not known): per cell its last
// number and, for every digit at every place the cell's numbers show, one
// number with that digit there; per device column one grid line.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ChartCover.h"
#include "RecordingDC.h"

namespace {

class PageDC : public CRecordingDC {
  public:
    explicit PageDC(bool digitsOfOneAdvance) : m_digits(digitsOfOneAdvance) {}
    bool SparesCovered() const override { return true; }
    bool LineEndX(int x, int& device) const override {
        device = x * 14;
        return true;
    }
    bool DigitsOfOneAdvance() const override { return m_digits; }

  private:
    bool m_digits;
};

int Digits(int i) {
    return int(std::to_string(i).size());
}

TEST(ChartCoverOnPaper, EachCellKeepsItsLastNumberAndEveryDigitAtEveryPlace) {
    for (const int n : {2000, 123457, 1000000}) {
        const ChartScale scale = CalcScale(0.0f, float(n), 1.0f, -1.0f, 1.0f);
        PageDC dc(true);
        XAxisShows shows;
        ASSERT_TRUE(PlanXAxis(&dc, scale, n, shows)) << n;
        const std::set<int> labels(shows.labels.begin(), shows.labels.end());
        ASSERT_EQ(labels.size(), shows.labels.size()) << n;
        // The numbers by cell (one x, one digit count) in order.
        std::map<std::pair<int, int>, std::vector<int>> cells;
        std::map<int, int> lastLineOfColumn;
        for (int i = 0; i < n; ++i) {
            int x = 0;
            ASSERT_TRUE(GridLineX(scale, i, x));
            cells[{x, Digits(i)}].push_back(i);
            if (i != 0 && i != 10)
                lastLineOfColumn[x * 14] = i;
        }
        std::size_t kept = 0;
        for (const auto& [cell, numbers] : cells) {
            ASSERT_TRUE(labels.count(numbers.back())) << n << ": " << numbers.back();
            std::set<std::pair<std::size_t, char>> shown, needed;
            std::size_t inCell = 0;
            for (const int i : numbers) {
                const std::string text = std::to_string(i);
                for (std::size_t place = 0; place < text.size(); ++place) {
                    needed.insert({place, text[place]});
                    if (labels.count(i))
                        shown.insert({place, text[place]});
                }
                inCell += labels.count(i);
            }
            EXPECT_EQ(shown, needed) << n << ": the cell of " << numbers.front();
            EXPECT_LE(inCell, 10 * std::size_t(cell.second) + 1) << n;
            kept += inCell;
        }
        EXPECT_EQ(kept, labels.size()) << n;
        std::vector<int> lines;
        for (const auto& [column, i] : lastLineOfColumn)
            lines.push_back(i);
        EXPECT_EQ(shows.lines, lines) << n;
    }
}

// Without digits of one advance every number shows; the grid lines are still
// one per column.
TEST(ChartCoverOnPaper, NumbersOfUnknownCellsAllShow) {
    const int n = 5000;
    const ChartScale scale = CalcScale(0.0f, float(n), 1.0f, -1.0f, 1.0f);
    PageDC dc(false);
    XAxisShows shows;
    ASSERT_TRUE(PlanXAxis(&dc, scale, n, shows));
    ASSERT_EQ(shows.labels.size(), std::size_t(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(shows.labels[std::size_t(i)], i);
    EXPECT_LT(shows.lines.size(), std::size_t(600));
}

}  // namespace
