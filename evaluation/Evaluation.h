#pragma once
// The straightness evaluation of a measurement: its four channels as profiles
// along the guideway, each by the three reference lines.
//
// Horizontal and Vertical are displacements in um at x_k = k L (L: the step
// length in mm). Yawing and Pitching are angles in arc-seconds, integrated to a
// height profile: h_0 = 0, h_(k+1) = h_k + 1000 L tan(theta_k), so n readings
// give n + 1 heights at x = 0, L, ..., n L.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Channels.h"
#include "Straightness.h"

class CLvm5Doc;

namespace lvm5::eval {

using lvm5::ChannelInfo;
using lvm5::ChannelKind;
using lvm5::kChannels;
inline constexpr std::size_t kChannelCount = lvm5::kChannelCount;

inline constexpr double kDefaultStepMm = 100.0;
// An angle this large (90 degrees) or more cannot be integrated.
inline constexpr double kMaxAngleSec = 324000.0;

// A profile ready for the methods, or the reason it is not evaluable.
struct Profile {
    std::vector<double> x;  // mm
    std::vector<double> y;  // um
    std::string error;      // empty when evaluable
};

// readings: n values of one channel. std::bad_alloc when the arrays cannot be
// had.
Profile MakeProfile(ChannelKind kind, const float* readings, std::size_t n, double stepMm);
// Angles in arc-seconds held as doubles (computed ones, such as the slopes a
// reversal separates) integrated to heights the same way.
Profile MakeAngleProfile(const double* angles, std::size_t n, double stepMm);

struct ChannelResult {
    const ChannelInfo* info = nullptr;
    std::string error;  // empty when evaluable
    ProfileResult result;
    bool Evaluable() const { return error.empty(); }
};

struct Evaluation {
    std::int64_t points = 0;  // readings per channel
    double stepMm = kDefaultStepMm;
    ChannelResult channels[kChannelCount];
};

// channels: Horizontal, Vertical, Yawing, Pitching, n readings each (may be
// null when n is 0).
Evaluation Evaluate(const float* const channels[kChannelCount], std::int64_t n, double stepMm);
Evaluation Evaluate(const CLvm5Doc& doc, double stepMm);
// The readings of channel c of a document.
const float* ChannelReadings(const CLvm5Doc& doc, std::size_t c);

// A number by the C rules (blanks around it allowed), finite and greater
// than 0; nothing otherwise.
std::optional<double> ParsePositiveNumber(std::string_view text);
// A step length as typed or stored: such a number of at most kMaxStepMm.
inline constexpr double kMaxStepMm = 100000.0;
bool StepLengthUsable(double stepMm);
std::optional<double> ParseStepLength(std::string_view text);
// Any finite number by the same rules.
std::optional<double> ParseFiniteNumber(std::string_view text);
// The shortest text that reads back as the same double.
std::string ShortestNumber(double v);

// The step length kept in the settings file (section "Evaluation", value
// "StepLength"); the default when none is stored or what is stored is no
// step length.
double LoadStepLength();
// False when the settings file could not be written.
bool SaveStepLength(double stepMm);

// Texts for people, shared by the dialog and the batch form.
extern const char* const kMethodNames[kMethodCount];  // "両端点法", ...
extern const char* const kMethodKeys[kMethodCount];   // "end_point", ...
extern const char* const kTextTooFewPoints;           // fewer than 2 points
extern const char* const kTextNotFinite;              // a reading is not finite
extern const char* const kTextAngleTooLarge;          // |angle| >= 90 degrees
extern const char* const kTextNoMemory;               // an allocation failed
extern const char* const kTextOutOfRange;             // a result overflowed
extern const char* const kTextBadStep;                // step not in (0, kMaxStepMm]

}  // namespace lvm5::eval
