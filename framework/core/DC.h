#pragma once
// The drawing surface the chart draws on: the screen, the printer, the print
// preview, an image or a PDF through QPainter, or a recorder for tests. Chart
// coordinates are logical units; the surface maps them itself (so that text
// stays upright) from the window and viewport extents and origin.
#include <cstdint>
#include <string>
#include <vector>

using COLORREF = std::uint32_t;  // blue in bits 16-23, green 8-15, red 0-7
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr unsigned GetRValue(COLORREF c) {
    return c & 0xFF;
}
constexpr unsigned GetGValue(COLORREF c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned GetBValue(COLORREF c) {
    return (c >> 16) & 0xFF;
}

enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2 };
enum : int { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
enum : int { FW_NORMAL = 400, FW_MEDIUM = 500, FW_BOLD = 700 };
enum : unsigned char { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SHIFTJIS_CHARSET = 128 };
enum : unsigned char { OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4 };
enum : unsigned char { CLIP_DEFAULT_PRECIS = 0 };
enum : unsigned char { DEFAULT_QUALITY = 0, PROOF_QUALITY = 2 };
enum : unsigned char { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2 };

struct CPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CPoint&) const = default;
};
struct CSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const CSize&) const = default;
};
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CGdiObject;
// Told of every release of a created pen or font; the recording surface uses
// it to check that nothing is released while still selected.
inline void (*g_pfnGdiObjectDeleted)(const CGdiObject*) = nullptr;

class CGdiObject {
  public:
    virtual ~CGdiObject() = default;
    bool IsCreated() const { return m_bCreated; }
    bool DeleteObject() {
        const bool was = m_bCreated;
        m_bCreated = false;
        if (was && g_pfnGdiObjectDeleted)
            g_pfnGdiObjectDeleted(this);
        return was;
    }

  protected:
    bool m_bCreated = false;
};

class CPen : public CGdiObject {
  public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    bool CreatePen(int style, int width, COLORREF color) {
        m_nStyle = style;
        m_nWidth = width;
        m_color = color;
        m_bCreated = true;
        return true;
    }
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_color = 0;
};

class CFont : public CGdiObject {
  public:
    bool CreateFontA(int height, int width, int escapement, int orientation, int weight,
                     unsigned char italic, unsigned char underline, unsigned char strikeOut,
                     unsigned char charSet, unsigned char outPrecision, unsigned char clipPrecision,
                     unsigned char quality, unsigned char pitchAndFamily, const char* faceName) {
        m_nHeight = height;
        m_nWidth = width;
        m_nEscapement = escapement;
        m_nOrientation = orientation;
        m_nWeight = weight;
        m_bItalic = italic;
        m_bUnderline = underline;
        m_bStrikeOut = strikeOut;
        m_nCharSet = charSet;
        m_nOutPrecision = outPrecision;
        m_nClipPrecision = clipPrecision;
        m_nQuality = quality;
        m_nPitchAndFamily = pitchAndFamily;
        m_strFaceName = faceName ? faceName : "";
        m_bCreated = true;
        return true;
    }
    int m_nHeight = 0;  // negative: character height in logical y units
    int m_nWidth = 0;
    int m_nEscapement = 0;
    int m_nOrientation = 0;
    int m_nWeight = FW_NORMAL;
    unsigned char m_bItalic = 0;
    unsigned char m_bUnderline = 0;
    unsigned char m_bStrikeOut = 0;
    unsigned char m_nCharSet = DEFAULT_CHARSET;
    unsigned char m_nOutPrecision = 0;
    unsigned char m_nClipPrecision = 0;
    unsigned char m_nQuality = 0;
    unsigned char m_nPitchAndFamily = 0;
    std::string m_strFaceName;  // UTF-8
};

// Device columns and the top row of a number's cell (CDC::NumberCell).
struct CNumberCell {
    double left = 0.0;
    double right = 0.0;
    double fillLeft = 0.0;
    double fillRight = 0.0;
    double top = 0.0;
};

class CDC {
  public:
    virtual ~CDC() = default;

    // True on the printer and in the print preview.
    virtual bool IsPrinting() const = 0;
    // Of the attribute device (the printer, also in the preview).
    virtual int GetDeviceCaps(int index) const = 0;

    virtual int SetMapMode(int mode) = 0;
    virtual CSize SetWindowExt(int cx, int cy) = 0;
    virtual CSize SetViewportExt(int cx, int cy) = 0;
    virtual CPoint SetViewportOrg(int x, int y) = 0;

    // Return the object replaced (the device's default one at first).
    virtual CPen* SelectObject(CPen* pen) = 0;
    virtual CFont* SelectObject(CFont* font) = 0;

    virtual CPoint MoveTo(int x, int y) = 0;
    virtual bool LineTo(int x, int y) = 0;
    // The point is the text cell's top-left; text is UTF-8.
    virtual bool TextOut(int x, int y, const std::string& text) = 0;
    // Width and height in the selected font, logical units, both positive,
    // measured on the attribute device.
    virtual CSize GetTextExtent(const std::string& text) const = 0;
    virtual COLORREF SetTextColor(COLORREF color) = 0;

    // A surface that paints opaque pixels may let a drawing leave out the
    // primitives every pixel of which a later primitive of the same pass
    // sets: the picture stays the same. What the drawing may rely on then:
    // - a line's device end points are LineEndX of its x and LineEndY of its
    //   y; lines of pens of one style and width with the same device end
    //   points, in the same order, set the same pixels; a vertical line of
    //   a solid pen sets its device column from one end to the other, both
    //   included, as wide as its pen (the same for every line of that pen);
    // - a number's pixels are those NumberCell tells.
    // The defaults tell nothing, and then everything is drawn.
    virtual bool SparesCovered() const { return false; }
    virtual bool LineEndX(int /*x*/, int& /*device*/) const { return false; }
    virtual bool LineEndY(int /*y*/, int& /*device*/) const { return false; }
    // Where TextOut(x, y, number) puts its pixels, the same for every number
    // of `digits` decimal digits in the selected font (they have one extent):
    // it fills the device columns [fillLeft, fillRight) of its cell opaquely,
    // whatever lay there, and sets nothing outside columns [left, right);
    // numbers whose cells have the same top fill the same rows and set none
    // above or below them. False where the surface cannot tell.
    virtual bool NumberCell(int /*x*/, int /*y*/, int /*digits*/, CNumberCell& /*cell*/) const {
        return false;
    }
    // On a raster whose pixels the surface knows exactly (an image, not
    // paper): its size in device pixels, and the pixels a line of pen from
    // device (0, 0) to (dx, dy) sets, the same wherever it lies wholly inside
    // the raster; null where the surface does not know them.
    virtual bool PixelGrid(int& /*width*/, int& /*height*/) const { return false; }
    virtual const std::vector<CPoint>* LinePixels(const CPen& /*pen*/, int /*dx*/,
                                                  int /*dy*/) const {
        return nullptr;
    }
    // Whether every decimal digit has one advance on both devices while the
    // ink may land beyond the cell, as on a page that a rasteriser not known
    // here renders: the ink a covered number leaves beyond the cell then
    // depends only on which digit is drawn where, so one number per digit
    // and place stands for a run of numbers in one cell.
    virtual bool DigitsOfOneAdvance() const { return false; }
    // True once the drawing is no longer wanted (a newer one replaces it);
    // a drawing may stop early then.
    virtual bool Abandoned() const { return false; }
};
