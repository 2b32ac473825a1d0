// The "平面度測定" window in the program, offscreen: a Union Jack job in
// progress opened, every line measured through the measurement dialog against
// lv5sim reading a known surface, journalled, saved, reopened and evaluated,
// the report's PDF, and the saved file through lvm5 --flatness.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <fstream>

#include "AppTestUtil.h"
#include "CaptureOptions.h"
#include "Dialog.h"
#include "Flatness.h"
#include "FlatnessDlg.h"
#include "FlatnessDrawing.h"
#include "FlatnessTestData.h"
#include "Format.h"
#include "JobFile.h"
#include "Lv5Sim.h"
#include "MeasureDlg.h"
#include "MeasureExDlg.h"
#include "ProgramRun.h"
#include "Pty.h"
#include "Resource.h"
#include "TestEnv.h"

using namespace lvm5::flat;

namespace {

// A gentle hump with a twist, a few um over the plate.
double Surface(double x, double y) {
    return 2.0 * std::sin(x / 150.0) - 1.5 * std::cos(y / 110.0) + 0.002 * x;
}

std::string Cell(QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t ? t->item(row, column) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

int JournalFiles(const std::string& folder) {
    return static_cast<int>(QDir(QString::fromStdString(folder))
                                .entryList({QStringLiteral("*.lvj")}, QDir::Files)
                                .size());
}

}  // namespace

class FlatnessDlgTest : public AppTest {
  protected:
    // The window from its menu item; measure dialogs get their presses at the
    // operator's pace, one per point of the line.
    void RunWindow(const std::function<void(CFlatnessDlg&)>& drive) {
        int shown = 0;
        CDialog::SetTestHook([&](CDialog& d) {
            if (auto* ex = dynamic_cast<CMeasureExDlg*>(&d)) {
                ++m_exRuns;
                if (m_extended)
                    m_extended(*ex);
                return;
            }
            if (auto* m = dynamic_cast<CMeasureDlg*>(&d)) {
                ++m_runs;
                const int presses = m->m_pTarget ? m->m_pTarget->PointCount() : 0;
                // After the last press too: its second request is answered
                // (and left stale) before the port closes, so the next line's
                // first press reads its own.
                for (int k = 0; k < presses; ++k) {
                    m->PressButton(IDOK);
                    ASSERT_TRUE(lvm5::test::WaitQueued(m_watch, 31, 5000));
                }
                return;
            }
            if (auto* dlg = dynamic_cast<CFlatnessDlg*>(&d)) {
                ++shown;
                drive(*dlg);
                if (dlg->IsRunning())
                    dlg->PressButton(IDCANCEL);
            }
        });
        Frame()->FindMenuAction(ID_MEASURE_FLATNESS)->trigger();
        CDialog::SetTestHook(nullptr);
        EXPECT_EQ(shown, 1);
    }
    // Drives the extended dialog from its own loop.
    std::function<void(CMeasureExDlg&)> m_extended;
    int m_watch = -1;
    int m_runs = 0;
    int m_exRuns = 0;
};

TEST_F(FlatnessDlgTest, UnionJackMeasuredThroughTheWindowSavedReopenedAndEvaluated) {
    // The surface's readings, as the instrument gives them: hundredths.
    const Job exact = test::UnionJackOn(Surface, 400, 300, 4, 4, 4);
    Job expected = exact;
    std::vector<long> raws;
    for (Line& l : expected.lines)
        for (double& r : l.readings) {
            raws.push_back(std::lround(r * 100));
            r = static_cast<double>(raws.back()) / 100.0;
        }
    expected.sampleName = "定盤 A";
    expected.operatorName = "山田";
    expected.plateMm = {{450, 350}};
    Job planned = expected;
    for (Line& l : planned.lines) {
        l.count = static_cast<int>(l.readings.size());
        l.readings.clear();
    }
    const std::string inProgress = Path("planned.lvf");
    ASSERT_EQ(SaveJobFile(planned, inProgress), "");

    // Press k reads the answer to request 2k: each reading twice.
    const std::string script = Path("script");
    {
        std::ofstream out(script);
        for (std::size_t k = 0; k < raws.size(); ++k)
            for (int twice = 0; twice < 2; ++twice)
                out << k << ' ' << -static_cast<long>(k) << ' ' << raws[k] + 7 << ' ' << raws[k]
                    << '\n';
    }
    lvm5::test::Lv5Sim sim;
    const std::string link = Path("com1");
    ASSERT_TRUE(sim.Start({"--script", script, "--link", link}));
    lvm5::test::ScopedEnv com1("LVM5_COM1", link);
    m_watch = lvm5::test::OpenRawTty(link);
    ASSERT_GE(m_watch, 0);

    ASSERT_TRUE(Start());
    const std::string journals = Path("journals");
    Frame()->m_strJournalFolder = journals;
    const Result want = Evaluate(expected);
    ASSERT_TRUE(want.Ok()) << want.error;
    const std::string saved = Path("measured.lvf");
    const std::string pdf = Path("report.pdf");

    RunWindow([&](CFlatnessDlg& dlg) {
        EXPECT_EQ(dlg.GetDialogWindow()->windowTitle().toStdString(), "平面度測定");
        m_prompts.m_files = {inProgress};
        dlg.PressButton(IDC_FL_OPEN);
        ASSERT_EQ(dlg.GetJob().lines.size(), 8u);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_FL_SAMPLE), "定盤 A");
        EXPECT_FALSE(dlg.GetResult().Ok());
        std::size_t first = 0;
        for (int i = 0; i < 8; ++i) {
            const Line& line = dlg.GetJob().lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(Cell(dlg.LineTable(), i, 4), "未測定");
            EXPECT_EQ(draw::NextLine(dlg.GetJob()), i);
            EXPECT_EQ(dlg.SelectedLine(), i) << "the next line is selected";
            dlg.PressButton(IDC_FL_MEASURE);
            ASSERT_TRUE(line.Measured()) << line.name;
            const auto& want_line = expected.lines[static_cast<std::size_t>(i)].readings;
            EXPECT_EQ(line.readings, want_line) << line.name;
            ASSERT_EQ(line.points.size(), want_line.size());
            for (std::size_t k = 0; k < want_line.size(); ++k) {
                EXPECT_EQ(line.points[k][0], static_cast<double>(first + k) / 100);
                EXPECT_EQ(line.points[k][2], static_cast<double>(raws[first + k] + 7) / 100);
            }
            first += want_line.size();
            EXPECT_EQ(Cell(dlg.LineTable(), i, 4), "4 点");
            // Every line measured so far is on disk until the job is saved.
            EXPECT_EQ(JournalFiles(journals), i + 1);
        }
        EXPECT_EQ(m_runs, 8);
        EXPECT_EQ(draw::NextLine(dlg.GetJob()), -1);
        EXPECT_FALSE(dlg.GetJob().measuredAt.empty());
        const Result& r = dlg.GetResult();
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.moody->flatness, want.moody->flatness);
        EXPECT_EQ(r.minimumZone.flatness, want.minimumZone.flatness);
        EXPECT_EQ(r.adjusted->rmsResidualUm, want.adjusted->rmsResidualUm);
        // The hundredths cost the surface little.
        EXPECT_NEAR(r.minimumZone.flatness, Evaluate(exact).minimumZone.flatness, 0.01);
        EXPECT_EQ(dlg.ReadingTable()->rowCount(), 4);

