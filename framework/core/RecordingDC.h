#pragma once
// A drawing surface that records every call, for exact geometry tests. Text
// extents come from a fixed metric: a half-width character (ASCII, half-width
// katakana) is |h|/2 wide, any other |h|; the height is |h|.
#include <string>
#include <vector>

#include "DC.h"

class CRecordingDC : public CDC {
  public:
    enum class Op {
        MapMode,
        WindowExt,
        ViewportExt,
        ViewportOrg,
        SelectPen,
        SelectFont,
        MoveTo,
        LineTo,
        TextOut,
        TextColor,
        DeleteObject
    };

    struct PenInfo {
        const CPen* object = nullptr;
        int style = PS_SOLID;
        int width = 1;
        COLORREF color = 0;
        bool operator==(const PenInfo&) const = default;
    };
    struct FontInfo {
        const CFont* object = nullptr;
        int height = 0;
        int weight = FW_NORMAL;
        unsigned char charSet = DEFAULT_CHARSET;
        unsigned char outPrecision = 0;
        unsigned char quality = 0;
        unsigned char pitchAndFamily = 0;
        std::string face;
        bool operator==(const FontInfo&) const = default;
    };
    struct Call {
        Op op = Op::MoveTo;
        int x = 0;  // point or extent
        int y = 0;
        std::string text;                    // TextOut
        PenInfo pen;                         // SelectPen; the current pen for LineTo
        FontInfo font;                       // SelectFont; the current font for TextOut
        COLORREF color = 0;                  // TextColor; the current colour for TextOut
        const CGdiObject* object = nullptr;  // DeleteObject
        bool deletedWhileSelected = false;   // DeleteObject
    };
    struct Segment {
        CPoint from;
        CPoint to;
        PenInfo pen;
    };
    struct Text {
        CPoint at;
        std::string text;
        FontInfo font;
        COLORREF color = 0;
    };

    // deviceWidth/Height: what GetDeviceCaps reports for HORZRES/VERTRES.
    explicit CRecordingDC(bool printing = false, int deviceWidth = 1000, int deviceHeight = 1000);
    ~CRecordingDC() override;
    CRecordingDC(const CRecordingDC&) = delete;
    CRecordingDC& operator=(const CRecordingDC&) = delete;

    bool IsPrinting() const override { return m_printing; }
    int GetDeviceCaps(int index) const override;
    int SetMapMode(int mode) override;
    CSize SetWindowExt(int cx, int cy) override;
    CSize SetViewportExt(int cx, int cy) override;
    CPoint SetViewportOrg(int x, int y) override;
    CPen* SelectObject(CPen* pen) override;
    CFont* SelectObject(CFont* font) override;
    CPoint MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    bool TextOut(int x, int y, const std::string& text) override;
    CSize GetTextExtent(const std::string& text) const override;
    COLORREF SetTextColor(COLORREF color) override;

    // The fixed metric for a text in a font of height h.
    static CSize Extent(const std::string& text, int height);

    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<Segment> Segments() const;
    std::vector<Text> Texts() const;
    const CPen* SelectedPen() const { return m_pen; }
    const CFont* SelectedFont() const { return m_font; }
    CPen* DefaultPen() { return &m_defaultPen; }
    CFont* DefaultFont() { return &m_defaultFont; }

  private:
    static PenInfo Describe(const CPen* pen);
    static FontInfo Describe(const CFont* font);
    void ObjectDeleted(const CGdiObject* object);
    static void OnObjectDeleted(const CGdiObject* object);

    bool m_printing;
    int m_deviceWidth;
    int m_deviceHeight;
    CPen m_defaultPen{PS_SOLID, 1, 0};
    CFont m_defaultFont;
    CPen* m_pen = &m_defaultPen;
    CFont* m_font = &m_defaultFont;
    COLORREF m_textColor = 0;
    CPoint m_position;
    std::vector<Call> m_calls;
    void (*m_previousHook)(const CGdiObject*) = nullptr;
    CRecordingDC* m_previousActive = nullptr;
};
