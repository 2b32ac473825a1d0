#include "PainterDC.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QString>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

bool g_drawEveryPrimitive = false;

// Device coordinates beyond this are clipped before they reach QPainter: the
// raster engine's fixed-point arithmetic misbehaves far outside the device.
constexpr double kCoordLimit = 1 << 22;

int ClampToInt(double v) {
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return static_cast<int>(std::lround(v));
}

// Liang-Barsky clipping of the segment to the square |x|, |y| <= limit.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double limit) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + limit, limit - x0, y0 + limit, limit - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    const double nx0 = x0 + t0 * dx;
    const double ny0 = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    return true;
}

}  // namespace

struct CPainterDC::State {
    int mapMode = MM_TEXT;
    CSize windowExt{1, 1};
    CSize viewportExt{1, 1};
    CPoint viewportOrg{0, 0};

    CPen defaultPen{PS_SOLID, 1, RGB(0, 0, 0)};
    CFont defaultFont;
    CPen* pen = &defaultPen;
    CFont* font = &defaultFont;
    COLORREF textColor = RGB(0, 0, 0);
    CPoint position{0, 0};

    // Derived from the selected pen or font and the mapping; rebuilt lazily.
    // The chart switches between a handful of pens for every point, so their
    // QPens are kept rather than rebuilt at each selection.
    struct PenEntry {
        const CPen* object;
        int style;
        int width;
        COLORREF color;
        QPen qpen;
        // What setting a line's pixels straight needs of the pen.
        enum class Thin { No, Solid, Dotted } thin = Thin::No;
        QRgb rgba = 0;
    };
    std::vector<PenEntry> pens;
    int penIndex = -1;
    bool penDirty = true;
    bool fontDirty = true;
    QFont qfont;
    double ascent = 0.0;  // on the painter's device
    std::unique_ptr<QFontMetricsF> attribMetrics;
    // Advances of the ASCII characters on the attribute device (negative:
    // not measured yet), and extents of other texts.
    double asciiAdvance[128];
    std::unordered_map<std::string, CSize> extentCache;

    // For sparing work: per ASCII character its advance on the painter's
    // device and whether its ink stays within its cell.
    double descent = 0.0;  // on the painter's device
    std::unique_ptr<QFontMetricsF> painterMetrics;
    struct Glyph {
        double advance = -1.0;  // negative: not measured yet
        double left = 0.0;      // ink bounds from the pen position
        double right = 0.0;
        bool ink = false;
        bool fits = false;  // within the cell's height
    };
    Glyph glyphs[128];
    double inkMarginUnits = 1.0;
    // Whether the ten digits have one advance on both devices (-1: not
    // checked yet), and per count of digits the columns a number's ink and
    // opaque fill take on a raster, from its pen position.
    int digitsOfOneAdvance = -1;
    struct NumberPixels {
        bool measured = false;
        bool known = false;
        int left = 0, right = 0, fillLeft = 0, fillRight = 0;
    };
    std::array<NumberPixels, 11> numberPixels{};
    bool OneDigitAdvance();
    const NumberPixels& MeasureNumbers(const QImage& target, QPainter::RenderHints hints,
                                       int digits);
    NumberPixels DrawnNumbers(const QImage& target, QPainter::RenderHints hints, int digits) const;
    // The pixels of long thin solid lines by their device extent (short ones
    // and dotted ones are kept by the thread: LearntPixels).
    std::map<std::pair<int, int>, std::vector<CPoint>> linePixels;
    const std::vector<CPoint>* Pixels(const QPen& pen, int dx, int dy);
    const std::vector<CPoint>* MakePixels(const QPen& pen, int dx, int dy);
    // Dotted columns of one pattern, colour and top, set together row by row
    // (down one column at a time, nearly every pixel would be a cache miss):
    // left to right, each in a column of its own, so their order is no matter.
    const void* pendingPattern = nullptr;  // a DottedPixels
    int pendingTop = 0;
    QRgb pendingColour = 0;
    std::vector<int> pendingColumns;
    void FlushColumns();
    // Whether a text with its cell's top at device row top sets no pixel in
    // the rows of the pending columns (the x numbers below the grid).
    bool ClearOfColumns(double top, const std::string& text);
    // The image painted on, when lines may set its pixels straight (-1: not
    // looked at yet).
    int raster = -1;
    uchar* rasterBits = nullptr;
    qsizetype rasterStride = 0;
    int rasterWidth = 0;
    int rasterHeight = 0;

    // Whether the painter writes a page for a renderer of its own (a PDF, a
    // printer's job; -1: not looked at yet).
    int writtenPage = -1;
    // Solid lines of one pen in a row, drawn as one path there: the engine
    // writes each call with a graphics state and a path of its own.
    std::vector<QLine> batch;
    int batchPen = -1;

    // What the painter holds now, to skip redundant state changes.
    enum class PainterPen { None, Line, Text } painterPen = PainterPen::None;
    int painterPenIndex = -1;
    COLORREF painterTextColor = 0;
    bool painterFontSet = false;

