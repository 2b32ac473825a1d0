/*
 * Turns a flatness job into JSON text and back, and moves that text to and from disk. Loading goes
 * from LoadJobFile through ParseJob to ParseRoot, which reads the root's keys, then the grid, then
 * the lines. The small typed readers throw a Refusal at the first bad value, and ParseJob turns it
 * into the returned message, so the caller's job is replaced only once the whole text has passed.
 * Saving goes from SaveJobFile through SerializeJob to an atomic file. Unrecognised keys travel in
 * the extra objects of the job, its grid and its lines, and writing starts from those.
 */
#include "JobFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <initializer_list>
#include <new>
#include <vector>

#include "Archive.h"
#include "DocFile.h"
#include "Format.h"

namespace lvm5::flat {

namespace {

// A refusal while reading: what is wrong, naming the key.
struct Refusal {
    // Holds no file name; ParseJob puts that in front.
    std::string what;
};

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// The size is passed on, so a NUL character inside the text does not cut it short.
std::string Utf8(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

const char* TypeName(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
            return "null";
        case QJsonValue::Bool:
            return "真偽値";
        case QJsonValue::Double:
            return "数値";
        case QJsonValue::String:
            return "文字列";
        case QJsonValue::Array:
            return "配列";
        case QJsonValue::Object:
            return "オブジェクト";
        case QJsonValue::Undefined:
            // Leaves the switch for the return below it, which so serves a key that is absent.
            break;
    }
    return "値なし";
}

// Being noreturn, it lets the readers go on to use v as the right type straight after the call. A
// version given as "1" in quotes yields "version は数値でなければなりません (文字列です)。".
[[noreturn]] void WrongType(const std::string& key, const char* wanted, const QJsonValue& v) {
    throw Refusal{key + " は" + wanted + "でなければなりません (" + TypeName(v) + "です)。"};
}

// Keys of obj not in known, kept for rewriting.
QJsonObject Unknown(const QJsonObject& obj, const std::vector<const char*>& known) {
    // Removing a key that the object lacks does nothing, so known may name optional keys.
    QJsonObject extra = obj;
    for (const char* k : known)
        extra.remove(Q(k));
    return extra;
}

double Number(const QJsonValue& v, const std::string& key) {
    // Text that looks like a number, such as "5", is refused, not converted.
    if (!v.isDouble())
        WrongType(key, "数値", v);
    const double d = v.toDouble();
    if (!std::isfinite(d))
        throw Refusal{key + " が有限の数値ではありません。"};
    return d;
}

// Element k of an array of numbers; its key (base() + "[k]") is made only
// for a refusal.
template <class Base>
double NumberAt(const QJsonArray& a, qsizetype k, const Base& base) {
    const QJsonValue v = a[k];
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d))
        Number(v, base() + "[" + std::to_string(k) + "]");
    return d;
}

int Integer(const QJsonValue& v, const std::string& key, int least, int most) {
    const double d = Number(v, key);
    // The range is tested before the cast, since converting a double that int cannot hold is
    // undefined. Both bounds are allowed; 20.0 passes as 20, and 20.5 is refused.
    if (d != std::floor(d) || d < least || d > most)
        throw Refusal{key +
                      FormatC(" は %d から %d までの整数でなければなりません。", least, most)};
    return static_cast<int>(d);
}

std::string String(const QJsonValue& v, const std::string& key) {
    if (!v.isString())
        WrongType(key, "文字列", v);
    return Utf8(v.toString());
}

// The place of v's text among names (the enumeration's order); refused,
// naming them, otherwise.
int Choice(const QJsonValue& v, const std::string& key, std::initializer_list<const char*> names) {
    const std::string text = String(v, key);
    std::string all;
    int k = 0;
    for (const char* name : names) {
        if (text == name)
            return k;
        // k serves both as the index and as the sign that a separator is due: names a and b give
        // "a" か "b".
        all += (k++ ? " か \"" : "\"") + std::string(name) + "\"";
    }
    throw Refusal{key + " は " + all + " でなければなりません (\"" + text + "\" です)。"};
}

QJsonObject Object(const QJsonValue& v, const std::string& key) {
    if (!v.isObject())
        WrongType(key, "オブジェクト", v);
    return v.toObject();
}

QJsonArray Array(const QJsonValue& v, const std::string& key) {
    if (!v.isArray())
        WrongType(key, "配列", v);
    return v.toArray();
}

// where is the prefix with its dot, such as "grid.", or empty at the root. A key holding null
// counts as present here and is refused afterwards by the reader of its type.
QJsonValue Required(const QJsonObject& obj, const char* key, const std::string& where) {
    const QJsonValue v = obj.value(Q(key));
    if (v.isUndefined())
        throw Refusal{where + key + " がありません。"};
    return v;
}

