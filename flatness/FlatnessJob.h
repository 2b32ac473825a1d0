#pragma once
// A flatness job: a surface measured line by line with an angle channel, in
// the Union Jack pattern or as a grid of rows and columns.
//
// Readings are arc-seconds as read. A positive reading means the surface
// rises in the direction of travel; invertSign serves an instrument mounted
// the other way round. Each line is integrated: n readings at foot spacing L
// (mm) give n + 1 stations, h_0 = 0, h_k = h_(k-1) + 1000 L tan(theta_k) um.
// Plan coordinates: x east, y north, origin at the south-west corner, mm.
#include <QJsonObject>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lvm5::flat {

enum class Method { UnionJack, Grid };
enum class Channel { Pitching, Yawing };
// The instrument's reference: an autocollimator's differs from line to line,
// a level's (gravity) is common to all lines.
enum class Reference { Autocollimator, Level };

// The Union Jack's lines, named by their ends and travelled from the first to
// the second, in the order they are usually measured and listed.
inline constexpr std::size_t kUnionJackLineCount = 8;
extern const char* const kUnionJackLines[kUnionJackLineCount];
// "NW-SE", "NE-SW", "NE-NW", "NE-SE", "SE-SW", "NW-SW", "E-W", "N-S"
enum UnionJackLine { kNwSe, kNeSw, kNeNw, kNeSe, kSeSw, kNwSw, kEW, kNS };

// The largest grid the program takes (nodes).
inline constexpr long kMaxGridNodes = 1000000;
// An angle this large (90 degrees) or more cannot be integrated.
inline constexpr double kMaxAngleSec = 324000.0;

struct Line {
    std::string name;
    double stepMm = 0;  // foot spacing
    // Readings planned; 0 means as many as there are readings.
    int count = 0;
    std::vector<double> readings;               // arc-seconds, before any sign inversion
    std::vector<std::array<double, 4>> points;  // H, V, Y, P as read, when the program measured
    QJsonObject extra;                          // keys of the file this program does not know

    bool Measured() const { return !readings.empty(); }
    int PlannedCount() const { return count > 0 ? count : static_cast<int>(readings.size()); }
};

struct GridSpec {
    int columns = 0;  // nodes west to east
    int rows = 0;     // nodes south to north
    double xStepMm = 0;
    double yStepMm = 0;
    QJsonObject extra;  // keys of the file's "grid" this program does not know
};

struct Job {
    Method method = Method::UnionJack;
    Channel channel = Channel::Pitching;
    bool invertSign = false;
    Reference reference = Reference::Autocollimator;  // Union Jack adjustment
    std::string sampleName;
    std::string operatorName;
    std::string measuredAt;                        // ISO 8601 with offset, or empty
    std::optional<std::array<double, 2>> plateMm;  // length (x) and width (y) of the plate
    GridSpec grid;                                 // grid method only
    std::vector<Line> lines;
    QJsonObject extra;  // top-level keys this program does not know

    Line* FindLine(std::string_view name);
    const Line* FindLine(std::string_view name) const;
};

// Grid line names: rows "R0", "R1", ... from the south, travelled west to
// east with columns - 1 readings; columns "C0", ... from the west, travelled
// south to north with rows - 1 readings.
std::string GridRowName(int j);
std::string GridColumnName(int i);

// A grid job with all its lines unmeasured (rows first, then columns).
Job MakeGridJob(const GridSpec& grid);

// Why a grid's counts or spacings cannot be used; empty when they can.
std::string CheckGridSpec(const GridSpec& grid);

// Why the job cannot be used, in Japanese, naming what is wrong; empty when
// it is consistent. complete: every line must also be measured (for the
// evaluation); otherwise unmeasured lines are allowed (a job in progress).
std::string CheckJob(const Job& job, bool complete);

// The stations of one line: heights (um) of its n + 1 stations, h_0 = 0, with
// the job's sign convention applied.
std::vector<double> IntegrateLine(const Line& line, bool invertSign);

// The sign convention and the integration in words (Japanese), for every
// output.
std::string ConventionText(const Job& job);

const char* ChannelName(Channel c);      // "Pitching", "Yawing"
const char* MethodKey(Method m);         // "union-jack", "grid"
const char* ReferenceKey(Reference r);   // "autocollimator", "level"
const char* ReferenceName(Reference r);  // "オートコリメータ", "水準器"

}  // namespace lvm5::flat