    double ScaleX() const {
        return mapMode == MM_ANISOTROPIC ? double(viewportExt.cx) / windowExt.cx : 1.0;
    }
    double ScaleY() const {
        return mapMode == MM_ANISOTROPIC ? double(viewportExt.cy) / windowExt.cy : 1.0;
    }
    double DevX(int x) const {
        return mapMode == MM_ANISOTROPIC ? viewportOrg.x + double(x) * viewportExt.cx / windowExt.cx
                                         : double(x);
    }
    double DevY(int y) const {
        return mapMode == MM_ANISOTROPIC ? viewportOrg.y + double(y) * viewportExt.cy / windowExt.cy
                                         : double(y);
    }
    // Resolves the selected font for the painter and the attribute device.
    void ResolveFont(QPaintDevice* painterDevice, QPaintDevice* attrib);
    // The width of text's cell on the painter's device, when every glyph's
    // ink lies within its own advance and a unit inside the cell's height;
    // false for any other text (it is always drawn).
    bool CellWidth(const std::string& text, double& width);
    void MappingChanged() {
        pens.clear();
        penIndex = -1;
        painterPenIndex = -1;
        penDirty = true;
        fontDirty = true;
    }
};

CPainterDC::CPainterDC(QPainter* painter, QPaintDevice* attribDevice, bool printing)
    : m_state(new State),
      m_painter(painter),
      m_attrib(attribDevice ? attribDevice : painter->device()),
      m_printing(printing) {
    // A system-like default: a proportional Gothic of 16 device pixels.
    m_state->defaultFont.CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     VARIABLE_PITCH, "");
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    // As on a fresh device context: text cells and the gaps of dotted lines
    // are filled with opaque white.
    m_painter->setBackgroundMode(Qt::OpaqueMode);
    m_painter->setBackground(QBrush(Qt::white));
    m_painter->setBrush(Qt::NoBrush);
}

CPainterDC::~CPainterDC() {
    FlushLines();
    m_painter->restore();
    delete m_state;
}

void CPainterDC::SetDrawEveryPrimitive(bool on) {
    g_drawEveryPrimitive = on;
}

bool CPainterDC::DrawEveryPrimitive() {
    return g_drawEveryPrimitive;
}

bool CPainterDC::IsPrinting() const {
    return m_printing;
}

int CPainterDC::GetDeviceCaps(int index) const {
    switch (index) {
        case HORZRES:
            return m_attrib->width();
        case VERTRES:
            return m_attrib->height();
        case LOGPIXELSX:
            return m_attrib->logicalDpiX();
        case LOGPIXELSY:
            return m_attrib->logicalDpiY();
        default:
            return 0;
    }
}

int CPainterDC::SetMapMode(int mode) {
    FlushLines();
    const int previous = m_state->mapMode;
    if (mode != MM_TEXT && mode != MM_ANISOTROPIC)
        return 0;
    m_state->mapMode = mode;
    m_state->MappingChanged();
    return previous;
}

CSize CPainterDC::SetWindowExt(int cx, int cy) {
    FlushLines();
    const CSize previous = m_state->windowExt;
    if (m_state->mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0)
        return previous;
    m_state->windowExt = {cx, cy};
    m_state->MappingChanged();
    return previous;
}

CSize CPainterDC::SetViewportExt(int cx, int cy) {
    FlushLines();
    const CSize previous = m_state->viewportExt;
    if (m_state->mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0)
        return previous;
    m_state->viewportExt = {cx, cy};
    m_state->MappingChanged();
    return previous;
}

CPoint CPainterDC::SetViewportOrg(int x, int y) {
    const CPoint previous = m_state->viewportOrg;
    m_state->viewportOrg = {x, y};
    return previous;
}

CPen* CPainterDC::SelectObject(CPen* pen) {
    if (!pen)
        return nullptr;
    CPen* previous = m_state->pen;
    m_state->pen = pen;
    m_state->penDirty = true;
    return previous;
}

CFont* CPainterDC::SelectObject(CFont* font) {
    if (!font)
        return nullptr;
    CFont* previous = m_state->font;
    m_state->font = font;
    m_state->fontDirty = true;
    return previous;
}

QColor CPainterDC::ToQColor(COLORREF color) {
    return QColor(int(GetRValue(color)), int(GetGValue(color)), int(GetBValue(color)));
}

QString CPainterDC::SubstituteFace(const std::string& faceName) {
    if (faceName == "ＭＳ ゴシック" || faceName == "ＭＳ 明朝")
        return QStringLiteral("IPAGothic");
    if (faceName == "標準ゴシック" || faceName == "ＭＳ Ｐゴシック" || faceName.empty())
        return QStringLiteral("IPAPGothic");
    return QString::fromStdString(faceName);
}

namespace {

// Builds the QPen for the selected pen under the current mapping. The width
// is in logical units as on the original surface, but never thinner than one
// device pixel: on the screen the lines stay one pixel wide, on paper they
// keep a visible thickness.
QPen MakePen(const CPen& pen, double scaleX) {
    const int width = std::max(1, int(std::min(std::fabs(pen.m_nWidth * scaleX), 1000.0)));
    QPen q(CPainterDC::ToQColor(pen.m_color));
    q.setWidth(width);
    // Qt's default square cap: its cosmetic stroker draws flat-capped dotted
    // lines at a fraction of the speed.
    q.setCosmetic(width == 1);
    switch (pen.m_nStyle) {
        case PS_DOT:
            q.setStyle(Qt::DotLine);
            break;
        case PS_DASH:
            q.setStyle(Qt::DashLine);
            break;
        default:
            q.setStyle(Qt::SolidLine);
            break;
    }
    return q;
}

}  // namespace

