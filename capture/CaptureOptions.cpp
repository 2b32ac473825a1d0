/*
 * Turns the capture options into settings text and back, entry by entry, so that one unusable
 * value costs only its own default. ReadCaptureOptions and WriteCaptureOptions reach the store
 * only through the callbacks they are given, which the Load and Save functions bind to the
 * settings calls. Entry names and formats must stay the same on both sides, or a saved value would
 * read back as the default.
 */
#include "CaptureOptions.h"

#include <charconv>
#include <cmath>

#include "Format.h"
#include "Settings.h"

namespace lvm5 {

namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool InRange(double v, double lo, double hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

}  // namespace

std::string FormatWatched(const std::array<bool, kChannelCount>& watched) {
    std::string out;
    for (int c = 0; c < kChannelCount; ++c) {
        if (!watched[c])
            continue;
        if (!out.empty())
            out += ',';
        out += kChannels[c].name;
    }
    return out;
}

// An empty piece matches no channel, so a trailing comma refuses the whole text; a repeated name
// just sets its flag again.
std::optional<std::array<bool, kChannelCount>> ParseWatched(std::string_view text) {
    std::array<bool, kChannelCount> watched{};
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view name = Trim(text.substr(0, comma));
        int found = -1;
        for (int c = 0; c < kChannelCount; ++c)
            if (name == kChannels[c].name)
                found = c;
        if (found < 0)
            return std::nullopt;
        watched[found] = true;
        if (comma == std::string_view::npos)
            return watched;
        text.remove_prefix(comma + 1);
    }
}

std::string FormatOptionNumber(double value) {
    // From 1e10 up or below 0.0001 this format writes an exponent, which ParseOptionNumber does
    // not accept; the option limits, 0.001 to 60000, stay clear of both.
    return FormatC("%.10g", value);
}

std::optional<double> ParseOptionNumber(std::string_view text) {
    text = Trim(text);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    // from_chars follows no locale, and takes no hexadecimal, "inf" or "nan"
    // in the fixed format.
    double v = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // Parsing stops at the first character that does not fit, so "0.05mm" ends early and is
    // refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

CaptureOptions ReadCaptureOptions(const ProfileGet& get) {
    const CaptureOptions def;
    CaptureOptions o;
    const auto flag = [&](const char* entry, bool d) {
        // The default goes in as text, so a missing entry takes the same path as a stored one.
        const std::string s = get(entry, d ? "1" : "0");
        return s == "1" ? true : s == "0" ? false : d;
    };
    const auto number = [&](const char* entry, double d, double lo, double hi) {
        const std::optional<double> v = ParseOptionNumber(get(entry, FormatOptionNumber(d)));
        // A value out of range is not clamped: a WindowUm of 20000 gives the default 0.05, not
        // 10000.
        return v && InRange(*v, lo, hi) ? *v : d;
    };
    o.bExtended = flag("Extended", def.bExtended);
    o.watched = ParseWatched(get("Watched", FormatWatched(def.watched))).value_or(def.watched);
    o.windowUm = number("WindowUm", def.windowUm, kMinWindow, kMaxWindow);
    o.windowSec = number("WindowSec", def.windowSec, kMinWindow, kMaxWindow);
    const double dwell = number("DwellMs", def.dwellMs, kMinDwellMs, kMaxDwellMs);
    // The range check has already made sure the value fits an int. A fraction is refused, not
    // rounded: 250.5 gives the default 1000, while "250.0" gives 250.
    o.dwellMs = dwell == std::floor(dwell) ? static_cast<int>(dwell) : def.dwellMs;
    o.bAverage = flag("Average", def.bAverage);
    return o;
}

void WriteCaptureOptions(const CaptureOptions& o, const ProfilePut& put) {
    put("Extended", o.bExtended ? "1" : "0");
    put("Watched", FormatWatched(o.watched));
    put("WindowUm", FormatOptionNumber(o.windowUm));
    put("WindowSec", FormatOptionNumber(o.windowSec));
    put("DwellMs", FormatOptionNumber(o.dwellMs));
    put("Average", o.bAverage ? "1" : "0");
}

CaptureOptions LoadCaptureOptions() {
    return ReadCaptureOptions([](const std::string& entry, const std::string& def) {
        return settings::Get(kMeasureSection, entry, def);
    });
}

bool SaveCaptureOptions(const CaptureOptions& options) {
    bool ok = true;
    WriteCaptureOptions(options, [&](const std::string& entry, const std::string& value) {
        // Put stands before ok, so after one failure the remaining entries are still written.
        ok = settings::Put(kMeasureSection, entry, value) && ok;
    });
    return ok;
}

bool LoadYLabelDecimals() {
    return settings::Get(kChartSection, kYLabelDecimalsEntry, "0") == "1";
}

bool SaveYLabelDecimals(bool on) {
    return settings::Put(kChartSection, kYLabelDecimalsEntry, on ? "1" : "0");
}

}  // namespace lvm5
