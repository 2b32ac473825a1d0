/*
 * Builds complete flatness jobs in memory for the tests, so that the expected result is known
 * beforehand. One job carries fixed readings. The others start from a planned layout and fill each
 * line by sampling a surface at neighbouring stations, turning every rise into the angle a foot of
 * that span would show. Lines therefore need their final step before any reading is computed.
 */
#include "FlatnessTestData.h"

#include <cmath>
#include <numbers>

#include "UnionJack.h"

namespace lvm5::flat::test {

Job MoodyJob() {
    // Rows follow the order of kUnionJackLines, because the loop below pairs names and readings by
    // index; moving a row would give its readings to another line.
    const std::vector<std::vector<double>> readings = {
        {6.5, 6,   5,   5.2, 5.5, 5.6, 5.5, 5,   5.5, 4.8,
         5,   5.2, 5.3, 4.9, 4.6, 4.2, 5.3, 4.9, 4.5, 3.5},
        {6.6, 5.4, 5.4, 5.2, 5.5, 5.7, 5,   5,   5.4, 4.5,
         4.4, 4.5, 4.5, 4.8, 4.2, 4.2, 4.2, 4.8, 4.3, 3.2},
        {20.5, 19.7, 20.5, 20.3, 20.2, 19.9, 19, 19.5, 18.8, 18.6, 18.7, 18.6, 18.4, 18.5, 19,
         17.9},
        {3.5, 2.1, 2.5, 2.8, 3.4, 3.2, 3.5, 4, 4.2, 3.5},
        {16.4, 15, 15.6, 15.5, 15.1, 15.3, 15.1, 14.6, 14, 13.5, 13.5, 13.3, 13.3, 13.4, 14, 13.9},
        {6, 4.6, 4.5, 4.7, 5, 4.5, 5.9, 6, 6, 4.9},
        {11.7, 12.4, 12.1, 12.5, 12, 11.5, 11.5, 11.3, 11.3, 10.3, 10.8, 10.3, 10, 10.7, 10.4,
         10.4},
        {6.6, 6.4, 6.3, 6.5, 6.6, 6.9, 7.5, 7.4, 7.1, 7},
    };
    Job job;
    job.method = Method::UnionJack;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        job.lines.push_back({kUnionJackLines[l], 101.6, 0, readings[l], {}, {}});
    return job;
}

double ReadingFor(double z0, double z1, double stepMm) {
    // The step is scaled from mm to um so the ratio has no unit, then radians become arc-seconds.
    // A rise of 1 um over 100 mm is 1/100000 rad, about 2.06 arc-seconds.
    return std::atan((z1 - z0) / (1000.0 * stepMm)) * (180.0 * 3600.0 / std::numbers::pi);
}

Job UnionJackOn(const Surface& s, double lengthMm, double widthMm, int lengthSteps, int widthSteps,
                int diagonalSteps) {
    UnionJackSetup setup;
    setup.lengthMm = lengthMm;
    setup.widthMm = widthMm;
    setup.lengthSteps = lengthSteps;
    setup.widthSteps = widthSteps;
    setup.sideStepMm = lengthMm / lengthSteps;
    setup.diagonalSteps = diagonalSteps;
    setup.diagonalStepMm = std::hypot(lengthMm, widthMm) / diagonalSteps;
    Job job = MakeUnionJackJob(setup);
    // East and west sides and N-S at their own spacing.
    for (const char* name : {"NE-SE", "NW-SW", "N-S"})
        job.FindLine(name)->stepMm = widthMm / widthSteps;
    const UnionJackGeometry g = MakeUnionJackGeometry(job);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        Line& line = job.lines[l];
        const std::vector<int>& ids = g.stationOf[l];
        // N stations give N-1 readings, one for each neighbouring pair.
        for (std::size_t k = 0; k + 1 < ids.size(); ++k) {
            const PlanPoint a = g.stations[ids[k]], b = g.stations[ids[k + 1]];
            line.readings.push_back(ReadingFor(s(a.x, a.y), s(b.x, b.y), line.stepMm));
        }
    }
    return job;
}

Job GridOn(const Surface& s, int columns, int rows, double xStepMm, double yStepMm) {
    Job job = MakeGridJob({columns, rows, xStepMm, yStepMm, {}});
    for (int j = 0; j < rows; ++j) {
        // Found by name, so the order of the job's lines does not matter here.
        Line& line = *job.FindLine(GridRowName(j));
        for (int i = 0; i + 1 < columns; ++i)
            line.readings.push_back(ReadingFor(s(i * xStepMm, j * yStepMm),
                                               s((i + 1) * xStepMm, j * yStepMm), xStepMm));
    }
    for (int i = 0; i < columns; ++i) {
        Line& line = *job.FindLine(GridColumnName(i));
        for (int j = 0; j + 1 < rows; ++j)
            line.readings.push_back(ReadingFor(s(i * xStepMm, j * yStepMm),
                                               s(i * xStepMm, (j + 1) * yStepMm), yStepMm));
    }
    return job;
}

}  // namespace lvm5::flat::test
