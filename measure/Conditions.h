#pragma once
// The measurement conditions: process-wide, written only by the conditions
// dialog, read by the start command, the measurement dialog and the document.
#include <cstdint>
#include <string>

extern std::uint16_t g_nDivisionCount;  // 0: not set; once accepted, 2 to 9999
extern std::string g_strSampleName;     // UTF-8; at most 20 bytes in code page 932