CPoint CPainterDC::MoveTo(int x, int y) {
    const CPoint previous = m_state->position;
    m_state->position = {x, y};
    return previous;
}

bool CPainterDC::LineTo(int x, int y) {
    State& s = *m_state;
    if (s.penDirty) {
        const CPen& pen = *s.pen;
        s.penIndex = -1;
        for (size_t k = 0; k < s.pens.size(); ++k) {
            const State::PenEntry& e = s.pens[k];
            if (e.object == &pen && e.style == pen.m_nStyle && e.width == pen.m_nWidth &&
                e.color == pen.m_color) {
                s.penIndex = int(k);
                break;
            }
        }
        if (s.penIndex < 0) {
            if (s.pens.size() >= 32) {
                FlushLines();
                s.pens.clear();
                s.painterPenIndex = -1;
            }
            const QPen q = MakePen(pen, s.ScaleX());
            s.pens.push_back({&pen, pen.m_nStyle, pen.m_nWidth, pen.m_color, q});
            State::PenEntry& e = s.pens.back();
            const bool thin = q.isCosmetic() && q.width() == 1 && q.capStyle() == Qt::SquareCap;
            e.thin = !thin                        ? State::PenEntry::Thin::No
                     : q.style() == Qt::SolidLine ? State::PenEntry::Thin::Solid
                     : q.style() == Qt::DotLine   ? State::PenEntry::Thin::Dotted
                                                  : State::PenEntry::Thin::No;
            e.rgba = q.color().rgba();
            s.penIndex = int(s.pens.size()) - 1;
        }
        s.penDirty = false;
    }
    double x0 = s.DevX(s.position.x);
    double y0 = s.DevY(s.position.y);
    double x1 = s.DevX(x);
    double y1 = s.DevY(y);
    s.position = {x, y};
    if (std::fabs(x0) > kCoordLimit || std::fabs(y0) > kCoordLimit || std::fabs(x1) > kCoordLimit ||
        std::fabs(y1) > kCoordLimit) {
        if (!ClipSegment(x0, y0, x1, y1, kCoordLimit))
            return true;
    }
    const QPoint from(ClampToInt(x0), ClampToInt(y0));
    const QPoint to(ClampToInt(x1), ClampToInt(y1));
    // Thin solid lines of known pixels set them straight in the image.
    if (SparesCovered() && SetPixelsDirectly(from, to))
        return true;
    if (WrittenPage() && from.x() != to.x() && from.y() != to.y() && SparesCovered() &&
        s.pens[size_t(s.penIndex)].qpen.style() == Qt::SolidLine) {
        // A path of several slanted lines is stroked as the union of their
        // strokes, all opaque in one colour: what the lines drawn one by one
        // paint. (Renderers align the edges of a lone horizontal or vertical
        // line to pixels, which they may not do within a path of several.)
        if (s.batchPen != s.penIndex || s.batch.size() >= 4096)
            FlushLines();
        s.batch.emplace_back(from, to);
        s.batchPen = s.penIndex;
        return true;
    }
    FlushLines();
    if (s.painterPen != State::PainterPen::Line || s.painterPenIndex != s.penIndex) {
        m_painter->setPen(s.pens[size_t(s.penIndex)].qpen);
        s.painterPen = State::PainterPen::Line;
        s.painterPenIndex = s.penIndex;
    }
    m_painter->drawLine(from, to);
    return true;
}

bool CPainterDC::WrittenPage() const {
    State& s = *m_state;
    if (s.writtenPage < 0) {
        const QPaintEngine* engine = m_painter->paintEngine();
        s.writtenPage = engine && engine->type() == QPaintEngine::Pdf;
    }
    return s.writtenPage == 1;
}

void CPainterDC::FlushLines() const {
    State& s = *m_state;
    s.FlushColumns();
    if (s.batch.empty())
        return;
    if (s.painterPen != State::PainterPen::Line || s.painterPenIndex != s.batchPen) {
        m_painter->setPen(s.pens[size_t(s.batchPen)].qpen);
        s.painterPen = State::PainterPen::Line;
        s.painterPenIndex = s.batchPen;
    }
    m_painter->drawLines(s.batch.data(), int(s.batch.size()));
    s.batch.clear();
}

void CPainterDC::State::ResolveFont(QPaintDevice* painterDevice, QPaintDevice* attrib) {
    State& s = *this;
    const CFont& f = *s.font;
    // Character height in logical units (negative height), or the cell height.
    const double logical = f.m_nHeight == 0 ? 16.0 : std::fabs(double(f.m_nHeight));
    const double pixels = std::min(logical * std::fabs(s.ScaleY()), 100000.0);
    QFont q(CPainterDC::SubstituteFace(f.m_strFaceName));
    q.setPixelSize(std::max(1, int(std::lround(pixels))));
    q.setWeight(f.m_nWeight >= FW_BOLD     ? QFont::Bold
                : f.m_nWeight >= FW_MEDIUM ? QFont::Medium
                                           : QFont::Normal);
    q.setItalic(f.m_bItalic != 0);
    q.setUnderline(f.m_bUnderline != 0);
    q.setStrikeOut(f.m_bStrikeOut != 0);
    q.setFixedPitch((f.m_nPitchAndFamily & 0x3) == FIXED_PITCH ||
                    f.m_strFaceName == "ＭＳ ゴシック");
    q.setKerning(false);
    s.qfont = q;
    s.painterMetrics = std::make_unique<QFontMetricsF>(q, painterDevice);
    s.ascent = s.painterMetrics->ascent();
    s.descent = s.painterMetrics->descent();
    s.attribMetrics = std::make_unique<QFontMetricsF>(q, attrib);
    s.extentCache.clear();
    std::fill(std::begin(s.asciiAdvance), std::end(s.asciiAdvance), -1.0);
    std::fill(std::begin(s.glyphs), std::end(s.glyphs), Glyph{});
    s.digitsOfOneAdvance = -1;
    s.numberPixels.fill(NumberPixels{});
    s.inkMarginUnits = painterDevice->logicalDpiX() / 400.0;
    s.fontDirty = false;
    s.painterFontSet = false;
}