Line ParseLine(const QJsonObject& o, const std::string& at, Method method, const GridSpec& grid) {
    Line line;
    line.name = String(Required(o, "name", at + "."), at + ".name");
    // Until the name is known, messages give the place alone, as in lines[2]; from here on they
    // read lines[2] (NW-SE).
    const std::string where = at + " (" + line.name + ")";
    // A step given in the line wins, even in a grid. Without one, R3 takes the x spacing, as a row
    // runs along x, and any name not starting with R takes the y spacing. A union-jack line has no
    // such fallback and is refused by Required.
    const QJsonValue step = o.value(Q("step_mm"));
    if (step.isUndefined() && method == Method::Grid)  // the grid's spacing
        line.stepMm = !line.name.empty() && line.name[0] == 'R' ? grid.xStepMm : grid.yStepMm;
    else
        line.stepMm = Number(Required(o, "step_mm", where + "."), where + ".step_mm");
    if (const QJsonValue c = o.value(Q("count")); !c.isUndefined())
        line.count = Integer(c, where + ".count", 0, 100000000);
    // The key must be there, but the array may be empty, as for a line not yet measured.
    const QJsonArray readings = Array(Required(o, "readings", where + "."), where + ".readings");
    line.readings.reserve(static_cast<std::size_t>(readings.size()));
    for (qsizetype k = 0; k < readings.size(); ++k)
        line.readings.push_back(NumberAt(readings, k, [&] { return where + ".readings"; }));
    if (const QJsonValue p = o.value(Q("points")); !p.isUndefined()) {
        const QJsonArray points = Array(p, where + ".points");
        line.points.reserve(static_cast<std::size_t>(points.size()));
        for (qsizetype k = 0; k < points.size(); ++k) {
            // Also serves as the base for NumberAt, so a bad second number in the fourth point is
            // reported as points[3][1].
            auto key = [&] { return where + ".points[" + std::to_string(k) + "]"; };
            // Exactly four elements are required, which keeps the indexing by c below within the
            // array.
            if (!points[k].isArray() || points[k].toArray().size() != 4)
                throw Refusal{key() + " は 4 つの数値 (H, V, Y, P) の配列でなければなりません。"};
            const QJsonArray four = points[k].toArray();
            std::array<double, 4> v{};
            for (int c = 0; c < 4; ++c)
                v[c] = NumberAt(four, c, key);
            line.points.push_back(v);
        }
    }
    // Name here each key read above. SerializeJob starts from extra and writes count and points
    // only when they are set, so one missing from this list would come back with its old value
    // after the job had cleared it.
    line.extra = Unknown(o, {"name", "step_mm", "count", "readings", "points"});
    return line;
}

