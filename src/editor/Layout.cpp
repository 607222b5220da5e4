#include "editor/Layout.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace editor {

int percentOf(int base, long double percent)
{
    // Written as two steps so the compiler keeps the intermediate in long double.
    const long double hundredth = static_cast<long double>(base) * 0.01L;
    const long double product = hundredth * percent;
    return static_cast<int>(std::nearbyintl(product)); // default mode: to nearest, ties even
}

namespace {

// Left edges and widths of the editors, as percentages of the panel width.
constexpr std::array<long double, EditorCount> kEditorLeft{0.0L, 14.4L, 39.3L, 48.5L, 57.7L, 73.4L, 91.8L};
constexpr std::array<long double, EditorCount> kEditorWidth{9.3L, 21.1L, 6.1L, 6.7L, 12.0L, 14.6L, 6.7L};
constexpr std::array<long double, 7> kColumn{10.5L, 29.5L, 8.2L, 8.2L, 13.1L, 16.4L, 8.2L};
constexpr int kKodELeft = 8;

} // namespace

Layout computeLayout(int w, int h, bool maximized, const LayoutMargins& m)
{
    Layout l;
    l.gridHeight = h - m.magKul;
    l.gridWidth = w - m.szelKul;
    l.panelWidth = w - m.panelKul;
    for (std::size_t i = 0; i < kColumn.size(); ++i)
        l.columnWidths[i] = percentOf(l.gridWidth, kColumn[i]);

    const int p = l.panelWidth;
    l.editorLefts[KodE] = kKodELeft;
    l.labelLefts[KodE] = kKodELeft;
    for (int e = NevE; e < EditorCount; ++e) {
        l.editorLefts[e] = percentOf(p, kEditorLeft[e]);
        l.labelLefts[e] = l.editorLefts[e];
    }
    for (int e = KodE; e < EditorCount; ++e)
        l.editorWidths[e] = percentOf(p, kEditorWidth[e]);
    l.mentLeft = percentOf(p, 34.9L);
    l.megsemLeft = percentOf(p, 52.6L);

    l.ujLeft = percentOf(w, 35.0L);
    l.modositLeft = percentOf(w, 51.9L);
    l.feltoltLeft = percentOf(w, 85.3L);

    l.cellPointSize = maximized ? 12 : 8;
    l.titlePointSize = maximized ? 12 : 8;
    l.editorPointSize = maximized ? 10 : 8;
    return l;
}

void widenBarcode(Layout& l, int barcodeWidth)
{
    l.editorWidths[EanE] = std::max(l.editorWidths[EanE], barcodeWidth);
}