bool CPainterDC::TextOut(int x, int y, const std::string& text) {
    State& s = *m_state;
    if (s.fontDirty)
        s.ResolveFont(m_painter->device(), m_attrib);
    const double dx = s.DevX(x);
    const double dy = s.DevY(y);
    if (!s.ClearOfColumns(std::round(dy), text))
        FlushLines();
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > kCoordLimit ||
        std::fabs(dy) > kCoordLimit)
        return true;
    if (!s.painterFontSet) {
        m_painter->setFont(s.qfont);
        s.painterFontSet = true;
    }
    // Qt draws text with the pen: the text colour becomes the pen for it.
    if (s.painterPen != State::PainterPen::Text || s.painterTextColor != s.textColor) {
        m_painter->setPen(QPen(ToQColor(s.textColor)));
        s.painterPen = State::PainterPen::Text;
        s.painterTextColor = s.textColor;
    }
    // The point is the cell's top-left; QPainter wants the baseline.
    m_painter->drawText(QPointF(std::round(dx), std::round(dy) + s.ascent),
                        QString::fromStdString(text));
    return true;
}

bool CPainterDC::State::CellWidth(const std::string& text, double& width) {
    if (text.empty() || !painterMetrics)
        return false;
    const QFontMetricsF& fm = *painterMetrics;
    // The ink of all glyphs, from the cell's left edge.
    double inkLeft = std::numeric_limits<double>::infinity();
    double inkRight = -inkLeft;
    bool whole = true;
    width = 0.0;
    for (const char c : text) {
        if (c < 0x20 || c >= 0x7F)
            return false;
        Glyph& g = glyphs[int(c)];
        if (g.advance < 0.0) {
            g.advance = fm.horizontalAdvance(QChar(c));
            const QRectF ink = fm.boundingRect(QChar(c));
            g.ink = !ink.isEmpty();
            g.left = ink.left();
            g.right = ink.right();
            // A unit inside the cell's height, where the painter fills it.
            g.fits = !g.ink || (ink.top() >= 1.0 - ascent && ink.bottom() <= descent - 1.0);
        }
        if (!g.fits)
            return false;
        if (g.ink) {
            inkLeft = std::min(inkLeft, width + g.left);
            inkRight = std::max(inkRight, width + g.right);
        }
        width += g.advance;
        whole &= g.advance == std::floor(g.advance);
    }
    // Glyphs at whole-unit positions (a whole-unit start, whole advances)
    // have their ink, antialiased or not, on the pixels of their bounds. At
    // fractional positions (on paper) the outline is drawn by whatever
    // renders the page: a rasteriser may light a pixel whose centre is half a
    // pixel outside it, so the ink keeps a margin of 1/400 inch (half a pixel
    // at 200 dpi and finer; a unit at least).
    const double margin = whole ? 0.0 : std::max(1.0, inkMarginUnits);
    return inkLeft > inkRight || (inkLeft >= margin && inkRight <= width - margin);
}

CSize CPainterDC::GetTextExtent(const std::string& text) const {
    State& s = *m_state;
    if (s.fontDirty)
        s.ResolveFont(m_painter->device(), m_attrib);
    const QFontMetricsF& fm = *s.attribMetrics;
    // Printable ASCII (the axis numbers) is the sum of its characters'
    // advances, kerning being off; anything else is measured whole.
    bool ascii = true;
    for (const char c : text)
        ascii &= c >= 0x20 && c < 0x7F;
    double w = 0.0;
    if (ascii) {
        for (const char c : text) {
            double& advance = s.asciiAdvance[int(c)];
            if (advance < 0.0)
                advance = fm.horizontalAdvance(QChar(c));
            w += advance;
        }
    } else {
        const auto found = s.extentCache.find(text);
        if (found != s.extentCache.end())
            return found->second;
        w = fm.horizontalAdvance(QString::fromStdString(text));
    }
    // The cell height is the em height, as on the Japanese system faces the
    // chart was laid out with (no leading above their em box); the layout steps
    // by text heights, and IPA Gothic's taller ascent plus descent would push
    // the footer off the page.
    const double h = s.qfont.pixelSize();
    const double sx = std::fabs(s.ScaleX());
    const double sy = std::fabs(s.ScaleY());
    const CSize size{int(std::lround(w / sx)), int(std::lround(h / sy))};
    if (!ascii && s.extentCache.size() < 4096)
        s.extentCache.emplace(text, size);
    return size;
}

