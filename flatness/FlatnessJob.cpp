/*
 * Checks a flatness job against its measuring method and turns a line's angle readings into
 * heights. CheckJob builds the list of lines and reading counts the method demands, matches the
 * job's lines to it by name and passes each to CheckLine, stopping at the first fault. MakeGridJob
 * names its lines through the same functions, so a new grid job matches that list. IntegrateLine
 * checks nothing itself: finite readings below 90 degrees are CheckJob's part.
 */
#include "FlatnessJob.h"

#include <cmath>
#include <iterator>
#include <numbers>
#include <unordered_map>

#include "Format.h"

namespace lvm5::flat {

const char* const kUnionJackLines[kUnionJackLineCount] = {"NW-SE", "NE-SW", "NE-NW", "NE-SE",
                                                          "SE-SW", "NW-SW", "E-W",   "N-S"};

namespace {
// About 4.848e-6 rad, so a reading of 1 arc-second over a 100 mm step is a rise of about 0.485 um.
constexpr double kRadiansPerSecond = std::numbers::pi / (180.0 * 3600.0);

bool IsFinitePositive(double v) {
    return std::isfinite(v) && v > 0;
}

// Why one line cannot be used; empty when it can. expected: the readings its
// place holds (0: any even number of 2 or more).
std::string CheckLine(const Line& line, int expected, bool complete) {
    const std::string name = "線 " + line.name;
    if (!IsFinitePositive(line.stepMm))
        return name + ": 足の間隔 (step_mm) は 0 より大きい有限の数値 (mm) でなければなりません。";
    if (line.count < 0)
        return name + ": 読み値の予定数 (count) が負です。";
    // The planned count wins over the readings held; the next test makes the two agree once the
    // line is measured, so n is then also the real number of readings.
    const int n = line.PlannedCount();
    if (line.Measured() && line.count > 0 && line.count != static_cast<int>(line.readings.size()))
        return name + FormatC(": 読み値が %zu 個ありますが、予定数 (count) は %d です。",
                              line.readings.size(), line.count);
    // A line with neither count nor readings (n = 0) passes while the job is in progress; any
    // other wrong number is refused at once.
    if (expected > 0 && n != expected && (n > 0 || complete))
        return name +
               FormatC(": 読み値は %d 個でなければなりません (%d 個あります)。", expected, n);
    if (expected == 0 && n > 0 && (n < 2 || n % 2 != 0))
        return name +
               FormatC(": 読み値の数は 2 以上の偶数でなければなりません (%d 個あります)。", n);
    // A planned but unmeasured line has passed the count tests above, so the evaluation needs this
    // one to stop it.
    if (complete && !line.Measured())
        return name + " はまだ測定されていません。";
    // Reached only for a job in progress: a Union Jack line has no length prescribed by the
    // method, so its plan must state one.
    if (expected == 0 && n == 0)
        return name + ": 読み値の数 (count) がありません。";
    for (std::size_t k = 0; k < line.readings.size(); ++k) {
        const double v = line.readings[k];
        if (!std::isfinite(v))
            return name + FormatC(": 読み値 %zu が有限の数値ではありません。", k);
        // The tangent has its pole at 90 degrees; beyond it the slope would change sign and the
        // height would be meaningless.
        if (std::fabs(v) >= kMaxAngleSec)
            return name + FormatC(": 読み値 %zu が 90 度 (324000 秒) 以上です。", k);
    }
    if (!line.points.empty() && line.points.size() != line.readings.size())
        return name + FormatC(": 測定点 (points) が %zu 個ありますが、読み値は %zu 個です。",
                              line.points.size(), line.readings.size());
    for (std::size_t k = 0; k < line.points.size(); ++k)
        for (double v : line.points[k])
            if (!std::isfinite(v))
                return name + FormatC(": 測定点 %zu に有限でない値があります。", k);
    // Heights must stay finite: the span and every step.
    if (!std::isfinite(line.stepMm * 1000.0 * std::max(n, 1)))
        return name + ": 足の間隔が大きすぎます。";
    return {};
}

}  // namespace

Line* Job::FindLine(std::string_view name) {
    for (Line& l : lines)
        if (l.name == name)
            return &l;
    return nullptr;
}

const Line* Job::FindLine(std::string_view name) const {
    // The cast is harmless because the other overload only reads, and its result goes back as a
    // pointer to const.
    return const_cast<Job*>(this)->FindLine(name);
}

namespace {
// Appended rather than "R" + to_string: GCC 12 warns falsely (-Wrestrict) on
// the inlined concatenation at -O2.
std::string Numbered(char letter, int k) {
    std::string name(1, letter);
    name += std::to_string(k);
    return name;
}
}  // namespace

std::string GridRowName(int j) {
    return Numbered('R', j);
}

std::string GridColumnName(int i) {
    return Numbered('C', i);
}

Job MakeGridJob(const GridSpec& grid) {
    Job job;
    job.method = Method::Grid;
    job.grid = grid;
    // Rows go first, the order CheckJob lists them in. With 3 columns and 2 rows this makes R0 and
    // R1 with 2 readings each, then C0, C1 and C2 with 1 each.
    for (int j = 0; j < grid.rows; ++j)
        job.lines.push_back({GridRowName(j), grid.xStepMm, grid.columns - 1, {}, {}, {}});
    for (int i = 0; i < grid.columns; ++i)
        job.lines.push_back({GridColumnName(i), grid.yStepMm, grid.rows - 1, {}, {}, {}});
    return job;
}

std::string CheckGridSpec(const GridSpec& g) {
    if (g.columns < 2 || g.rows < 2)
        return "格子の列数と行数 (columns, rows) は 2 以上の整数でなければなりません。";
    if (static_cast<long>(g.columns) * g.rows > kMaxGridNodes)
        return FormatC("格子の節点 (%ld 個) が多すぎます (最大 %ld 個)。",
                       static_cast<long>(g.columns) * g.rows, kMaxGridNodes);
    if (!IsFinitePositive(g.xStepMm) || !IsFinitePositive(g.yStepMm))
        return "格子の間隔 (x_step_mm, y_step_mm) は 0 より大きい有限の数値 (mm) でなければ"
               "なりません。";
    return {};
}

std::string CheckJob(const Job& job, bool complete) {
    // The method's lines, each once: their names and the readings each holds
    // (0: any even number).
    std::vector<std::string> names;
    // Runs parallel to names: counts[k] belongs to names[k], and found[k] below to both.
    std::vector<int> counts;
    if (job.method == Method::UnionJack) {
        names.assign(std::begin(kUnionJackLines), std::end(kUnionJackLines));
        counts.assign(names.size(), 0);
    } else {
        const GridSpec& g = job.grid;
        if (std::string why = CheckGridSpec(g); !why.empty())
            return why;
        for (int j = 0; j < g.rows; ++j) {
            names.push_back(GridRowName(j));
            counts.push_back(g.columns - 1);
        }
        for (int i = 0; i < g.columns; ++i) {
            names.push_back(GridColumnName(i));
            counts.push_back(g.rows - 1);
        }
    }
    // The keys are views into the strings of names, so names must be complete before this point
    // and stay unchanged while slot is in use.
    std::unordered_map<std::string_view, std::size_t> slot;
    for (std::size_t k = 0; k < names.size(); ++k)
        slot.emplace(names[k], k);
    std::vector<const Line*> found(names.size(), nullptr);
    for (const Line& l : job.lines) {
        const auto it = slot.find(l.name);
        if (it == slot.end())
            return "線 " + l.name + " はこの測定方法にない線です。";
        // With duplicates and unknown names refused here and gaps refused below, each expected
        // line ends up with exactly one entry; the job may list them in any order.
        if (found[it->second])
            return "線 " + l.name + " が 2 回以上あります。";
        found[it->second] = &l;
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (!found[k])
            return "線 " + names[k] + " がありません。";
        std::string why = CheckLine(*found[k], counts[k], complete);
        if (!why.empty())
            return why;
        if (job.method == Method::Grid) {
            // Rows come first in names, so k below rows is a row and takes the x spacing. The
            // tolerance is relative, 1e-7 mm on a 100 mm step, and lets rounding in a stored
            // number pass.
            const double step =
                static_cast<int>(k) < job.grid.rows ? job.grid.xStepMm : job.grid.yStepMm;
            if (std::fabs(found[k]->stepMm - step) > 1e-9 * step)
                return "線 " + names[k] + ": 足の間隔 (step_mm) が格子の間隔と違います。";
        }
    }
    if (job.plateMm &&
        (!IsFinitePositive((*job.plateMm)[0]) || !IsFinitePositive((*job.plateMm)[1])))
        return "定盤の寸法 (plate_mm) は 0 より大きい有限の数値 (mm) 2 つでなければなりません。";
    return {};
}

// A running sum of the rise over each step. Readings of 1 and -1 at 100 mm give about 0, 0.485, 0
// um. A line without readings gives the single height 0.
std::vector<double> IntegrateLine(const Line& line, bool invertSign) {
    std::vector<double> h(line.readings.size() + 1);
    // The factor 1000 turns the step from mm into um, the unit of the heights.
    const double rise = 1000.0 * line.stepMm;
    const double sign = invertSign ? -1.0 : 1.0;
    double z = 0;
    for (std::size_t k = 0; k < line.readings.size(); ++k) {
        z += rise * std::tan(sign * line.readings[k] * kRadiansPerSecond);
        h[k + 1] = z;
    }
    return h;
}

// States in words what IntegrateLine computes, so a change to the sign or the formula there must
// be made here too.
std::string ConventionText(const Job& job) {
    std::string t = "角度チャンネル ";
    t += ChannelName(job.channel);
    t += " (秒)。";
    t += job.invertSign ? "符号を反転: 負の読み値が進行方向に面が上ることを示します。"
                        : "正の読み値が進行方向に面が上ることを示します (符号の反転なし)。";
    t += "各線は進行方向に積分します: h_0 = 0, h_k = h_(k-1) + 1000 L tan(θ_k) um "
         "(L: 足の間隔 mm)。n 個の読み値から n + 1 点になります。"
         "座標: x は東, y は北, 原点は南西の角 (mm)。平面度は高さ方向 (z) の全幅です。";
    return t;
}

const char* ChannelName(Channel c) {
    return c == Channel::Yawing ? "Yawing" : "Pitching";
}

const char* MethodKey(Method m) {
    return m == Method::Grid ? "grid" : "union-jack";
}

const char* ReferenceKey(Reference r) {
    return r == Reference::Level ? "level" : "autocollimator";
}

const char* ReferenceName(Reference r) {
    return r == Reference::Level ? "水準器" : "オートコリメータ";
}

}  // namespace lvm5::flat