namespace {

// What a check says about a range of widths: every width fits, none fits, or it depends.
enum class Fit { All, None, Some };

// The layout at the two ends of a range of widths. Every position and width of the layout is a
// rounded percentage of a size that grows with the window, so none ever shrinks as the window
// widens: at every width of the range each value lies between its value at the two ends.
struct Range {
    Layout lo, hi;
    int innerLo = 0, innerHi = 0;
};

// a + gap <= b, for a and b each between their values at the ends of the range.
struct Checker {
    Fit fit = Fit::All;
    void atMost(int aLo, int aHi, int bLo, int bHi)
    {
        if (aLo > bHi)
            fit = Fit::None;
        else if (aHi > bLo && fit == Fit::All)
            fit = Fit::Some;
    }
};

using Bound = std::pair<int, int>; // a value's lowest and highest over the range
struct Span {
    Bound left, width;
};

// Controls of one row, in their left-to-right order: each starts a gap after its neighbour ends,
// has a width, and the last ends inside the parent.
void rowFits(Checker& c, std::initializer_list<Span> spans, Bound innerLeft, Bound innerRight)
{
    Bound prevRight = innerLeft;
    bool first = true;
    for (const Span& s : spans) {
        const int gap = first ? 0 : kControlGap;
        c.atMost(prevRight.first + gap, prevRight.second + gap, s.left.first, s.left.second);
        c.atMost(1, 1, s.width.first, s.width.second);
        prevRight = {s.left.first + s.width.first, s.left.second + s.width.second};
        first = false;
    }
    c.atMost(prevRight.first, prevRight.second, innerRight.first, innerRight.second);
}

Range rangeOf(int lowWidth, int highWidth, const FitNeeds& n)
{
    Range r{computeLayout(lowWidth, kMinimumOuterHeight, false, n.margins),
            computeLayout(highWidth, kMinimumOuterHeight, false, n.margins), lowWidth - n.frameWidth,
            highWidth - n.frameWidth};
    widenBarcode(r.lo, n.barcodeWidth);
    widenBarcode(r.hi, n.barcodeWidth);
    return r;
}

Fit fitOver(const Range& r, const FitNeeds& n)
{
    Checker c;
    if (n.buttonTextWidth > kButtonWidth)
        return Fit::None;
    const Layout& lo = r.lo;
    const Layout& hi = r.hi;
    const Bound button{kButtonWidth, kButtonWidth};
    auto fixed = [](int v) { return Bound{v, v}; };
    // Command buttons.
    rowFits(c,
            {{fixed(11), button},
             {{lo.ujLeft, hi.ujLeft}, button},
             {{lo.modositLeft, hi.modositLeft}, button},
             {{lo.feltoltLeft, hi.feltoltLeft}, button}},
            fixed(0), {r.innerLo, r.innerHi});
    // The panel and the grid start at the grid's design left and must end inside the window.
    constexpr int kLeft = 11;
    c.atMost(kLeft + lo.panelWidth, kLeft + hi.panelWidth, r.innerLo, r.innerHi);
    c.atMost(kLeft + lo.gridWidth, kLeft + hi.gridWidth, r.innerLo, r.innerHi);
    const Bound pIn0 = fixed(n.panelFrame);
    const Bound pIn1{lo.panelWidth - n.panelFrame, hi.panelWidth - n.panelFrame};
    auto labels = [&](int e) { return Span{{lo.labelLefts[e], hi.labelLefts[e]}, fixed(n.labelWidths[e])}; };
    rowFits(c, {labels(KodE), labels(NevE), labels(AfaE), labels(GyujtoE), labels(ArE), labels(EanE), labels(PdE)},
            pIn0, pIn1);
    auto editors = [&](int e) {
        return Span{{lo.editorLefts[e], hi.editorLefts[e]}, {lo.editorWidths[e], hi.editorWidths[e]}};
    };
    rowFits(c,
            {editors(KodE), editors(NevE), editors(AfaE), editors(GyujtoE), editors(ArE), editors(EanE),
             editors(PdE)},
            pIn0, pIn1);
    rowFits(c, {{{lo.mentLeft, hi.mentLeft}, button}, {{lo.megsemLeft, hi.megsemLeft}, button}}, pIn0, pIn1);
    for (std::size_t i = 0; i < lo.columnWidths.size(); ++i)
        c.atMost(n.titleWidths[i], n.titleWidths[i], lo.columnWidths[i], hi.columnWidths[i]);
    return c.fit;
}

// The widest width in [low, high] that does not fit, or low - 1 when every one fits. Ranges
// that wholly fit or wholly fail are settled at once; only those across the edge, where
// rounding decides, are split.
int widestMisfit(int low, int high, const FitNeeds& n)
{
    if (low > high)
        return low - 1;
    const Fit f = fitOver(rangeOf(low, high, n), n);
    if (f == Fit::All)
        return low - 1;
    if (f == Fit::None)
        return high;
    // A single width is never "Some": both ends are the same layout.
    const int mid = low + (high - low) / 2;
    const int upper = widestMisfit(mid + 1, high, n);
    return upper > mid ? upper : widestMisfit(low, mid, n);
}

} // namespace

bool fitsWithoutOverlap(int outerWidth, const FitNeeds& n)
{
    return fitOver(rangeOf(outerWidth, outerWidth, n), n) == Fit::All;
}

int minimumOuterWidth(const FitNeeds& needs, int maxWidth)
{
    // Rounding makes the fit not quite monotonic near its edge, so this is the width above the
    // widest one below maxWidth that does not fit, not the first that does.
    if (maxWidth <= kMinimumOuterWidth)
        return maxWidth;
    const int misfit = widestMisfit(kMinimumOuterWidth, maxWidth - 1, needs);
    return std::max(misfit + 1, kMinimumOuterWidth);
}

} // namespace editor
