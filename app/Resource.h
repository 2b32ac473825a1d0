#pragma once
// Resource ids of the program.
enum : unsigned {
    IDR_MEASURETYPE = 3,
    IDD_ABOUTBOX = 100,
    IDR_MAINFRAME = 128,
    ID_MEASURE_CONDITION = 32771,
    ID_MEASURE_START = 32772,
    ID_FILE_SAVE_CSV = 32773,
    // Commands added after the original's: port set-up, evaluation, measurement options.
    ID_MEASURE_PORT = 32774,
    ID_MEASURE_EVALUATE = 32775,
    ID_MEASURE_OPTIONS = 32776,
    ID_MEASURE_FLATNESS = 32777,
    ID_MEASURE_COMPARE = 32778,
    ID_MEASURE_TWO_LINES = 32779,
};