COLORREF CPainterDC::SetTextColor(COLORREF color) {
    const COLORREF previous = m_state->textColor;
    m_state->textColor = color & 0xFFFFFF;
    return previous;
}

void CPainterDC::SetSparing(bool on) {
    m_sparing = on;
}

void CPainterDC::SetAbandonFlag(const std::atomic<bool>* abandon) {
    m_abandon = abandon;
}

bool CPainterDC::SparesCovered() const {
    return m_sparing && !g_drawEveryPrimitive;
}

bool CPainterDC::Abandoned() const {
    return m_abandon && m_abandon->load(std::memory_order_relaxed);
}

bool CPainterDC::LineEndX(int x, int& device) const {
    const double d = m_state->DevX(x);
    if (!(std::fabs(d) <= kCoordLimit))
        return false;
    device = ClampToInt(d);
    return true;
}

bool CPainterDC::LineEndY(int y, int& device) const {
    const double d = m_state->DevY(y);
    if (!(std::fabs(d) <= kCoordLimit))
        return false;
    device = ClampToInt(d);
    return true;
}

bool CPainterDC::State::OneDigitAdvance() {
    if (digitsOfOneAdvance < 0) {
        const double painter = painterMetrics->horizontalAdvance(QChar('0'));
        digitsOfOneAdvance = 1;
        for (char d = '0'; d <= '9'; ++d) {
            double& a = asciiAdvance[int(d)];
            if (a < 0.0)
                a = attribMetrics->horizontalAdvance(QChar(d));
            if (a != asciiAdvance[int('0')] ||
                painterMetrics->horizontalAdvance(QChar(d)) != painter)
                digitsOfOneAdvance = 0;
        }
    }
    return digitsOfOneAdvance == 1;
}