        const std::string tables = dlg.TablesText();
        EXPECT_NE(
            tables.find(lvm5::FormatC("平面度 最小領域 (um)\t%.3f", want.minimumZone.flatness)),
            std::string::npos)
            << tables;
        EXPECT_NE(tables.find("読み値\t角度 (秒)"), std::string::npos);

        ASSERT_TRUE(dlg.SaveReport(pdf));
        m_prompts.m_files = {saved};
        dlg.PressButton(IDC_FL_SAVE);
        EXPECT_FALSE(dlg.IsModified());
        EXPECT_EQ(JournalFiles(journals), 0) << "saved: the journals end";
    });
    EXPECT_TRUE(m_prompts.m_boxes.empty()) << m_prompts.m_boxes.front().text;

    // Reopened in a fresh window: the same job and the same figures.
    RunWindow([&](CFlatnessDlg& dlg) {
        ASSERT_TRUE(dlg.OpenJob(saved));
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(dlg.GetJob().lines[i].readings, expected.lines[i].readings);
        EXPECT_EQ(dlg.GetJob().sampleName, "定盤 A");
        ASSERT_TRUE(dlg.GetResult().Ok());
        EXPECT_EQ(dlg.GetResult().minimumZone.flatness, want.minimumZone.flatness);
        ASSERT_TRUE(dlg.GetResult().grade);
    });

    const std::string text = lvm5::test::PdfText(pdf);
    ASSERT_FALSE(text.empty()) << "pdftotext (poppler-utils) is needed";
    for (const char* s : {"平面度測定記録", "定盤 A", "山田", "NW-SE", "Moody", "等級", "測定者"})
        EXPECT_NE(text.find(s), std::string::npos) << s;

    // The saved file through the batch, in every format.
    const QString file = QString::fromStdString(saved);
    const ProgramRun json =
        RunProgram({"--flatness", file, "--format", "json"}, m_dir.path(), false);
    ASSERT_EQ(json.status, 0) << json.err;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(root["flatness_um"].toObject()["minimum_zone"].toDouble(), want.minimumZone.flatness);
    EXPECT_EQ(root["closure_um"].toObject()["E-W"].toDouble(), want.moody->closureEW);
    const ProgramRun csv = RunProgram({"--flatness", file, "--format", "csv"}, m_dir.path(), false);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 8 * 5) << "a row per station";
    const ProgramRun plain = RunProgram({"--flatness", file}, m_dir.path(), false);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("定盤 A"), std::string::npos) << plain.out;
    ::close(m_watch);
}

