// Every dialog template laid out with the installed fonts: each control's text,
// the widest it is given, shows whole in its control; no control overlaps
// another or leaves the dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <map>
#include <sstream>

#include "AppResources.h"
#include "CompareDlg.h"
#include "ConditionDlg.h"
#include "Dialog.h"
#include "EvaluationDlg.h"
#include "Fonts.h"
#include "MeasureDlg.h"
#include "MeasureExDlg.h"
#include "MeasureOptionsDlg.h"
#include "MeasureRules.h"
#include "PortDlg.h"
#include "Reading.h"
#include "TwoLinesDlg.h"

namespace {

struct Fit {
    std::string control;
    std::string text;
    int need = 0;  // pixels the text takes, with the control's own margins
    int room = 0;  // the control's width
};

// The pixels a text needs across in the widget as it is styled.
int Needed(QWidget* w, const QString& text) {
    const QFontMetrics fm(w->font());
    const int advance = fm.horizontalAdvance(text);
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w))
        return advance + (label->width() - label->contentsRect().width()) + 2 * label->margin();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth =
            edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        const QRect inner = style->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        const QMargins m = edit->textMargins();
        // The edit keeps 2 pixels each side and one for the cursor.
        return advance + (edit->width() - inner.width()) + m.left() + m.right() + 2 * 2 + 1;
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(box);
        return advance + style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, box) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, box);
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        return advance + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, &opt, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, button);
    }
    if (qobject_cast<QGroupBox*>(w))
        return advance + 2 * fm.averageCharWidth();
    return 0;
}

int NeededHeight(QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w))
        return fm.height() + (label->height() - label->contentsRect().height());
    if (qobject_cast<QLineEdit*>(w))
        return fm.height() + 2;
    return fm.height();
}

std::string Describe(const DlgControl& c, int index) {
    std::ostringstream s;
    s << "control " << index << " id " << c.id << " \"" << c.text << "\"";
    return s.str();
}

// Lays the template out, puts each of its texts (the template's own, and the
// widest that code puts there) into the control and checks that it shows.
void ExpectTemplateFits(const DialogTemplate& t,
                        const std::map<int, std::vector<std::string>>& widest) {
    SCOPED_TRACE(t.caption);
    CDialog dlg(t);
    CDialog::SetTestHook([&](CDialog& d) {
        QDialog* dialog = d.GetDialogWindow();
        ASSERT_NE(dialog, nullptr);
        // A dialog larger than the screen holds its controls on a page that scrolls.
        auto* page = dialog->findChild<QWidget*>(QStringLiteral("lvm5_dialog_page"));
        QWidget* win = page ? page : dialog;
        // The controls in template order: group boxes were lowered behind the
        // rest (the latest first), the others keep the order they were made in.
        QList<QWidget*> groups, others;
        for (QWidget* w : win->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            (qobject_cast<QGroupBox*>(w) ? groups : others).push_back(w);
        std::reverse(groups.begin(), groups.end());
        QList<QWidget*> widgets;
        for (const DlgControl& c : t.controls) {
            QList<QWidget*>& from = c.kind == DlgCtl::GroupBox ? groups : others;
            ASSERT_FALSE(from.isEmpty());
            widgets.push_back(from.takeFirst());
        }
        ASSERT_TRUE(groups.isEmpty() && others.isEmpty());
        std::vector<QRect> rects;
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            const DlgControl& c = t.controls[i];
            QWidget* w = widgets[static_cast<qsizetype>(i)];
            const std::string name = Describe(c, static_cast<int>(i));
            rects.push_back(w->geometry());
            EXPECT_TRUE(win->rect().contains(w->geometry()))
                << name << " leaves the dialog: " << w->geometry().right() << ","
                << w->geometry().bottom() << " in " << win->width() << "x" << win->height();
            std::vector<std::string> texts{c.text};
            if (auto it = widest.find(c.id); it != widest.end())
                texts.insert(texts.end(), it->second.begin(), it->second.end());
            for (const std::string& text : texts) {
                if (text.empty())
                    continue;
                QString shown = QString::fromStdString(text);
                if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w))
                    shown.remove('&');  // the access letter's mark is not drawn
                const int need = Needed(w, shown);
                EXPECT_LE(need, w->width())
                    << name << ": \"" << text << "\" needs " << need << " px in " << w->width();
                EXPECT_LE(NeededHeight(w), w->height()) << name;
            }
        }
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                if (t.controls[i].kind == DlgCtl::GroupBox ||
                    t.controls[j].kind == DlgCtl::GroupBox)
                    continue;  // a group's frame holds its controls
                EXPECT_FALSE(rects[i].intersects(rects[j]))
                    << Describe(t.controls[i], int(i)) << " overlaps "
                    << Describe(t.controls[j], int(j));
            }
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    CDialog::SetTestHook(nullptr);
}

