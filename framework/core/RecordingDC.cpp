/*
 * Logs drawing calls in m_calls and rebuilds line segments and texts from that log. The selected
 * pen and font, the text colour and the position are tracked alongside, so that a logged line or
 * text carries the attributes in force when it was drawn. Deletions of GDI objects arrive through
 * a global hook, which passes them to the recorder in g_active. Recorders may nest, but must be
 * destroyed in the reverse order of their construction, as each one puts back the hook and
 * recorder it found.
 */
#include "RecordingDC.h"

#include "Cp932.h"

#include <cstdlib>

namespace {

CRecordingDC* g_active = nullptr;

CRecordingDC::Call MakeCall(CRecordingDC::Op op, int x = 0, int y = 0, std::string text = {}) {
    CRecordingDC::Call call;
    call.op = op;
    call.x = x;
    call.y = y;
    call.text = std::move(text);
    return call;
}

}  // namespace

CRecordingDC::CRecordingDC(bool printing, int deviceWidth, int deviceHeight)
    : m_printing(printing), m_deviceWidth(deviceWidth), m_deviceHeight(deviceHeight) {
    m_defaultFont.CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "");
    m_previousHook = g_pfnGdiObjectDeleted;
    m_previousActive = g_active;
    g_active = this;
    g_pfnGdiObjectDeleted = &CRecordingDC::OnObjectDeleted;
}

// This body runs before the members are destroyed, so the end of the default pen and font is no
// longer reported to this recorder.
CRecordingDC::~CRecordingDC() {
    g_active = m_previousActive;
    g_pfnGdiObjectDeleted = m_previousHook;
}

// Only the innermost recorder logs a deletion; the saved previous hook is not called from here.
void CRecordingDC::OnObjectDeleted(const CGdiObject* object) {
    if (g_active)
        g_active->ObjectDeleted(object);
}

void CRecordingDC::ObjectDeleted(const CGdiObject* object) {
    Call call = MakeCall(Op::DeleteObject);
    call.object = object;
    call.deletedWhileSelected = object == m_pen || object == m_font;
    m_calls.push_back(std::move(call));
}

int CRecordingDC::GetDeviceCaps(int index) const {
    switch (index) {
        case HORZRES:
            return m_deviceWidth;
        case VERTRES:
            return m_deviceHeight;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        default:
            return 0;
    }
}

// The mapping calls are logged but never applied: coordinates stay as the caller passed them, and
// the returned "previous" values are constants.
int CRecordingDC::SetMapMode(int mode) {
    m_calls.push_back(MakeCall(Op::MapMode, mode));
    return MM_TEXT;
}

CSize CRecordingDC::SetWindowExt(int cx, int cy) {
    m_calls.push_back(MakeCall(Op::WindowExt, cx, cy));
    return {1, 1};
}

CSize CRecordingDC::SetViewportExt(int cx, int cy) {
    m_calls.push_back(MakeCall(Op::ViewportExt, cx, cy));
    return {1, 1};
}

CPoint CRecordingDC::SetViewportOrg(int x, int y) {
    m_calls.push_back(MakeCall(Op::ViewportOrg, x, y));
    return {0, 0};
}

// Copies the attributes, so a logged call keeps them even if the pen changes or goes away later.
CRecordingDC::PenInfo CRecordingDC::Describe(const CPen* pen) {
    return {pen, pen->m_nStyle, pen->m_nWidth, pen->m_color};
}

CRecordingDC::FontInfo CRecordingDC::Describe(const CFont* font) {
    return {font,
            font->m_nHeight,
            font->m_nWeight,
            font->m_nCharSet,
            font->m_nOutPrecision,
            font->m_nQuality,
            font->m_nPitchAndFamily,
            font->m_strFaceName};
}

// Null is neither logged nor selected. Otherwise the caller gets the previous pen to put back, at
// first the default one.
CPen* CRecordingDC::SelectObject(CPen* pen) {
    if (!pen)
        return nullptr;
    Call call = MakeCall(Op::SelectPen);
    call.pen = Describe(pen);
    m_calls.push_back(std::move(call));
    CPen* previous = m_pen;
    m_pen = pen;
    return previous;
}

CFont* CRecordingDC::SelectObject(CFont* font) {
    if (!font)
        return nullptr;
    Call call = MakeCall(Op::SelectFont);
    call.font = Describe(font);
    m_calls.push_back(std::move(call));
    CFont* previous = m_font;
    m_font = font;
    return previous;
}

CPoint CRecordingDC::MoveTo(int x, int y) {
    m_calls.push_back(MakeCall(Op::MoveTo, x, y));
    const CPoint previous = m_position;
    m_position = {x, y};
    return previous;
}

bool CRecordingDC::LineTo(int x, int y) {
    Call call = MakeCall(Op::LineTo, x, y);
    call.pen = Describe(m_pen);
    m_calls.push_back(std::move(call));
    m_position = {x, y};
    return true;
}

bool CRecordingDC::TextOut(int x, int y, const std::string& text) {
    Call call = MakeCall(Op::TextOut, x, y, text);
    call.font = Describe(m_font);
    call.color = m_textColor;
    m_calls.push_back(std::move(call));
    return true;
}

CSize CRecordingDC::Extent(const std::string& text, int height) {
    const int h = std::abs(height);
    int halves = 0;
    int fulls = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lvm5::Utf8SequenceLength(lead);
        bool half = n == 1;
        // A three-byte character cut off by the end of the text skips the byte checks and counts
        // as full width.
        if (n == 3 && i + 2 < text.size()) {
            // U+FF61..U+FF9F, half-width katakana: EF BD A1..BF, EF BE 80..9F.
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            // The second byte alone does not decide: the full-width letter U+FF41 is EF BD 81,
            // below A1, and so counts as full.
            half = lead == 0xEF && ((b1 == 0xBD && b2 >= 0xA1) || (b1 == 0xBE && b2 <= 0x9F));
        }
        (half ? halves : fulls) += 1;
        i += n;
    }
    // Halves are multiplied before dividing, so rounding happens once: three at height 15 give 45
    // / 2 = 22, not 3 * 7 = 21.
    return {halves * h / 2 + fulls * h, h};
}

CSize CRecordingDC::GetTextExtent(const std::string& text) const {
    return Extent(text, m_font->m_nHeight);
}

COLORREF CRecordingDC::SetTextColor(COLORREF color) {
    Call call = MakeCall(Op::TextColor);
    call.color = color;
    m_calls.push_back(std::move(call));
    const COLORREF previous = m_textColor;
    m_textColor = color;
    return previous;
}

// Each line starts where the last move or line ended: MoveTo(0,0), LineTo(10,0), LineTo(10,5)
// yields (0,0)-(10,0) and (10,0)-(10,5).
std::vector<CRecordingDC::Segment> CRecordingDC::Segments() const {
    std::vector<Segment> segments;
    CPoint at;
    for (const Call& call : m_calls) {
        if (call.op == Op::MoveTo) {
            at = {call.x, call.y};
        } else if (call.op == Op::LineTo) {
            segments.push_back({at, {call.x, call.y}, call.pen});
            at = {call.x, call.y};
        }
    }
    return segments;
}

std::vector<CRecordingDC::Text> CRecordingDC::Texts() const {
    std::vector<Text> texts;
    for (const Call& call : m_calls)
        if (call.op == Op::TextOut)
            texts.push_back({{call.x, call.y}, call.text, call.font, call.color});
    return texts;
}
