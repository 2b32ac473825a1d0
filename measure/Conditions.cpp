/*
 * Defines the shared measurement conditions, which start unset: count zero, name empty.
 */
#include "Conditions.h"

std::uint16_t g_nDivisionCount = 0;
std::string g_strSampleName;