// With the extended measurement chosen, each line goes through the dialog
// that waits for settled readings: lv5sim swings by 3 sec after every move,
// and the lines keep the positions the carriage settled at, never a swing.
TEST_F(FlatnessDlgTest, LinesMeasuredThroughTheExtendedDialogKeepTheSettledReadings) {
    Job job = test::UnionJackOn(Surface, 400, 300, 2, 2, 2);
    // One position per point, in the order the first two lines take them.
    std::vector<long> raws;
    const std::string script = Path("script");
    {
        std::ofstream out(script);
        for (int i = 0; i < 2; ++i)
            for (double r : job.lines[static_cast<std::size_t>(i)].readings) {
                raws.push_back(std::lround(r * 100));
                out << "0 0 0 " << raws.back() << '\n';
            }
    }
    for (Line& l : job.lines) {
        l.count = static_cast<int>(l.readings.size());
        l.readings.clear();
    }
    const std::string planned = Path("planned.lvf");
    ASSERT_EQ(SaveJobFile(job, planned), "");
    const std::string control = Path("control");
    lvm5::test::Lv5Sim sim;
    const std::string link = Path("com1");
    ASSERT_TRUE(sim.Start(
        {"--script", script, "--swing", "300,800,300", "--control", control, "--link", link}));
    lvm5::test::ScopedEnv com1("LVM5_COM1", link);
    ASSERT_TRUE(Start());
    Frame()->m_strJournalFolder = Path("journals");
    lvm5::CaptureOptions options;
    options.bExtended = true;
    options.watched = {false, false, false, true};
    options.dwellMs = 500;
    ASSERT_TRUE(lvm5::SaveCaptureOptions(options));

    int points = 0;  // pressed
    std::string failure;
    // Each press once the readings show and the point pressed before is
    // taken; every point but the first after a move, so each waits out a
    // swing.
    m_extended = [&](CMeasureExDlg& dlg) {
        CMeasureExDlg* ex = &dlg;
        auto* timer = new QTimer(ex->GetDialogWindow());
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        auto pressed = std::make_shared<int>(0);  // in this dialog
        QObject::connect(timer, &QTimer::timeout, timer, [&, ex, timer, since, pressed] {
            // After the last point the dialog closes on its own.
            if (ex->IsArmed() || ex->NextPoint() != *pressed ||
                *pressed == ex->m_pTarget->PointCount() ||
                ex->GetDlgItemText(IDC_EX_HORIZONTAL).empty()) {
                if (since->elapsed() > 20000) {
                    failure = "point " + std::to_string(points) +
                              " was never taken: " + ex->GetDlgItemText(IDC_EX_STATUS);
                    timer->stop();
                    ex->PressButton(IDCANCEL);
                }
                return;
            }
            if (points > 0) {
                const int fd = ::open(control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(::write(fd, "move\n", 5), 5);
                ::close(fd);
            }
            ++points;
            ++*pressed;
            since->restart();
            ex->PressButton(IDOK);
        });
        timer->start(5);
    };
    m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDNO; };
    RunWindow([&](CFlatnessDlg& dlg) {
        ASSERT_TRUE(dlg.OpenJob(planned));
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(dlg.SelectedLine(), i);
            dlg.PressButton(IDC_FL_MEASURE);
            ASSERT_EQ(failure, "");
        }
        EXPECT_EQ(m_exRuns, 2);
        EXPECT_EQ(m_runs, 0) << "the original dialog ran";
        EXPECT_EQ(points, static_cast<int>(raws.size()));
        for (std::size_t i = 0; i < 2; ++i) {
            const Line& line = dlg.GetJob().lines[i];
            ASSERT_TRUE(line.Measured()) << line.name;
            ASSERT_EQ(line.readings.size(), 2u);
            for (std::size_t k = 0; k < 2; ++k)
                EXPECT_NEAR(line.readings[k], static_cast<double>(raws[2 * i + k]) / 100,
                            options.windowSec)
                    << line.name << " " << k;
            EXPECT_EQ(Cell(dlg.LineTable(), static_cast<int>(i), 4), "2 点");
        }
        EXPECT_FALSE(dlg.GetJob().lines[2].Measured());
        EXPECT_EQ(JournalFiles(Path("journals")), 2);
    });
}

