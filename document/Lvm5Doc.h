#pragma once
// The measurement document: one straightness measurement, its four channels
// per point, the statistics the chart and the report show, the date stamp and
// the sample name. The members are public; the run (run/), which stores the
// points of a measurement, and the view read and write them directly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Document.h"
#include "Lv5Record.h"

class CLvm5Doc : public CDocument {
  public:
    CLvm5Doc();
    ~CLvm5Doc() override;

    void Serialize(CArchive& ar) override;
    // A failed read changes nothing (LoadFrom replaces the arrays at its end).
    bool LoadsAllOrNothing() const override { return true; }
    bool OnNewDocument() override;
    // The first Save after a run replaced the points read from the file asks
    // before writing over it.
    int ConfirmSaveInPlace() override;
    void OnDocumentSaved() override;
    void OnChangesDiscarded() override;

    // The start of a measurement run: fresh zero-filled arrays for N + 10
    // values (N: g_nDivisionCount) are made first; then mayReplace is asked
    // (the save prompt); then they replace the document's arrays, with no
    // points, the date stamp now and the sample name in force. After NoMemory
    // or Declined the document is exactly as it was. The measurement it held
    // is kept aside until EndRun.
    enum class RunStart { Started, NoMemory, Declined };
    RunStart StartRun(const std::function<bool()>& mayReplace);
    // The end of the run StartRun began, which stored `points` points. With
    // none the document holds again what it held before StartRun (points,
    // statistics, date, sample name, record and whether the first Save asks);
    // otherwise the run's points are the measurement, with their statistics.
    // Neither the modified flag nor the views are touched.
    void EndRun(std::int32_t points);
    // The points of a journalled run as the dialog stored them (room for at
    // least divisionCount + 10), with the run's date stamp and sample name
    // (the conditions in force stay). False when the arrays cannot be
    // allocated: the warning is shown and the document is as it was.
    struct StoredPoint {
        float time, horz, vert, yaw, pitch;
    };
    bool RestoreRun(std::uint16_t divisionCount, const std::string& sampleName,
                    std::optional<std::time_t> startTime, const std::vector<StoredPoint>& points);

    // Fresh arrays for N + 10 values (N: g_nDivisionCount without a count),
    // zero-filled, then the date stamp and the sample name; the point count is
    // left to the caller. False when the arrays cannot be allocated: the
    // document then has no arrays and no points, and keeps its stamp and name.
    bool PrepareData();
    bool PrepareData(std::int64_t count);
    // The five arrays of the given size each, all or none.
    bool AllocArrays(std::uint64_t bytesPerArray);
    void FreeArrays();
    // Bounds and x extent from the first m_nDataCount values.
    void CalcStatistics();
    // Channel 1 Horizontal, 2 Vertical, 3 Yawing, 4 Pitching; any other
    // number reads Horizontal.
    float GetChannelMin(unsigned channel) const;
    float GetChannelMax(unsigned channel) const;

    // The CSV report; false when it cannot be written (the previous file is
    // then intact). errorText receives the message to show.
    bool WriteCsv(const std::string& path, std::string* errorText = nullptr);

    float* m_pfTimes = nullptr;  // per-point sequence number: 0, 1, 2, ...
    float* m_pfHorz = nullptr;   // um
    float* m_pfVert = nullptr;   // um
    float* m_pfYaw = nullptr;    // sec
    float* m_pfPitch = nullptr;  // sec
    std::int32_t m_nDataCount = 0;
    float m_fXStart;
    float m_fXEnd;
    float m_fXStep;
    float m_fHorzMin;
    float m_fHorzMax;
    float m_fVertMin;
    float m_fVertMax;
    float m_fYawMin;
    float m_fYawMax;
    float m_fPitchMin;
    float m_fPitchMax;
    float m_fAllMin;
    float m_fAllMax;
    // When the arrays were last prepared; empty for a document never measured
    // or read.
    std::optional<std::time_t> m_timeMeasured;
    std::string m_strSampleName;  // UTF-8, as entered
    // The inspection record: details, step length and tolerances. A run
    // starts with the last one entered; a file keeps its own.
    std::optional<lvm5::Lv5Record> m_record;

    // Values each array holds (0 while there are none). m_nDataCount never
    // exceeds it.
    std::int64_t m_nCapacity = 0;

    // A run replaced the points read from the document's file, and neither an
    // answer of Yes to the overwrite question nor a Save As has followed.
    bool m_bRunOverFile = false;
    // The points of the file the run replaced, for the overwrite question.
    std::int32_t m_nFileDataCount = 0;

    // Told when the measurement is safe (saved: true) or given up at the
    // save prompt (false), so that whoever journals it can end its journal.
    std::function<void(bool saved)> m_onMeasurementSafe;

    // Test hook: consulted before each array is allocated (index 0 Times ..
    // 4 Pitching); false refuses that allocation.
    static std::function<bool(int index, std::uint64_t bytes)> s_allocHook;

  private:
    struct Arrays;
    struct Kept;
    std::unique_ptr<Kept> m_pKept;  // the measurement before the run in progress
    const float* ChannelArray(unsigned channel) const;
    void SetStatistics(const float (&mins)[4], const float (&maxs)[4]);
    void Adopt(Arrays& arrays);
    std::array<float**, 5> ArrayMembers();
    void LoadFrom(CArchive& ar);
};