Job ParseRoot(const QJsonObject& root) {
    Job job;
    // Format and version come first, so that a foreign file is refused as such and not for some
    // missing key.
    const QJsonValue format = Required(root, "format", "");
    if (!format.isString() || format.toString() != Q(kJobFormat))
        throw Refusal{std::string("format が \"") + kJobFormat +
                      "\" ではありません (平面度測定のファイルではありません)。"};
    const QJsonValue version = Required(root, "version", "");
    // Compared as a double: 1.5 is refused and shown as 1.5, not cut down to 1.
    const double v = Number(version, "version");
    if (v != kJobVersion)
        throw Refusal{
            FormatC("version %g のファイルは読めません (読めるのは %d です)。", v, kJobVersion)};
    // The index from Choice becomes the enumerator's value, so the names must stay in step with
    // the enumeration, here and for channel and reference below.
    job.method =
        static_cast<Method>(Choice(Required(root, "method", ""), "method",
                                   {MethodKey(Method::UnionJack), MethodKey(Method::Grid)}));
    // When this key or another optional one below is absent, the member keeps the default that Job
    // gives it.
    if (const QJsonValue c = root.value(Q("channel")); !c.isUndefined())
        job.channel = static_cast<Channel>(
            Choice(c, "channel", {ChannelName(Channel::Pitching), ChannelName(Channel::Yawing)}));
    if (const QJsonValue s = root.value(Q("invert_sign")); !s.isUndefined()) {
        if (!s.isBool())
            WrongType("invert_sign", "真偽値 (true, false)", s);
        job.invertSign = s.toBool();
    }
    if (const QJsonValue r = root.value(Q("reference")); !r.isUndefined())
        job.reference = static_cast<Reference>(
            Choice(r, "reference",
                   {ReferenceKey(Reference::Autocollimator), ReferenceKey(Reference::Level)}));
    if (const QJsonValue s = root.value(Q("sample_name")); !s.isUndefined())
        job.sampleName = String(s, "sample_name");
    if (const QJsonValue s = root.value(Q("operator")); !s.isUndefined())
        job.operatorName = String(s, "operator");
    if (const QJsonValue s = root.value(Q("measured_at")); !s.isUndefined()) {
        job.measuredAt = String(s, "measured_at");
        // The date is parsed only to check it; the text is kept as written, with its offset. An
        // empty text passes and is left out on saving.
        if (!job.measuredAt.empty() && !QDateTime::fromString(s.toString(), Qt::ISODate).isValid())
            throw Refusal{"measured_at \"" + job.measuredAt +
                          "\" は日時 (例 2026-12-21T10:15:00+09:00) ではありません。"};
    }
    if (const QJsonValue p = root.value(Q("plate_mm")); !p.isUndefined()) {
        const QJsonArray a = Array(p, "plate_mm");
        if (a.size() != 2)
            throw Refusal{"plate_mm は [長さ, 幅] の 2 つの数値でなければなりません。"};
        job.plateMm =
            std::array<double, 2>{Number(a[0], "plate_mm[0]"), Number(a[1], "plate_mm[1]")};
    }
    // "grid" joins this list only for the grid method, so a union-jack file that has such a key
    // keeps it in extra.
    std::vector<const char*> known = {"format",      "version",   "method",      "channel",
                                      "invert_sign", "reference", "sample_name", "operator",
                                      "measured_at", "plate_mm",  "lines"};
    if (job.method == Method::Grid) {
        const QJsonObject g = Object(Required(root, "grid", ""), "grid");
        job.grid.columns = Integer(Required(g, "columns", "grid."), "grid.columns", 2, 1000000);
        job.grid.rows = Integer(Required(g, "rows", "grid."), "grid.rows", 2, 1000000);
        job.grid.xStepMm = Number(Required(g, "x_step_mm", "grid."), "grid.x_step_mm");
        job.grid.yStepMm = Number(Required(g, "y_step_mm", "grid."), "grid.y_step_mm");
        job.grid.extra = Unknown(g, {"columns", "rows", "x_step_mm", "y_step_mm"});
        known.push_back("grid");
        // The counts bound what follows: refuse a grid too large before
        // reading its lines.
        const std::string why = CheckGridSpec(job.grid);
        if (!why.empty())
            throw Refusal{"grid: " + why};
    }
    job.extra = Unknown(root, known);
    const QJsonArray lines = Array(Required(root, "lines", ""), "lines");
    // The grid must have been read by now, since ParseLine takes missing steps from it.
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const std::string at = "lines[" + std::to_string(k) + "]";
        job.lines.push_back(ParseLine(Object(lines[k], at), at, job.method, job.grid));
    }
    // EvaluateGrid asks for CheckJob with true, so a job that loads here has yet to pass that
    // check before it is evaluated.
    std::string why = CheckJob(job, false);
    if (!why.empty())
        throw Refusal{why};
    return job;
}

}  // namespace

std::string ParseJob(const std::string& bytes, const std::string& name, Job& job) {
    const std::string prefix = name + ": ";
    if (bytes.size() > kMaxJobFileBytes)
        return prefix + "ファイルが大きすぎます (64 MB まで)。";
    QJsonParseError error{};
    // fromRawData does not copy: bytes must outlive the array, as it does for this call.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
    if (error.error != QJsonParseError::NoError)
        return prefix +
               FormatC("JSON として読めません (%lld バイト目: ",
                       static_cast<long long>(error.offset)) +
               Utf8(error.errorString()) + ")。";
    if (!doc.isObject())
        return prefix + "JSON のオブジェクト {...} ではありません。";
    try {
        // Parsed into a local first, so that a throw leaves the caller's job untouched.
        Job parsed = ParseRoot(doc.object());
        job = std::move(parsed);
    } catch (const Refusal& r) {
        return prefix + r.what;
    } catch (const std::bad_alloc&) {
        return prefix + "領域が確保できませんでした。";
    }
    return {};
}

