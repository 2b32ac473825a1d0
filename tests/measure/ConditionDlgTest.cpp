/*
 * Runs the condition dialog modally and checks what it shows, accepts and stores. The two globals,
 * g_nDivisionCount and g_strSampleName, are the conditions in force: the dialog opens on them and
 * only an accepted OK writes them. A test sets the globals, calls Run with a hook that types and
 * presses while the window is open, and compares the texts copied out by the hook with the globals
 * afterwards. A hook has to end the dialog itself, since DoModal goes on waiting for input after
 * the hook returns.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolTip>

#include "ConditionDlg.h"
#include "Conditions.h"
#include "GuiPrompts.h"
#include "MeasureRules.h"
#include "ScriptedPrompts.h"
#include "TemplateTable.h"

namespace {

// Key presses that carry the characters, as a keyboard layout would send them.
void TypeKeys(QWidget* target, const QString& text) {
    // Each character is its own press and release, so an edit that refuses one of them can still
    // take the next.
    for (const QChar ch : text) {
        // The key code is 0 and the character travels as the event's text, which is what a line
        // edit inserts. sendEvent delivers at once, so callers can read the edit right after this
        // function.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// Holds one dialog object for the whole test, so a second Run shows what the object carries over
// from the first.
class ConditionDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each message box is answered with OK at once and recorded in m_boxes, so a warning can't
        // block the run and can be counted later.
        m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
        // The globals are shared by the tests of one process, so each test starts from no
        // conditions.
        g_nDivisionCount = 0;
        g_strSampleName.clear();
    }
    void TearDown() override { CDialog::SetTestHook(nullptr); }

    // Runs the dialog with the hook, which sees the dialog while it is open.
    int Run(const std::function<void(CConditionDlg&)>& hook) {
        // The hook gets m_dlg itself, so tests need no cast from CDialog. The lambda refers to the
        // parameter of Run, so it must be taken out before Run returns.
        CDialog::SetTestHook([&](CDialog&) { hook(m_dlg); });
        const int result = m_dlg.DoModal();
        CDialog::SetTestHook(nullptr);
        return result;
    }

    // The id must name an edit control: the cast gives null for another kind of control, and the
    // result is used unchecked.
    static QLineEdit* Edit(CConditionDlg& dlg, int id) {
        return dynamic_cast<CEdit*>(dlg.GetDlgItem(id))->GetLineEdit();
    }

    // Declared before the dialog, so the prompts are ready before it is built and are destroyed
    // after it.
    CScriptedPrompts m_prompts;
    CConditionDlg m_dlg;
};

TEST_F(ConditionDlgTest, TemplateGeometryAndTexts) {
    const DialogTemplate& t = CConditionDlg::Template();
    EXPECT_EQ(t.caption, "ﾌﾟﾗﾆｸｽ LV-5 測定条件設定");
    EXPECT_EQ(t.fontFace, "ＭＳ Ｐゴシック");
    EXPECT_EQ(t.pointSize, 14);
    EXPECT_EQ(t.cx, 204);  // widened so the longest name shows whole
    EXPECT_EQ(t.cy, 75);
    // Both edits share these styles. In the rows below the numbers are x, y, width and height: the
    // name edit starts at 64 and is 132 wide, so it ends at 196, inside the dialog's 204.
    constexpr unsigned kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    measure_test::ExpectTemplateRows(
        t, {
               {DlgCtl::Edit, IDC_DIVISION_COUNT, "", 64, 10, 35, 12, kEdit},
               {DlgCtl::Edit, IDC_SAMPLE_NAME, "", 64, 30, 132, 12, kEdit},
               {DlgCtl::DefPushButton, IDOK, "OK", 20, 54, 50, 14, WS_TABSTOP},
               {DlgCtl::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 90, 54, 50, 14, WS_TABSTOP},
               {DlgCtl::StaticLeft, -1, "測定分割数", 12, 13, 38, 10, 0},
               {DlgCtl::StaticLeft, -1, "サンプル名", 12, 33, 38, 10, 0},
           });
}

TEST_F(ConditionDlgTest, EachOpeningBuildsItsWindowAfresh) {
    // QPointer turns null when the window is deleted, so the check after the run never touches a
    // dead pointer.
    QPointer<QDialog> first;
    Run([&](CConditionDlg& dlg) {
        measure_test::ExpectWindowFollowsTemplate(dlg);
        first = dlg.GetDialogWindow();
        // The count edit has the focus, on the text in force.
        EXPECT_EQ(dlg.GetDialogWindow()->focusWidget(), Edit(dlg, IDC_DIVISION_COUNT));
        // Typed and then cancelled: if the object kept these texts, the second opening would show
        // "3" and "typed" in place of "0" and the empty name.
        dlg.TypeText(IDC_DIVISION_COUNT, "3");
        dlg.TypeText(IDC_SAMPLE_NAME, "typed");
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_TRUE(first.isNull()) << "the window outlived its run";
    std::string shownCount, shownName;
    Run([&](CConditionDlg& dlg) {
        EXPECT_NE(dlg.GetDialogWindow(), nullptr);
        measure_test::ExpectWindowFollowsTemplate(dlg);
        shownCount = dlg.GetDlgItemText(IDC_DIVISION_COUNT);
        shownName = dlg.GetDlgItemText(IDC_SAMPLE_NAME);
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_EQ(shownCount, "0");
    EXPECT_EQ(shownName, "");
}

TEST_F(ConditionDlgTest, FirstOpeningShowsZeroAndOkWarns) {
    std::string shownCount, shownName;
    const int result = Run([&](CConditionDlg& dlg) {
        shownCount = dlg.GetDlgItemText(IDC_DIVISION_COUNT);
        shownName = dlg.GetDlgItemText(IDC_SAMPLE_NAME);
        dlg.PressButton(IDOK);
        // Checked between OK and Cancel, because the result alone can't tell that OK had left the
        // dialog open.
        EXPECT_TRUE(dlg.IsRunning());
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(shownCount, "0");
    EXPECT_EQ(shownName, "");
    // An assertion that stops the test, since the lines below index the first box.
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_EQ(m_prompts.m_boxes[0].text, "測定分割数が不良です。設定値を確認してください。");
    EXPECT_EQ(m_prompts.m_boxes[0].caption, "WARNING");
    EXPECT_EQ(m_prompts.m_boxes[0].type, unsigned{MB_OK | MB_ICONEXCLAMATION});
    EXPECT_EQ(g_nDivisionCount, 0);
}

// One row of the OK table. Zero can stand for "rejected" because a count of 0 is itself refused,
// so no accepted row needs it.
struct OkCase {
    const char* name;
    const char* typed;
    int stored;  // 0: rejected
};
// GoogleTest finds this by argument lookup and prints the row in words when a case fails.
void PrintTo(const OkCase& c, std::ostream* os) {
    *os << c.name << " (\"" << c.typed << "\" ";
    if (c.stored)
        *os << "stores " << c.stored << ")";
    else
        *os << "is refused)";
}

class ConditionOk : public ConditionDlgTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(ConditionOk, AcceptsOrRejectsWithNothingStored) {
    const OkCase& c = GetParam();
    // Start values that differ from the typed name and from 0, so a refusal that still wrote
    // something would show. For "007" the stored count is 7 as well; there the result and the name
    // "new" tell that OK went through.
    g_nDivisionCount = 7;
    g_strSampleName = "old";
    bool stayedOpen = false;
    const int result = Run([&](CConditionDlg& dlg) {
        dlg.TypeText(IDC_DIVISION_COUNT, c.typed);
        dlg.TypeText(IDC_SAMPLE_NAME, "new");
        dlg.PressButton(IDOK);
        // IsRunning comes first, so the window is asked for only while the dialog still runs.
        stayedOpen = dlg.IsRunning() && dlg.GetDialogWindow()->isVisible();
        // A refused OK leaves the dialog open, so Cancel has to end it; that is why rejected rows
        // expect IDCANCEL.
        if (stayedOpen)
            dlg.PressButton(IDCANCEL);
    });
    if (c.stored) {
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(g_nDivisionCount, c.stored);
        EXPECT_EQ(m_dlg.m_wDivision, c.stored);
        EXPECT_EQ(g_strSampleName, "new");
        EXPECT_TRUE(m_prompts.m_boxes.empty());
    } else {
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(g_nDivisionCount, 7);
        EXPECT_EQ(g_strSampleName, "old");
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(m_prompts.m_boxes[0].caption, "WARNING");
    }
}

// The count is read up to the first character that can't belong to it: "12abc" gives 12 and "3.7"
// gives 3. Anything below 2 is refused, as is text without a number. The names become part of the
// test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConditionOk,
    ::testing::Values(OkCase{"Two", "2", 2}, OkCase{"One", "1", 0}, OkCase{"Zero", "0", 0},
                      OkCase{"Negative", "-5", 0}, OkCase{"Empty", "", 0},
                      OkCase{"Letters", "abc", 0}, OkCase{"LeadingSpace", " 12", 12},
                      OkCase{"Decimal", "3.7", 3}, OkCase{"TrailingLetters", "12abc", 12},
                      OkCase{"LeadingZeros", "007", 7}, OkCase{"Largest", "9999", 9999},
                      // The edit takes four characters: what is read is what is shown.
                      OkCase{"FiveDigits", "12345", 1234}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConditionDlgTest, CountEditTakesFourCharacters) {
    std::string shown, tip;
    Run([&](CConditionDlg& dlg) {
        dlg.TypeText(IDC_DIVISION_COUNT, "12345");
        shown = dlg.GetDlgItemText(IDC_DIVISION_COUNT);
        // The tip to check is the one the refused key brings, so a tip left by TypeText is sent
        // away first.
        QToolTip::hideText();
        TypeKeys(Edit(dlg, IDC_DIVISION_COUNT), "6");
        tip = QToolTip::text().toStdString();
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_EQ(shown, "1234");
    EXPECT_EQ(tip, lvm5::kCountTooLongText);
}

TEST_F(ConditionDlgTest, ReopensOnTheValuesInForce) {
    // The loop below relies on 12 and the name being stored, so the test stops here if Enter was
    // not taken as OK.
    ASSERT_EQ(Run([](CConditionDlg& dlg) {
                  dlg.TypeText(IDC_DIVISION_COUNT, "12");
                  dlg.TypeText(IDC_SAMPLE_NAME, "試料A");
                  dlg.SendKey(Qt::Key_Return);  // Enter is OK
              }),
              IDOK);
    EXPECT_EQ(g_nDivisionCount, 12);

    // Cancel, Escape and the close box all leave 12 and the name in force.
    const std::function<void(CConditionDlg&)> endings[] = {
        [](CConditionDlg& dlg) { dlg.PressButton(IDCANCEL); },
        [](CConditionDlg& dlg) { dlg.SendKey(Qt::Key_Escape); },
        [](CConditionDlg& dlg) { dlg.Close(); },
    };
    for (const auto& end : endings) {
        std::string shownCount, shownName;
        EXPECT_EQ(Run([&](CConditionDlg& dlg) {
                      shownCount = dlg.GetDlgItemText(IDC_DIVISION_COUNT);
                      shownName = dlg.GetDlgItemText(IDC_SAMPLE_NAME);
                      // Each ending has fresh edits to discard. Had one of them stored 30 and
                      // "other", the next opening or the globals would show it.
                      dlg.TypeText(IDC_DIVISION_COUNT, "30");
                      dlg.TypeText(IDC_SAMPLE_NAME, "other");
                      end(dlg);
                  }),
                  IDCANCEL);
        EXPECT_EQ(shownCount, "12");
        EXPECT_EQ(shownName, "試料A");
        EXPECT_EQ(g_nDivisionCount, 12);
        EXPECT_EQ(g_strSampleName, "試料A");
    }
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

TEST_F(ConditionDlgTest, SampleNameLimitedToTwentyCp932Bytes) {
    // Counts characters, not bytes: the strings are UTF-8, where one "ｱ" is three bytes though
    // CP932 needs only one.
    auto repeat = [](const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // OK needs a count it accepts, or the name would never be stored.
    g_nDivisionCount = 5;
    std::string afterKana, afterKanji, afterMixed, tip;
    Run([&](CConditionDlg& dlg) {
        QLineEdit* edit = Edit(dlg, IDC_SAMPLE_NAME);
        dlg.TypeText(IDC_SAMPLE_NAME, repeat("ｱ", 20));  // 20 bytes: taken
        dlg.TypeText(IDC_SAMPLE_NAME, repeat("ｱ", 21));  // refused, the text stays
        afterKana = edit->text().toStdString();
        // A kanji takes two bytes in CP932: ten make 20 and are taken, eleven make 22 and are
        // refused, which leaves the ten.
        dlg.TypeText(IDC_SAMPLE_NAME, repeat("測", 10));
        dlg.TypeText(IDC_SAMPLE_NAME, repeat("測", 11));
        afterKanji = edit->text().toStdString();
        // 19 bytes, then a kanji would make 21: only single bytes still go in.
        dlg.TypeText(IDC_SAMPLE_NAME, repeat("a", 18));
        QToolTip::hideText();
        // The 18 letters leave room for two bytes. The first 測 fills them to 20; then ｱ (21), 測
        // (22) and b (21) are each refused.
        TypeKeys(edit, QString::fromUtf8("測ｱ測b"));
        afterMixed = edit->text().toStdString();
        tip = QToolTip::text().toStdString();
        dlg.PressButton(IDOK);
    });
    EXPECT_EQ(afterKana, repeat("ｱ", 20));
    EXPECT_EQ(afterKanji, repeat("測", 10));
    EXPECT_EQ(afterMixed, repeat("a", 18) + "測");
    EXPECT_EQ(g_strSampleName, repeat("a", 18) + "測");
    // The refusal is explained at the edit.
    EXPECT_EQ(tip, lvm5::kSampleNameTooLongText);
}

TEST_F(ConditionDlgTest, SampleNameRefusesWhatCp932CannotHold) {
    g_nDivisionCount = 5;
    std::string shown, tip;
    Run([&](CConditionDlg& dlg) {
        QLineEdit* edit = Edit(dlg, IDC_SAMPLE_NAME);
        dlg.TypeText(IDC_SAMPLE_NAME, "AB");
        // An input method commits U+301C (wave dash), which CP932 lacks.
        QInputMethodEvent commit;
        // A commit reaches the edit without a key press, so this covers a second way in for the
        // same character.
        commit.setCommitString(QString(QChar(0x301C)));
        QApplication::sendEvent(edit, &commit);
        // The insertion is refused as a whole: the C between the control characters does not get
        // in either.
        edit->insert(QStringLiteral("\tC\x7f"));  // pasted control characters
        QToolTip::hideText();
        TypeKeys(edit, QString(QChar(0x301C)));  // the same from the keyboard
        tip = QToolTip::text().toStdString();
        TypeKeys(edit, QString(QChar(0xFF5E)));  // the full-width tilde is fine
        shown = edit->text().toStdString();
        dlg.PressButton(IDOK);
    });
    // The three bytes are U+FF5E in UTF-8, so only "AB" and the full-width tilde got in.
    EXPECT_EQ(shown, "AB\xEF\xBD\x9E");
    EXPECT_EQ(g_strSampleName, shown);
    EXPECT_EQ(tip, lvm5::kSampleNameCharText);
}

TEST_F(ConditionDlgTest, SampleNameRefusesTheCommaTypedOrPasted) {
    g_nDivisionCount = 5;
    std::string afterTyped, afterPasted, typedTip, pastedTip;
    Run([&](CConditionDlg& dlg) {
        QLineEdit* edit = Edit(dlg, IDC_SAMPLE_NAME);
        dlg.TypeText(IDC_SAMPLE_NAME, "AB");
        // Puts the cursor at the end with nothing selected, so the keys append to "AB" and do not
        // replace it.
        edit->end(false);
        QToolTip::hideText();
        // Typed keys are judged one by one: the comma is dropped and the C after it still goes in,
        // giving "ABC".
        TypeKeys(edit, QStringLiteral(",C"));
        afterTyped = edit->text().toStdString();
        typedTip = QToolTip::text().toStdString();
        QToolTip::hideText();
        QGuiApplication::clipboard()->setText(QStringLiteral("X,Y"));
        // Pasted text is judged as one piece, so neither X nor Y gets in.
        edit->paste();
        afterPasted = edit->text().toStdString();
        pastedTip = QToolTip::text().toStdString();
        dlg.PressButton(IDOK);
    });
    EXPECT_EQ(afterTyped, "ABC");
    EXPECT_EQ(afterPasted, "ABC");
    EXPECT_EQ(g_strSampleName, "ABC");
    EXPECT_EQ(typedTip, "「,」はCSVの区切りになるため使えません。");
    EXPECT_EQ(pastedTip, typedTip);
}

}  // namespace
