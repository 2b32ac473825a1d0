// Writes the chart benchmarks' profile of N points (Profile.h) as a .lv5
// file, for the window measurements to open.
//
//   window_file N FILE.lv5
#include <cstdio>
#include <cstdlib>

#include "DocFile.h"
#include "Profile.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: window_file N FILE.lv5\n");
        return 1;
    }
    CLvm5Doc doc;
    FillProfile(doc, std::atoi(argv[1]), 11);
    if (!WriteDocumentFile(doc, argv[2]).ok) {
        std::fprintf(stderr, "window_file: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