TEST(DialogFit, FontsAreTheInstalledJapaneseGothics) {
    // The checks below mean something only with the fonts the program substitutes.
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains("IPAPGothic") || families.contains("IPA Pゴシック"))
        << "fonts-ipafont-gothic is not installed";
}

// The proportional face's fallback, the fixed-pitch IPA Gothic, for a system
// without IPA P Gothic: its texts are wider.
class FixedPitchFallback {
  public:
    FixedPitchFallback() {
        QFont::removeSubstitutions(kFace);
        QFont::insertSubstitution(kFace, "IPAGothic");
    }
    ~FixedPitchFallback() {
        QFont::removeSubstitutions(kFace);
        InstallFontSubstitutions();
    }

  private:
    const QString kFace = QString::fromUtf8("ＭＳ Ｐゴシック");
};

void ExpectFitsWithEitherFace(const DialogTemplate& t,
                              const std::map<int, std::vector<std::string>>& widest) {
    ExpectTemplateFits(t, widest);
    FixedPitchFallback fallback;
    SCOPED_TRACE("with IPA Gothic");
    ExpectTemplateFits(t, widest);
}

// The journal's note after the status texts it can follow, at the widest
// point number (four digits: the count takes up to 9999).
std::vector<std::string> NotedStatusTexts() {
    return {lvm5::PointFinishedText(9999) + lvm5::kJournalFailedNote,
            lvm5::NoReplyText(9999) + lvm5::kJournalFailedNote,
            lvm5::UnreadableReplyText(9999) + lvm5::kJournalFailedNote};
}

TEST(DialogFit, MeasurementDialog) {
    // The widest readings: a sign and six digits in hundredths.
    const std::vector<std::string> readings{lvm5::FormatReading(-9999.99f),
                                            lvm5::FormatReading(1234.56f),
                                            lvm5::FormatReading(9999.99f)};
    ASSERT_EQ(readings[0], "-9999.99");
    ExpectFitsWithEitherFace(CMeasureDlg::Template(),
                             {{IDC_HORIZONTAL, readings},
                              {IDC_VERTICAL, readings},
                              {IDC_YAWING, readings},
                              {IDC_PITCHING, readings},
                              {IDC_MEASURE_STATUS,
                               {lvm5::kMeasureOpeningPrompt, lvm5::MeasuringPointText(9999),
                                lvm5::PointFinishedText(9999), lvm5::NoReplyText(9999),
                                lvm5::UnreadableReplyText(9999)}}});
    // The journal's note follows a finished point, the one place the dialog
    // puts it: whole with the proportional face. (With IPA Gothic it is longer
    // than the line; StatusTooLongForItsLineKeepsItsEnd.)
    ExpectTemplateFits(CMeasureDlg::Template(), {{IDC_MEASURE_STATUS, {NotedStatusTexts()[0]}}});
}