// What numbers of `digits` digits set, found by drawing on scratch images as
// the surface draws: per digit the number of `digits` times that digit, so
// that every position holds every digit once (digits are not shaped or
// kerned against each other). The ink is found in black on white, the fill
// in the background colour over an untouched colour; columns are from the
// pen position, and the rows must keep within the fill's.
CPainterDC::State::NumberPixels CPainterDC::State::DrawnNumbers(const QImage& target,
                                                                QPainter::RenderHints hints,
                                                                int digits) const {
    NumberPixels n;
    n.measured = true;
    constexpr QRgb kUntouched = 0xFF123456;
    const int em = std::max(1, qfont.pixelSize());
    const int margin = em + 2;
    const double advance = painterMetrics->horizontalAdvance(QChar('0'));
    const int span = int(std::ceil(digits * advance)) + 2 * margin;
    const int height = int(std::ceil(ascent + descent)) + 2 * margin;
    if (span > 4096 || height > 4096)
        return n;
    QImage ink(10 * span, height, target.format());
    QImage fill(10 * span, height, target.format());
    for (QImage* image : {&ink, &fill}) {
        image->setDotsPerMeterX(target.dotsPerMeterX());
        image->setDotsPerMeterY(target.dotsPerMeterY());
    }
    ink.fill(Qt::white);
    fill.fill(kUntouched);
    // The cell's top at a whole row, as TextOut puts it.
    const double baseline = margin + ascent;
    for (QImage* image : {&ink, &fill}) {
        QPainter p(image);
        p.setRenderHints(hints);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(qfont);
        if (image == &fill) {
            p.setBackgroundMode(Qt::OpaqueMode);
            p.setBackground(QBrush(Qt::white));
            p.setPen(QPen(Qt::white));
        } else {
            p.setBackgroundMode(Qt::TransparentMode);
            p.setPen(QPen(Qt::black));
        }
        for (int d = 0; d < 10; ++d)
            p.drawText(QPointF(d * span + margin, baseline), QString(digits, QChar('0' + d)));
    }
    // Bounds of what is set at all, and of what is surely fill (set in the
    // fill drawing, not inked): the fill is a rectangle holding the latter.
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    int fillLeft = INT_MAX, fillRight = INT_MIN, fillTop = INT_MAX, fillBottom = INT_MIN;
    for (int y = 0; y < height; ++y) {
        const QRgb* inkLine = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        const QRgb* fillLine = reinterpret_cast<const QRgb*>(fill.constScanLine(y));
        for (int x = 0; x < 10 * span; ++x) {
            const bool inked = (inkLine[x] | 0xFF000000) != 0xFFFFFFFF;
            const bool filled = (fillLine[x] | 0xFF000000) != kUntouched;
            if (!inked && !filled)
                continue;
            const int column = x % span - margin;
            left = std::min(left, column);
            right = std::max(right, column + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
            if (filled && !inked) {
                fillLeft = std::min(fillLeft, column);
                fillRight = std::max(fillRight, column + 1);
                fillTop = std::min(fillTop, y);
                fillBottom = std::max(fillBottom, y + 1);
            }
        }
    }
    // Nothing set at the scratch images' edges, and no ink above or below
    // the fill.
    if (fillLeft >= fillRight || left <= -margin || right >= span - margin || top <= 0 ||
        bottom >= height || top < fillTop || bottom > fillBottom)
        return n;
    n.known = true;
    n.left = left;
    n.right = right;
    n.fillLeft = fillLeft;
    n.fillRight = fillRight;
    return n;
}

const CPainterDC::State::NumberPixels& CPainterDC::State::MeasureNumbers(
    const QImage& target, QPainter::RenderHints hints, int digits) {
    NumberPixels& n = numberPixels[std::size_t(digits)];
    if (n.measured)
        return n;
    // Learnt once per drawing thread, not per drawing: by font, hints, image
    // format and resolution, and count of digits.
    using Key = std::tuple<QString, bool, int, int, int, int, int>;
    static thread_local std::map<Key, NumberPixels> learnt;
    const Key key{qfont.toString(),       qfont.kerning(),        int(hints), int(target.format()),
                  target.dotsPerMeterX(), target.dotsPerMeterY(), digits};
    if (const auto found = learnt.find(key); found != learnt.end())
        return n = found->second;
    n = DrawnNumbers(target, hints, digits);
    if (learnt.size() >= 1024)
        learnt.clear();
    learnt.emplace(key, n);
    return n;
}

bool CPainterDC::NumberCell(int x, int y, int digits, CNumberCell& cell) const {
    State& s = *m_state;
    if (s.fontDirty)
        s.ResolveFont(m_painter->device(), m_attrib);
    if (digits < 1 || digits > 10 || !s.OneDigitAdvance())
        return false;
    const double dx = s.DevX(x);
    const double dy = s.DevY(y);
    if (!(std::fabs(dx) <= kCoordLimit) || !(std::fabs(dy) <= kCoordLimit))
        return false;
    const double left = std::round(dx);
    const double top = std::round(dy);
    int width = 0;
    int height = 0;
    if (PixelGrid(width, height)) {
        // PixelGrid holds for images alone.
        const State::NumberPixels& n = s.MeasureNumbers(*static_cast<QImage*>(m_painter->device()),
                                                        m_painter->renderHints(), digits);
        if (!n.known)
            return false;
        cell = {left + n.left, left + n.right, left + n.fillLeft, left + n.fillRight, top};
        return true;
    }
    // A written page's glyphs are drawn by whatever renders it, which may
    // light pixels beyond their outlines: where the ink lands is not known.
    if (WrittenPage())
        return false;
    // Elsewhere the page is rendered by whatever shows it: each digit's ink
    // is to keep within its own advance and the cell's height.
    double advance = 0.0;
    for (char d = '0'; d <= '9'; ++d)
        if (!s.CellWidth(std::string(1, d), advance))
            return false;
    double right = left;
    for (int k = 0; k < digits; ++k)
        right += advance;
    cell = {left, right, left, right, top};
    return true;
}

bool CPainterDC::DigitsOfOneAdvance() const {
    // Only on a page written out for a renderer of its own. Where Qt paints
    // the page itself (the preview), text edges are antialiased, and the
    // numbers left out would have darkened the edges they share.
    if (!WrittenPage())
        return false;
    State& s = *m_state;
    if (s.fontDirty)
        s.ResolveFont(m_painter->device(), m_attrib);
    return s.OneDigitAdvance();
}

bool CPainterDC::PixelGrid(int& width, int& height) const {
    const QPaintDevice* d = m_painter->device();
    if (m_printing || !d || d->devType() != QInternal::Image || d->devicePixelRatio() != 1 ||
        !m_painter->deviceTransform().isIdentity() || m_painter->hasClipping())
        return false;
    width = d->width();
    height = d->height();
    return width > 0 && height > 0;
}

namespace {

// The pixels a line of pen from (0, 0) to (dx, dy) sets, drawn on a scratch
// image with room around it.
std::vector<CPoint> DrawnPixels(const QPen& pen, int dx, int dy) {
    constexpr int kMargin = 3;
    QImage image(std::abs(dx) + 2 * kMargin + 1, std::abs(dy) + 2 * kMargin + 1,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    const QPoint from(kMargin + std::max(0, -dx), kMargin + std::max(0, -dy));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen black(pen);
        black.setColor(Qt::black);
        p.setPen(black);
        p.drawLine(from, from + QPoint(dx, dy));
    }
    std::vector<CPoint> pixels;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                pixels.push_back({x - from.x(), y - from.y()});
    }
    return pixels;
}

// The same for a dotted pen over an opaque white background: the pixels in
// the pen's colour, and those filled with the background.
void DrawnDots(const QPen& pen, int dx, int dy, std::vector<CPoint>& dots,
               std::vector<CPoint>& gaps) {
    constexpr int kMargin = 3;
    constexpr QRgb kUntouched = 0xFF123456;
    QImage image(std::abs(dx) + 2 * kMargin + 1, std::abs(dy) + 2 * kMargin + 1,
                 QImage::Format_RGB32);
    image.fill(kUntouched);
    const QPoint from(kMargin + std::max(0, -dx), kMargin + std::max(0, -dy));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(QBrush(Qt::white));
        QPen black(pen);
        black.setColor(Qt::black);
        p.setPen(black);
        p.drawLine(from, from + QPoint(dx, dy));
    }
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb v = line[x] | 0xFF000000;
            if (v == 0xFF000000)
                dots.push_back({x - from.x(), y - from.y()});
            else if (v == 0xFFFFFFFF)
                gaps.push_back({x - from.x(), y - from.y()});
        }
    }
}

std::vector<CPoint> ColumnPixels(int dy) {
    std::vector<CPoint> pixels;
    for (int y = std::min(0, dy); y <= std::max(0, dy); ++y)
        pixels.push_back({0, y});
    return pixels;
}

