#pragma once
// Which primitives of a drawing pass later ones cover completely, so that a
// second pass can leave them out and give the same pixels with less work.
//
// Three kinds are known, the ones a chart repeats by the thousand:
// - a line whose device end points, direction and pen equal those of a later
//   line: the later one sets every pixel the earlier one set (opaque, not
//   antialiased, the dot pattern starting afresh at its first point);
// - a vertical line within the span of a later vertical line in the same
//   device column with a pen of the same width;
// - a text drawn with an opaque background whose cell later cells of the
//   same row cover, when no glyph ink of its font leaves the cell.
//
// Memory stays bounded whatever the number of primitives: lines are kept in
// two generations of a fixed-size table (a line repeated after its entry was
// dropped is simply drawn twice) and one bit per line says whether it is
// covered; texts in one array of device columns per row of cells.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CCoverPlan {
  public:
    struct LineKey {
        std::uint64_t ends = 0;  // four 16-bit device coordinates
        std::uint64_t pen = 0;   // style, width, colour, cosmetic
        bool operator==(const LineKey&) const = default;
    };

    CCoverPlan();
    ~CCoverPlan();
    CCoverPlan(const CCoverPlan&) = delete;
    CCoverPlan& operator=(const CCoverPlan&) = delete;

    // First pass: line number seq (counting from 1) has this key; an
    // earlier line with the same key still in the tables is covered by it.
    void NoteLine(const LineKey& key, std::uint64_t seq);
    // First pass: line seq is vertical at device column x from row top to
    // row bottom (top <= bottom), of a pen of the given shape (its width,
    // and whether it is cosmetic). Such a line, drawn with an opaque
    // background, sets every pixel of column x from top to bottom (and as
    // far to either side and beyond either end as its width reaches) when
    // it has a length; an earlier one of the same shape within its span is
    // covered by it, whatever its colour and dot pattern.
    void NoteVertical(int x, int top, int bottom, std::uint32_t shape, std::uint64_t seq);
    // Second pass: false when line seq was found covered.
    bool LineShows(std::uint64_t seq) const;

    // Set first (and only before noting). Device columns are whole units of
    // the painter's coordinates; a row is a font and a cell top. deviceWidth
    // sizes the line tables and bounds the columns kept (a cell reaching
    // further than one device width beyond either edge is drawn).
    void SetDeviceWidth(int deviceWidth);
    // First pass: text number seq (from 1) fills [left, right) of its row;
    // left is a whole unit (other cells are always drawn).
    void NoteCell(std::uint64_t row, double left, double right, std::uint32_t seq);
    // Second pass: false when later cells of its row fill all of it (the
    // caller makes sure that its ink stays inside it).
    bool CellShows(std::uint64_t row, double left, double right, std::uint32_t seq) const;

  private:
    void MarkCovered(std::uint64_t seq);
    struct LineTable;
    // The latest vertical lines of each device column not yet covered.
    static constexpr int kColumnLines = 8;
    struct Vertical {
        int top, bottom;
        std::uint32_t shape;
        std::uint64_t seq;
    };
    struct Column {
        Vertical lines[kColumnLines];
        int count = 0;
    };
    std::vector<Column> m_vertical;
    int m_verticalColumns = 0;
    struct CellRow {
        struct Partial {
            std::uint32_t seq = 0;
            float fraction = 0;
        };
        std::vector<std::uint32_t> whole;  // latest cell filling each column whole
        std::vector<Partial> partial;      // latest cell ending within each column
    };
    std::unique_ptr<LineTable> m_young;
    std::unique_ptr<LineTable> m_old;
    std::vector<std::uint64_t> m_covered;  // one bit per line number
    int m_origin = 0;                      // column of last[0]
    int m_columns = 0;
    std::unordered_map<std::uint64_t, CellRow> m_rows;
};
