#pragma once
// The extended measurement dialog's small chart: the points taken so far as
// four series against the point number, one scale for all, and the live
// reading as open markers at the point being taken.
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "SettleCapture.h"

class CLiveChart : public QWidget {
  public:
    explicit CLiveChart(QWidget* parent);

    // The stored points 0 .. count-1, the last point number of the run, the
    // point the next capture stores and the live reading (none while there is
    // no reading).
    void SetPoints(std::vector<lvm5::Values> points, int lastPoint);
    void SetLive(int point, const std::optional<lvm5::Values>& live);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<lvm5::Values> m_points;
    int m_nLastPoint = 1;
    int m_nLivePoint = 0;
    std::optional<lvm5::Values> m_live;
};