std::string LoadJobFile(const std::string& path, Job& job) {
    CPosixFile file;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!file.Open(path,
                   CPosixFile::modeRead | CPosixFile::shareDenyWrite | CPosixFile::modeRegularOnly,
                   &cause, &osError))
        return FileErrorText(cause, osError, path, false);
    std::string bytes;
    try {
        if (file.GetLength() > kMaxJobFileBytes)
            return path + ": ファイルが大きすぎます (64 MB まで)。";
        // Read to the end, never past the cap: a file that grows meanwhile
        // is refused as too large.
        bytes.resize(static_cast<std::size_t>(file.GetLength()) + 1);
        // The spare byte lets the end be seen without growing the buffer: for 100 bytes the buffer
        // is 101, one read may fill 100, and the next asks for 1 and gets 0. It also keeps an
        // empty file's buffer from having size 0, which doubling could not enlarge.
        std::size_t have = 0;
        for (;;) {
            if (have == bytes.size()) {
                // Growth stops at the cap plus one byte, so a full buffer of that size proves the
                // file too large, while a file of exactly 64 MB still passes.
                if (bytes.size() > kMaxJobFileBytes)
                    return path + ": ファイルが大きすぎます (64 MB まで)。";
                bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxJobFileBytes + 1));
            }
            const std::size_t got = file.Read(bytes.data() + have, bytes.size() - have);
            if (got == 0)
                break;
            have += got;
        }
        bytes.resize(have);
    } catch (const CFileException& e) {
        return FileErrorText(e.m_cause, e.m_lOsError, path, false);
    } catch (const std::bad_alloc&) {
        return path + ": 領域が確保できませんでした。";
    }
    return ParseJob(bytes, path, job);
}

std::string SerializeJob(const Job& job) {
    // The unknown keys go in first, so the job's own values replace any of the same name.
    QJsonObject root = job.extra;
    root.insert(Q("format"), Q(kJobFormat));
    root.insert(Q("version"), kJobVersion);
    root.insert(Q("method"), Q(MethodKey(job.method)));
    root.insert(Q("channel"), Q(ChannelName(job.channel)));
    root.insert(Q("invert_sign"), job.invertSign);
    // ParseRoot counts "reference" as known, so it is not in extra either, and a grid file loses
    // the key when rewritten.
    if (job.method == Method::UnionJack)
        root.insert(Q("reference"), Q(ReferenceKey(job.reference)));
    // An empty value removes the key, so that nothing left in extra can stand in for it.
    auto text = [&](const char* key, const std::string& value) {
        if (!value.empty())
            root.insert(Q(key), QString::fromStdString(value));
        else
            root.remove(Q(key));
    };
    text("sample_name", job.sampleName);
    text("operator", job.operatorName);
    text("measured_at", job.measuredAt);
    if (job.plateMm)
        root.insert(Q("plate_mm"), QJsonArray{(*job.plateMm)[0], (*job.plateMm)[1]});
    if (job.method == Method::Grid) {
        QJsonObject g = job.grid.extra;
        g.insert(Q("columns"), job.grid.columns);
        g.insert(Q("rows"), job.grid.rows);
        g.insert(Q("x_step_mm"), job.grid.xStepMm);
        g.insert(Q("y_step_mm"), job.grid.yStepMm);
        root.insert(Q("grid"), g);
    }
    QJsonArray lines;
    for (const Line& l : job.lines) {
        QJsonObject o = l.extra;
        o.insert(Q("name"), QString::fromStdString(l.name));
        // Written even when it came from the grid, so after a save the line has its own step and
        // no longer follows the grid's spacing on loading.
        o.insert(Q("step_mm"), l.stepMm);
        // A count of 0 means none planned and is left out, which reads back the same if Job's
        // default is 0.
        if (l.count > 0)
            o.insert(Q("count"), l.count);
        QJsonArray readings;
        for (double v : l.readings)
            readings.append(v);
        o.insert(Q("readings"), readings);
        if (!l.points.empty()) {
            QJsonArray points;
            for (const auto& p : l.points)
                points.append(QJsonArray{p[0], p[1], p[2], p[3]});
            o.insert(Q("points"), points);
        }
        lines.append(o);
    }
    // Inserting stores the array as it is now, so this must follow the loop.
    root.insert(Q("lines"), lines);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string SaveJobFile(const Job& job, const std::string& path) {
    std::string bytes;
    try {
        // The text is made before the file is begun, so running out of memory here leaves the disk
        // alone.
        bytes = SerializeJob(job);
    } catch (const std::bad_alloc&) {
        return path + ": 領域が確保できませんでした。";
    }
    CAtomicFile out;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!out.Begin(path, &cause, &osError))
        return FileErrorText(cause, osError, path, true);
    try {
        out.File().Write(bytes.data(), bytes.size());
        // Commit stands inside the try, so its failure ends in Abort just as a failed write does.
        out.Commit();
    } catch (const CFileException& e) {
        out.Abort();
        return FileErrorText(e.m_cause, e.m_lOsError, path, true);
    }
    return {};
}

}  // namespace lvm5::flat