bool SamePixels(std::vector<CPoint> a, std::vector<CPoint> b) {
    auto less = [](const CPoint& p, const CPoint& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const CPoint& p, const CPoint& q) { return p.x == q.x && p.y == q.y; });
}

}  // namespace

namespace {

// Pixels relative to a line's start, with their bounds.
struct PixelSet {
    std::vector<CPoint> pixels;
    int minX = 0, maxX = -1, minY = 0, maxY = -1;
    explicit PixelSet(std::vector<CPoint> p) : pixels(std::move(p)) {
        if (pixels.empty())
            return;
        minX = maxX = pixels[0].x;
        minY = maxY = pixels[0].y;
        for (const CPoint& q : pixels) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
    }
};

// A dotted vertical line over an opaque background: per row from its top
// the pen's colour (1), the background (2) or nothing (0), when all of it
// lies in one column; else its dots and gaps.
struct DottedPixels {
    PixelSet dots, gaps;
    bool column = false;
    int top = 0;
    std::vector<std::uint8_t> rows;
    DottedPixels(std::vector<CPoint> d, std::vector<CPoint> g)
        : dots(std::move(d)), gaps(std::move(g)) {
        column = true;
        int bottom = INT_MIN;
        top = INT_MAX;
        for (const PixelSet* set : {&dots, &gaps})
            for (const CPoint& p : set->pixels) {
                column &= p.x == 0;
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
        if (!column || top > bottom)
            return;
        rows.assign(std::size_t(bottom - top + 1), 0);
        for (const CPoint& p : dots.pixels)
            rows[std::size_t(p.y - top)] = 1;
        for (const CPoint& p : gaps.pixels)
            rows[std::size_t(p.y - top)] = 2;
    }
};

// What thin cosmetic lines set on an image, learnt on scratch images: the
// same on every image, so the thread keeps it for all its drawings (one
// thread draws a view's pictures).
struct LearntPixels {
    int verticalRule = -1;  // -1: not checked yet, 0: does not hold, 1: holds
    // Solid lines of extents up to 32 either way; null: not known.
    std::array<std::unique_ptr<PixelSet>, 65 * 65> small;
    std::array<bool, 65 * 65> looked{};
    std::map<int, DottedPixels> dotted;  // by length
};
thread_local LearntPixels t_learnt;

bool Small(int dx, int dy) {
    return std::abs(dx) <= 32 && std::abs(dy) <= 32;
}

// Whether a vertical line of pen sets its column from end to end; checked on
// a few.
bool VerticalRuleHolds(const QPen& q) {
    int& rule = t_learnt.verticalRule;
    if (rule < 0) {
        rule = 1;
        for (const int d : {1, -1, 2, -2, 9, -9, 40, -40})
            if (!SamePixels(DrawnPixels(q, 0, d), ColumnPixels(d)))
                rule = 0;
    }
    return rule == 1;
}

// A short thin solid line's pixels; null where they are not known.
const PixelSet* SmallPixels(const QPen& q, int dx, int dy) {
    const std::size_t slot = std::size_t((dy + 32) * 65 + dx + 32);
    LearntPixels& l = t_learnt;
    if (!l.looked[slot]) {
        l.looked[slot] = true;
        if (dx != 0 || dy == 0)
            l.small[slot] = std::make_unique<PixelSet>(DrawnPixels(q, dx, dy));
        else if (VerticalRuleHolds(q))
            l.small[slot] = std::make_unique<PixelSet>(ColumnPixels(dy));
    }
    return l.small[slot].get();
}

bool ThinSolid(const QPen& q) {
    return q.isCosmetic() && q.width() == 1 && q.style() == Qt::SolidLine &&
           q.capStyle() == Qt::SquareCap;
}

}  // namespace

const std::vector<CPoint>* CPainterDC::State::Pixels(const QPen& q, int dx, int dy) {
    if (!ThinSolid(q) || std::abs(dx) > 4096 || std::abs(dy) > 4096)
        return nullptr;
    if (Small(dx, dy)) {
        const PixelSet* set = SmallPixels(q, dx, dy);
        return set ? &set->pixels : nullptr;
    }
    const auto key = std::make_pair(dx, dy);
    if (const auto found = linePixels.find(key); found != linePixels.end())
        return &found->second;
    return MakePixels(q, dx, dy);
}

bool CPainterDC::State::ClearOfColumns(double top, const std::string& text) {
    double width = 0.0;
    // Printable ASCII whose ink stays within the cell's height (CellWidth);
    // the opaque fill takes the cell's rows and one more.
    if (pendingColumns.empty() || !batch.empty() || !std::isfinite(top) || !CellWidth(text, width))
        return false;
    const auto& d = *static_cast<const DottedPixels*>(pendingPattern);
    const double first = pendingTop + d.top;
    const double last = first + double(d.rows.size()) - 1.0;
    const double textFirst = top - 2.0;
    const double textLast = top + std::ceil(ascent + descent) + 2.0;
    return textFirst > last || textLast < first;
}

void CPainterDC::State::FlushColumns() {
    if (pendingColumns.empty())
        return;
    const auto& d = *static_cast<const DottedPixels*>(pendingPattern);
    for (std::size_t k = 0; k < d.rows.size(); ++k) {
        if (!d.rows[k])
            continue;
        QRgb* row = reinterpret_cast<QRgb*>(
            rasterBits + std::ptrdiff_t(pendingTop + d.top + int(k)) * rasterStride);
        const QRgb colour = d.rows[k] == 1 ? pendingColour : 0xFFFFFFFF;
        for (const int x : pendingColumns)
            row[x] = colour;
    }
    pendingColumns.clear();
    pendingPattern = nullptr;
}

const std::vector<CPoint>* CPainterDC::State::MakePixels(const QPen& q, int dx, int dy) {
    const auto key = std::make_pair(dx, dy);
    if (dx == 0 && dy != 0) {
        if (!VerticalRuleHolds(q))
            return nullptr;
        return &linePixels.emplace(key, ColumnPixels(dy)).first->second;
    }
    if (linePixels.size() >= 4096)
        return nullptr;
    return &linePixels.emplace(key, DrawnPixels(q, dx, dy)).first->second;
}

const std::vector<CPoint>* CPainterDC::LinePixels(const CPen& pen, int dx, int dy) const {
    return m_state->Pixels(MakePen(pen, m_state->ScaleX()), dx, dy);
}

bool CPainterDC::SetPixelsDirectly(QPoint from, QPoint to) {
    State& s = *m_state;
    if (s.raster < 0) {
        int width = 0;
        int height = 0;
        // PixelGrid holds for images alone.
        QImage* image =
            PixelGrid(width, height) ? static_cast<QImage*>(m_painter->device()) : nullptr;
        s.raster =
            image && image->isDetached() &&
            (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
             image->format() == QImage::Format_ARGB32_Premultiplied);
        if (s.raster) {
            s.rasterBits = image->bits();
            s.rasterStride = image->bytesPerLine();
            s.rasterWidth = width;
            s.rasterHeight = height;
        }
    }
    if (!s.raster)
        return false;
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const State::PenEntry& pen = s.pens[size_t(s.penIndex)];
    if (pen.thin == State::PenEntry::Thin::No)
        return false;
    auto inside = [&](int minX, int maxX, int minY, int maxY) {
        return minX <= maxX && from.x() + minX >= 0 && from.y() + minY >= 0 &&
               from.x() + maxX < s.rasterWidth && from.y() + maxY < s.rasterHeight;
    };
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<QRgb*>(s.rasterBits + std::ptrdiff_t(y) * s.rasterStride) + x;
    };
    auto set = [&](const std::vector<CPoint>& pixels, QRgb colour) {
        for (const CPoint& p : pixels)
            *pixel(from.x() + p.x, from.y() + p.y) = colour;
    };
    if (pen.thin == State::PenEntry::Thin::Dotted) {
        if (dx != 0 || dy == 0 || std::abs(dy) > 4096)
            return false;
        auto found = t_learnt.dotted.find(dy);
        if (found == t_learnt.dotted.end()) {
            if (t_learnt.dotted.size() >= 64)
                return false;
            std::vector<CPoint> dots, gaps;
            DrawnDots(pen.qpen, 0, dy, dots, gaps);
            found =
                t_learnt.dotted.emplace(dy, DottedPixels(std::move(dots), std::move(gaps))).first;
        }
        const DottedPixels& d = found->second;
        if (!inside(d.dots.minX, d.dots.maxX, d.dots.minY, d.dots.maxY) ||
            (!d.gaps.pixels.empty() && !inside(d.gaps.minX, d.gaps.maxX, d.gaps.minY, d.gaps.maxY)))
            return false;
        if (d.column) {
            if (s.pendingPattern != &d || s.pendingTop != from.y() || s.pendingColour != pen.rgba ||
                s.pendingColumns.back() >= from.x()) {
                s.FlushColumns();
                s.pendingPattern = &d;
                s.pendingTop = from.y();
                s.pendingColour = pen.rgba;
            }
            s.pendingColumns.push_back(from.x());
        } else {
            s.FlushColumns();
            set(d.gaps.pixels, 0xFFFFFFFF);
            set(d.dots.pixels, pen.rgba);
        }
        return true;
    }
    s.FlushColumns();
    if (dx == 0 && dy != 0 && !Small(dx, dy)) {
        // A long vertical line: its column from end to end.
        const int top = std::min(0, dy);
        const int bottom = std::max(0, dy);
        if (std::abs(dy) > 4096 || !inside(0, 0, top, bottom) || !VerticalRuleHolds(pen.qpen))
            return false;
        QRgb* p = pixel(from.x(), from.y() + top);
        const std::ptrdiff_t step = s.rasterStride / std::ptrdiff_t(sizeof(QRgb));
        for (int y = top; y <= bottom; ++y, p += step)
            *p = pen.rgba;
        return true;
    }
    // Other lines' pixels are drawn once on a scratch image; long slanted
    // ones, each of its own extent, are cheaper left to the painter.
    if (!Small(dx, dy))
        return false;
    const PixelSet* known = SmallPixels(pen.qpen, dx, dy);
    if (!known || !inside(known->minX, known->maxX, known->minY, known->maxY))
        return false;
    set(known->pixels, pen.rgba);
    return true;
}

void PaintSparing(QPainter* painter, QPaintDevice* attribDevice, bool printing,
                  const std::function<void(CDC*)>& pass) {
    CPainterDC dc(painter, attribDevice, printing);
    dc.SetSparing(true);
    pass(&dc);
}
