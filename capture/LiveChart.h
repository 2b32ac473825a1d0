#pragma once
// The extended measurement dialog's chart of the points: the points taken so
// far as four series against the point number, one scale for all, with its
// axes (point number; um and sec), a legend, the points taken before their
// reading settled marked, and the live reading as open markers at the point
// being taken.
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "SettleCapture.h"

class CLiveChart : public QWidget {
  public:
    explicit CLiveChart(QWidget* parent);

    // The stored points 0 .. count-1 (unsettled[i]: taken before its reading
    // settled), the last point number of the run, the point the next capture
    // stores and the live reading (none while there is no reading).
    void SetPoints(std::vector<lvm5::Values> points, std::vector<bool> unsettled, int lastPoint);
    void SetLive(int point, const std::optional<lvm5::Values>& live);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<lvm5::Values> m_points;
    std::vector<bool> m_unsettled;
    int m_nLastPoint = 1;
    int m_nLivePoint = 0;
    std::optional<lvm5::Values> m_live;
};
