#pragma once
// The body of a test program with windows, for a main that needs a platform
// of its own (the offscreen platform with its screens configured).
int RunQtTests(int argc, char** argv, const char* platform);
