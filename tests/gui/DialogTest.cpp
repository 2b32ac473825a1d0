/*
 * Runs CDialog objects built from templates in memory and checks data exchange, the ways of
 * closing, command buttons, geometry and the drawing of static texts. DoModal returns only when
 * the dialog has ended, so the tests put their actions in a hook set with CDialog::SetTestHook,
 * which gets the running dialog. A hook ends its dialog by a button, a key, Close or EndDialog.
 * The hook belongs to the class and not to one dialog, so it is cleared after use.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "Dialog.h"
#include "GuiPrompts.h"
#include "ScriptedPrompts.h"

namespace {
// Sizes and positions are in dialog units, not pixels: the dialog is 120 by 60, and each control
// gives x, y, width and height.
const DialogTemplate kTemplate{
    "試験",
    "ＭＳ Ｐゴシック",
    9,
    120,
    60,
    {
        {DlgCtl::Edit, 10, "", 5, 5, 40, 12, WS_BORDER | WS_TABSTOP},
        {DlgCtl::Edit, 11, "", 5, 20, 40, 12, WS_BORDER | WS_TABSTOP},
        {DlgCtl::DefPushButton, IDOK, "OK", 60, 5, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 60, 22, 50, 14, WS_TABSTOP},
        {DlgCtl::PushButton, 50, "他", 60, 40, 50, 14, WS_TABSTOP},
        {DlgCtl::StaticLeft, 12, "", 5, 40, 40, 10, SS_SUNKEN},
    }};

class TestDlg : public CDialog {
  public:
    TestDlg() : CDialog(kTemplate) {
        // Button 50 is neither OK nor Cancel, so a press has to arrive here and leave the dialog
        // open for the next one.
        OnCommand(50, [this] { ++others; });
    }
    int OnCreate() override {
        ++creates;
        // A result of -1 makes DoModal return -1 as well; 0 lets the dialog go on.
        return failCreate ? -1 : 0;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 10, m_strA);
        // Comes after the DDX_Text of the same member, because it checks the value which that call
        // has just moved.
        DDV_MaxChars(pDX, m_strA, 4);
        DDX_Text(pDX, 11, m_strB);
        DDX_Text(pDX, 12, m_strC);
        DDV_MaxChars(pDX, m_strC, 3);
        // Control 12 is exchanged twice: its text goes to m_strC and its window is tied to
        // m_stStatus.
        DDX_Control(pDX, 12, m_stStatus);
    }
    std::string m_strA, m_strB, m_strC;
    CStatic m_stStatus;
    int creates = 0;
    int others = 0;
    bool failCreate = false;
};

// Holds the hook for one scope and clears it on the way out, also when an ASSERT leaves the test
// early. Several hooks capture locals by reference, so one left behind would work on variables
// that no longer exist.
struct HookGuard {
    explicit HookGuard(std::function<void(CDialog&)> hook) {
        CDialog::SetTestHook(std::move(hook));
    }
    ~HookGuard() { CDialog::SetTestHook(nullptr); }
};
}  // namespace

TEST(Dialog, EnterInAnEditIsOkAndDataComesBack) {
    CScriptedPrompts prompts;
    TestDlg dlg;
    dlg.m_strB = "start";
    HookGuard hook([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(11), "start") << "filled at OnInitDialog";
        // These are 4 characters but 8 bytes in UTF-8 (1 + 1 + 3 + 3). They pass the limit of 4
        // without a message, so the limit counts characters.
        d.TypeText(10, "ab日本");
        d.SendKey(Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strA, "ab日本");
    EXPECT_EQ(dlg.m_strB, "start");
    EXPECT_TRUE(prompts.m_boxes.empty());
}

TEST(Dialog, EscapeCloseBoxAndCancelButtonAllCancel) {
    const std::vector<std::function<void(CDialog&)>> ways{
        [](CDialog& d) { d.SendKey(Qt::Key_Escape); },
        [](CDialog& d) { d.Close(); },
        [](CDialog& d) { d.PressButton(IDCANCEL); },
    };
    for (std::size_t i = 0; i < ways.size(); ++i) {
        TestDlg dlg;
        HookGuard hook([&](CDialog& d) {
            // Gives an exchange something to copy, so that an empty m_strA afterwards shows that
            // none took place.
            d.TypeText(10, "zz");
            ways[i](d);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "way " << i;
        EXPECT_EQ(dlg.m_strA, "") << "cancel exchanges nothing, way " << i;
    }
}

TEST(Dialog, MaxCharsLimitsTheEditAndRefusesLongerText) {
    CScriptedPrompts prompts;
    TestDlg dlg;
    int stillOpen = 0;
    HookGuard hook([&](CDialog& d) {
        d.TypeText(10, "abcdef");
        EXPECT_EQ(d.GetDlgItemText(10), "abcd") << "the edit takes at most 4";
        // A control without a typing limit: the check at OK refuses it.
        d.SetDlgItemText(12, "long");
        // This OK is refused: "long" has 4 characters and the limit is 3, so one message box
        // appears and the dialog stays. stillOpen is read before the second OK, which ends the
        // dialog.
        d.PressButton(IDOK);
        stillOpen = d.IsRunning() && d.GetDialogWindow()->isVisible();
        d.SetDlgItemText(12, "ok");
        d.PressButton(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_EQ(prompts.m_boxes[0].text, "3 文字以内で入力してください。");
    EXPECT_EQ(prompts.m_boxes[0].caption, "lvm5");
    EXPECT_EQ(prompts.m_boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(prompts.m_boxes[0].owner, "試験") << "owned by the dialog";
    EXPECT_EQ(dlg.m_strA, "abcd");
    EXPECT_EQ(dlg.m_strC, "ok");
}

TEST(Dialog, EachRunBuildsAFreshWindow) {
    TestDlg dlg;
    std::vector<QDialog*> windows;
    HookGuard hook([&](CDialog& d) {
        windows.push_back(d.GetDialogWindow());
        auto& t = static_cast<TestDlg&>(d);
        ASSERT_NE(t.m_stStatus.GetSafeHwnd(), nullptr);
        t.m_stStatus.SetWindowText("状態");
        EXPECT_EQ(d.GetDlgItemText(12), "状態") << "DDX_Control binds the member";
        EXPECT_EQ(d.GetDlgItemText(10), "") << "nothing typed before is kept";
        // The second run would find this "x" if the window were used again. Cancel matters too: OK
        // would store it in m_strA, and the next run would fill edit 10 from there.
        d.TypeText(10, "x");
        d.PressButton(IDCANCEL);
    });
    dlg.DoModal();
    dlg.DoModal();
    EXPECT_EQ(dlg.creates, 2);
    EXPECT_EQ(dlg.m_stStatus.GetSafeHwnd(), nullptr) << "no window between runs";
    EXPECT_EQ(dlg.GetDialogWindow(), nullptr);
}

TEST(Dialog, OtherButtonsAreCommandsAndCreateFailureEnds) {
    TestDlg dlg;
    HookGuard hook([](CDialog& d) {
        d.PressButton(50);
        d.PressButton(50);
        d.PressButton(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.others, 2);

    TestDlg failing;
    failing.failCreate = true;
    EXPECT_EQ(failing.DoModal(), -1);
}

TEST(Dialog, GeometryFollowsTheTemplateFont) {
    TestDlg dlg;
    HookGuard hook([](CDialog& d) {
        QDialog* w = d.GetDialogWindow();
        // A dialog unit is a quarter of the base width across and an eighth of the base height
        // down, rounded to the nearest pixel. With a base of 6 by 13, a width of 120 gives (720 +
        // 2) / 4 = 180 and a height of 60 gives (780 + 4) / 8 = 98.
        const QSize base = CDialog::DialogBaseUnits(w->font());
        EXPECT_GT(base.width(), 2);
        EXPECT_GT(base.height(), 8);
        EXPECT_EQ(w->width(), (120 * base.width() + 2) / 4);
        EXPECT_EQ(w->height(), (60 * base.height() + 4) / 8);
        auto* edit = d.GetDlgItem(11)->GetSafeHwnd();
        EXPECT_EQ(edit->y(), (20 * base.height() + 4) / 8);
        EXPECT_EQ(w->windowTitle().toStdString(), "試験");
        const QString family = QFontInfo(w->font()).family();
        // The family can only be checked where IPAPGothic is installed; elsewhere Qt answers with
        // some other font.
        if (QFontInfo(QFont("IPAPGothic")).family() == "IPAPGothic") {
            EXPECT_EQ(family, "IPAPGothic") << "the face name stands for IPA P Gothic";
        }
        auto* label = qobject_cast<QLabel*>(d.GetDlgItem(12)->GetSafeHwnd());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->frameShadow(), QFrame::Sunken);
        d.PressButton(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

namespace {
// Its one static text is 60 units wide and 10 high: room for a short line, too narrow for the long
// text of the tests that use it.
const DialogTemplate kLineTemplate{
    "line", "ＭＳ Ｐゴシック",
    9,      120,
    30,     {{DlgCtl::StaticCenter, 7, "", 5, 5, 60, 10, SS_SUNKEN}}};
}  // namespace

TEST(Dialog, AStaticTextTooLongForItsLineEndsInAnEllipsisAndStaysWhole) {
    const std::string longText = "測定点　999　点目：測定器から応答がありません。もう一度";
    QImage shown, expected, shortShown, shortPlain;
    std::string kept;
    CDialog dlg(kLineTemplate);
    CDialog::SetTestHook([&](CDialog& d) {
        auto* label = qobject_cast<QLabel*>(d.GetDlgItem(7)->GetWidget());
        ASSERT_NE(label, nullptr);
        // What fits is drawn as before.
        d.SetDlgItemText(7, "OK");
        shortShown = label->grab().toImage();
        // A plain QLabel with the same parent, frame, alignment and geometry is the reference: for
        // a text that fits, both pictures must be equal pixel by pixel.
        QLabel plain(QStringLiteral("OK"), label->parentWidget());
        plain.setFrameStyle(label->frameStyle());
        plain.setAlignment(label->alignment());
        plain.setGeometry(label->geometry());
        shortPlain = plain.grab().toImage();
        d.SetDlgItemText(7, longText);
        // Read back before the label gets another text, to show that the shortening touches the
        // drawing and not the stored text.
        kept = d.GetDlgItemText(7);
        shown = label->grab().toImage();
        // A centred text keeps the whole width inside the frame.
        const QString elided = QFontMetrics(label->font())
                                   .elidedText(QString::fromStdString(longText), Qt::ElideRight,
                                               label->contentsRect().width());
        EXPECT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
        // The text shortened by hand fits the label and is drawn as it stands, which gives the
        // picture the long text must match.
        d.SetDlgItemText(7, elided.toStdString());
        expected = label->grab().toImage();
        // The template has no button, so the hook ends the dialog itself.
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    CDialog::SetTestHook(nullptr);
    EXPECT_EQ(kept, longText);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shortShown, shortPlain);
}

TEST(Dialog, AStaticTextSetToWrapIsDrawnWhole) {
    const std::string longText = "測定点　999　点目：測定器から応答がありません。もう一度";
    QImage shown, plainImage;
    CDialog dlg(kLineTemplate);
    CDialog::SetTestHook([&](CDialog& d) {
        auto* label = qobject_cast<QLabel*>(d.GetDlgItem(7)->GetWidget());
        ASSERT_NE(label, nullptr);
        // Three times the height makes room for wrapped lines. With word wrap on, the label must
        // draw like a plain QLabel and not end the text in an ellipsis.
        label->resize(label->width(), label->height() * 3);
        label->setWordWrap(true);
        d.SetDlgItemText(7, longText);
        shown = label->grab().toImage();
        QLabel plain(QString::fromStdString(longText), label->parentWidget());
        plain.setFrameStyle(label->frameStyle());
        plain.setAlignment(label->alignment());
        plain.setWordWrap(true);
        plain.setGeometry(label->geometry());
        plainImage = plain.grab().toImage();
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    CDialog::SetTestHook(nullptr);
    EXPECT_EQ(shown, plainImage);
}
