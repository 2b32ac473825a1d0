#pragma once
// The drawing surface over QPainter: a widget, a printer, the print preview,
// an image or a PDF. It maps the logical plane itself (device x = org.x +
// x * vp.cx / win.cx, likewise y) and places each text's top-left at the mapped
// point, so text stays upright whatever the sign of the viewport extent. Text
// extents are measured on the attribute device (the printer when printing, also
// in the preview) and converted to logical units.
#include <QColor>
#include <atomic>
#include <functional>

#include "DC.h"

class QPainter;
class QPaintDevice;
class QFont;
class QPoint;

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
    bool SparesCovered() const override;
    bool LineEndX(int x, int& device) const override;
    bool LineEndY(int y, int& device) const override;
    bool NumberCell(int x, int y, int digits, CNumberCell& cell) const override;
    bool DigitsOfOneAdvance() const override;
    bool PixelGrid(int& width, int& height) const override;
    const std::vector<CPoint>* LinePixels(const CPen& pen, int dx, int dy) const override;
    bool Abandoned() const override;

    // The painter, with every line drawn so far on it.
    QPainter* GetPainter() const {
        FlushLines();
        return m_painter;
    }

    // Lets the drawing leave out what later primitives cover (off at first,
    // and always off while DrawEveryPrimitive is set).
    void SetSparing(bool on);
    // The drawing is abandoned once *abandon is true.
    void SetAbandonFlag(const std::atomic<bool>* abandon);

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
    bool SetPixelsDirectly(QPoint from, QPoint to);
    void FlushLines() const;
    bool WrittenPage() const;
    struct State;
    State* m_state;
    QPainter* m_painter;
    QPaintDevice* m_attrib;
    bool m_printing;
    bool m_sparing = false;
    const std::atomic<bool>* m_abandon = nullptr;
};

// Runs pass (a drawing that sets its own mapping, pens and fonts) once on
// painter, letting it leave out what later primitives cover: the pixels are
// those of a pass that draws everything. With DrawEveryPrimitive set,
// everything is drawn.
void PaintSparing(QPainter* painter, QPaintDevice* attribDevice, bool printing,
                  const std::function<void(CDC*)>& pass);