// A job file given to the program (as a file manager does) opens in the
// flatness window over a new measurement, once the program runs; one that
// cannot be read ends the start with its reason, as a measurement file does.
TEST_F(AppTest, AJobFileOnTheCommandLineOpensInTheFlatnessWindow) {
    const Job job = test::UnionJackOn(Surface, 400, 300, 4, 4, 4);
    for (const char* name : {"plate.lvf", "PLATE2.LVF"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(SaveJobFile(job, Path(name)), "");
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        const bool started = Start({name});
        QDir::setCurrent(cwd);
        ASSERT_TRUE(started);
        EXPECT_EQ(Doc()->m_nDataCount, 0) << "a new measurement behind it";
        int shown = 0;
        CDialog::SetTestHook([&](CDialog& d) {
            auto* dlg = dynamic_cast<CFlatnessDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            ++shown;
            EXPECT_EQ(dlg->PathName(), Path(name));
            EXPECT_EQ(dlg->GetJob().lines.size(), 8u);
            EXPECT_TRUE(dlg->GetResult().Ok()) << dlg->GetResult().error;
            EXPECT_FALSE(dlg->IsModified());
            dlg->PressButton(IDCANCEL);
        });
        for (int n = 0; n < 1000 && shown == 0; ++n)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        CDialog::SetTestHook(nullptr);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(Frame()->GetMainWindow()->isVisible());
        EXPECT_EQ(End(), 0);
        m_app.reset();
    }

    const std::string bad = Path("bad.lvf");
    {
        std::ofstream out(bad);
        out << "{\"format\": \"lvm5-flatness\", \"version\": 1}";
    }
    EXPECT_FALSE(Start({bad}));
    EXPECT_EQ(Frame(), nullptr);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find(bad), std::string::npos) << m_prompts.m_boxes[0].text;
    EXPECT_NE(End(), 0);
}