// A status longer than its line loses the middle of its text, never the
// journal's note at its end, which says what could not be saved; it is drawn
// as that and fits.
TEST(DialogFit, StatusTooLongForItsLineKeepsItsEnd) {
    const QString note = QString::fromUtf8(lvm5::kJournalFailedNote);
    bool someElided = false;
    auto check = [&] {
        CDialog dlg(CMeasureDlg::Template());
        CDialog::SetTestHook([&](CDialog& d) {
            auto* label = qobject_cast<QLabel*>(d.GetDlgItem(IDC_MEASURE_STATUS)->GetWidget());
            ASSERT_NE(label, nullptr);
            for (const std::string& text : NotedStatusTexts()) {
                SCOPED_TRACE(text);
                const QString whole = QString::fromStdString(text);
                label->setText(whole);
                const QString shown = ShownStaticText(label);
                EXPECT_LE(Needed(label, shown), label->width()) << shown.toStdString();
                if (shown == whole)
                    continue;
                someElided = true;
                EXPECT_TRUE(shown.endsWith(note)) << shown.toStdString();
                EXPECT_TRUE(shown.startsWith(QString::fromUtf8("測定点　9999")))
                    << shown.toStdString();
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                const QImage drawn = label->grab().toImage();
                label->setText(shown);  // fits, so drawn as it is
                EXPECT_EQ(label->grab().toImage(), drawn) << shown.toStdString();
            }
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        CDialog::SetTestHook(nullptr);
    };
    check();
    FixedPitchFallback fallback;
    SCOPED_TRACE("with IPA Gothic");
    check();
    // The wider face does not fit them: the case is really shown.
    EXPECT_TRUE(someElided);
}

TEST(DialogFit, ConditionsDialog) {
    ExpectFitsWithEitherFace(
        CConditionDlg::Template(),
        {{IDC_DIVISION_COUNT, {"9999", "0000"}},
         // Ten full-width characters, the most the name holds.
         {IDC_SAMPLE_NAME,
          {"測定測定測定測定測定", "ＷＷＷＷＷＷＷＷＷＷ", std::string(20, 'W'),
           std::string(20, 'M'), std::string(20, '0')}}});
}

TEST(DialogFit, VersionDialog) {
    ExpectFitsWithEitherFace(AboutBoxTemplate(), {});
}

// The dialogs of the instrument menu's later commands, with their own texts.
TEST(DialogFit, PortEvaluationAndMeasurementOptionDialogs) {
    ExpectFitsWithEitherFace(CPortDlg::Template(), {});
    ExpectFitsWithEitherFace(CEvaluationDlg::Template(), {});
    ExpectFitsWithEitherFace(CMeasureOptionsDlg::Template(), {});
    ExpectFitsWithEitherFace(CCompareDlg::Template(),
                             {{IDC_CMP_STATUS, {"64 測定 (前進 64、後退 0)"}}});
    ExpectFitsWithEitherFace(CTwoLinesDlg::Template(), {{IDC_TL_LABEL1, {"線 1"}},
                                                        {IDC_TL_LABEL2, {"線 2"}},
                                                        {IDC_TL_STEP1, {"1000.25"}},
                                                        {IDC_TL_SQUARE, {"-12.345"}}});
}

TEST(DialogFit, ExtendedMeasurementDialog) {
    const std::vector<std::string> readings{lvm5::FormatReading(-9999.99f),
                                            lvm5::FormatReading(9999.99f)};
    const std::vector<std::string> steadiness{lvm5::SettleIndicatorText(true, false, 19999.98),
                                              lvm5::SettleIndicatorText(true, true, 0.004),
                                              lvm5::SettleIndicatorText(false, true, 19999.98)};
    lvm5::CaptureResult wide;
    wide.count = 480;  // a minute's dwell
    wide.stddev = {9999.999, 9999.999, 9999.999, 9999.999};
    std::map<int, std::vector<std::string>> widest{
        {IDC_EX_PROGRESS, {lvm5::ProgressText(65536, 65536)}},
        {IDC_EX_RESULT, {lvm5::MarkedResultText(wide)}},
        {IDC_EX_WAITED, {lvm5::WaitedText(999900)}},
        // What the status line says, at the widest point number and values.
        {IDC_EX_STATUS,
         {lvm5::kMeasureOpeningPrompt, lvm5::PointFinishedText(9999) + lvm5::kJournalFailedNote,
          lvm5::UnsettledFinishedText(9999) + lvm5::kJournalFailedNote, lvm5::NoReplyText(9999),
          lvm5::UnreadableReplyText(9999), lvm5::AbandonedText(9999), lvm5::RetakeText(9999),
          lvm5::WaitDwellText(9999, lvm5::kMaxDwellMs),
          // It waits for readings while fewer than the least it needs came.
          lvm5::WaitReadingsText(9999, lvm5::CSettleCapture::kMinReadings - 1)}}};
    for (int c = 0; c < lvm5::kChannelCount; ++c) {
        widest[CMeasureExDlg::kValueIds[c]] = readings;
        widest[CMeasureExDlg::kSettleIds[c]] = steadiness;
    }
    ExpectFitsWithEitherFace(CMeasureExDlg::Template(), widest);
    // A swing's text, up to the widest figures against the widest window,
    // fits with the proportional face; with IPA Gothic its end (the window)
    // is elided and the tooltip holds it.
    ExpectTemplateFits(
        CMeasureExDlg::Template(),
        {{IDC_EX_STATUS,
          {lvm5::WaitSettleText(9999, lvm5::kPitching, 999.999, 100.0),
           lvm5::WaitSettleText(9999, lvm5::kPitching, 19999.98, lvm5::kMaxWindow)}}});
}

}  // namespace
