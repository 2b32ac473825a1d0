#pragma once
// The drawing surface over QPainter: a widget, a printer, the print preview,
// an image or a PDF. It maps the logical plane itself (device x = org.x +
// x * vp.cx / win.cx, likewise y) and places each text's top-left at the mapped
// point, so text stays upright whatever the sign of the viewport extent. Text
// extents are measured on the attribute device (the printer when printing, also
// in the preview) and converted to logical units.
#include <QColor>
#include <functional>

#include "DC.h"

class CCoverPlan;
class QPainter;
class QPaintDevice;
class QFont;

class CPainterDC : public CDC {
  public:
    // painter: already begun on the output device. attribDevice: the device
    // whose resolution and printable area count (often the same device).
    CPainterDC(QPainter* painter, QPaintDevice* attribDevice, bool printing);
    ~CPainterDC() override;

    bool IsPrinting() const override;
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

    QPainter* GetPainter() const { return m_painter; }

    // A first pass that paints nothing and notes into plan which primitives
    // later ones cover completely; set before drawing.
    void NoteCoversInto(CCoverPlan* plan);
    // A second pass of the same drawing that leaves those out.
    void SkipCovered(const CCoverPlan* plan);

    // The reference path for comparisons in tests and benchmarks: every
    // primitive drawn, straight onto the target.
    static void SetDrawEveryPrimitive(bool on);
    static bool DrawEveryPrimitive();

    // Colour value (blue in the high byte) to a QColor.
    static QColor ToQColor(COLORREF color);
    // The installed face a face name of the program stands for ("ＭＳ ゴシック" is
    // a monospaced Japanese Gothic, "標準ゴシック" and "ＭＳ Ｐゴシック" proportional).
    static QString SubstituteFace(const std::string& faceName);

  private:
    struct State;
    State* m_state;
    QPainter* m_painter;
    QPaintDevice* m_attrib;
    bool m_printing;
    CCoverPlan* m_noting = nullptr;
    const CCoverPlan* m_skipping = nullptr;
};

// Runs pass (a drawing that sets its own mapping, pens and fonts) twice: on a
// surface that notes what later primitives cover, then on painter leaving
// those out, for the pixels of one pass that draws everything. With
// DrawEveryPrimitive set, pass runs once and draws everything.
void PaintSparing(QPainter* painter, QPaintDevice* attribDevice, bool printing,
                  const std::function<void(CDC*)>& pass);
