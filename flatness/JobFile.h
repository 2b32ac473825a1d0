#pragma once
// The job file (.lvf): JSON in UTF-8.
//   {"format": "lvm5-flatness", "version": 1, "method": "union-jack" | "grid",
//    "channel": "Pitching" | "Yawing", "invert_sign": false,
//    "reference": "autocollimator" | "level", "sample_name": "...",
//    "operator": "...", "measured_at": "2026-12-21T10:15:00+09:00",
//    "plate_mm": [length, width],
//    "grid": {"columns": C, "rows": R, "x_step_mm": X, "y_step_mm": Y},
//    "lines": [{"name": "NW-SE", "step_mm": 101.6, "count": 20,
//               "readings": [6.5, ...], "points": [[H, V, Y, P], ...]}]}
// "count" (readings planned) lets a job in progress keep its unmeasured
// lines. Keys this program does not know are kept when it rewrites a file.
#include <cstdint>
#include <string>

#include "FlatnessJob.h"

namespace lvm5::flat {

inline constexpr std::uint64_t kMaxJobFileBytes = 64ull * 1024 * 1024;
inline constexpr const char* kJobFormat = "lvm5-flatness";
inline constexpr int kJobVersion = 1;

// Reads a regular file only; anything malformed, of the wrong type, too
// large or inconsistent is refused with a message naming the file and what
// is wrong, and job is left as it was. Empty on success.
std::string LoadJobFile(const std::string& path, Job& job);
// The same on bytes already read (name: for the messages).
std::string ParseJob(const std::string& bytes, const std::string& name, Job& job);

// The job as the file holds it.
std::string SerializeJob(const Job& job);
// Written through the checked, atomic write path: on failure the previous
// file is intact and the message names the file and the cause.
std::string SaveJobFile(const Job& job, const std::string& path);

}  // namespace lvm5::flat
