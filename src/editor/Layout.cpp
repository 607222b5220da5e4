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
    // The default mode: to nearest, ties to even (rintl: nearbyintl also saves and restores the
    // floating-point state, several times the cost, to keep an inexact flag nobody reads).
    return static_cast<int>(std::rintl(product));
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

// A value of the layout over a range of widths. Every position and width of the layout is a
// rounded percentage of a size that grows with the window (or a constant), so none ever
// shrinks as the window widens: at every width of the range it lies between its values at the
// two ends. A sum of `rounded` such percentages also lies within rounded / 2 of a straight
// line through the range, which bounds a difference of two values far more tightly.
struct Value {
    int lo = 0, hi = 0;
    int rounded = 0; // rounded percentages summed; -1: not a straight line over the range
};

Value fixed(int v)
{
    return {v, v, 0};
}

Value operator+(Value a, Value b)
{
    return {a.lo + b.lo, a.hi + b.hi, a.rounded < 0 || b.rounded < 0 ? -1 : a.rounded + b.rounded};
}

struct Checker {
    Fit fit = Fit::All;
    // a + gap <= b at every width of the range.
    void atMost(Value a, int gap, Value b)
    {
        Fit f = Fit::Some;
        if (a.hi + gap <= b.lo)
            f = Fit::All;
        else if (a.lo + gap > b.hi)
            f = Fit::None;
        else if (a.rounded >= 0 && b.rounded >= 0) {
            // d = b - a - gap is an integer within k / 2 of a line: at most k from its ends.
            const int k = a.rounded + b.rounded;
            const int dLo = b.lo - a.lo - gap, dHi = b.hi - a.hi - gap;
            if (std::min(dLo, dHi) - k >= 0)
                f = Fit::All;
            else if (std::max(dLo, dHi) + k < 0)
                f = Fit::None;
        }
        if (f == Fit::None)
            fit = Fit::None;
        else if (f == Fit::Some && fit == Fit::All)
            fit = Fit::Some;
    }
};

struct Span {
    Value left, width;
};

// Controls of one row, in their left-to-right order: each starts a gap after its neighbour ends,
// has a width, and the last ends inside the parent.
void rowFits(Checker& c, std::initializer_list<Span> spans, Value innerLeft, Value innerRight)
{
    Value prevRight = innerLeft;
    bool first = true;
    for (const Span& s : spans) {
        c.atMost(prevRight, first ? 0 : kControlGap, s.left);
        c.atMost(fixed(1), 0, s.width);
        prevRight = s.left + s.width;
        first = false;
    }
    c.atMost(prevRight, 0, innerRight);
}

Fit fitOver(int low, int high, const FitNeeds& n)
{
    if (n.buttonTextWidth > kButtonWidth)
        return Fit::None;
    Layout lo = computeLayout(low, kMinimumOuterHeight, false, n.margins);
    Layout hi = computeLayout(high, kMinimumOuterHeight, false, n.margins);
    // The barcode field's width is its share or its digits' need, whichever is more: a straight
    // line only where the same one wins at both ends.
    const Value barcode = lo.editorWidths[EanE] >= n.barcodeWidth ? Value{lo.editorWidths[EanE], hi.editorWidths[EanE], 1}
        : hi.editorWidths[EanE] <= n.barcodeWidth                  ? fixed(n.barcodeWidth)
                                                                   : Value{n.barcodeWidth, hi.editorWidths[EanE], -1};
    widenBarcode(lo, n.barcodeWidth);
    widenBarcode(hi, n.barcodeWidth);
    auto pct = [&](int Layout::*m) { return Value{lo.*m, hi.*m, 1}; };
    auto exact = [&](int Layout::*m) { return Value{lo.*m, hi.*m, 0}; };
    Checker c;
    const Value button = fixed(kButtonWidth);
    const Value inner{low - n.frameWidth, high - n.frameWidth, 0};
    // Command buttons.
    rowFits(c,
            {{fixed(11), button},
             {pct(&Layout::ujLeft), button},
             {pct(&Layout::modositLeft), button},
             {pct(&Layout::feltoltLeft), button}},
            fixed(0), inner);
    // The panel and the grid start at the grid's design left and must end inside the window.
    constexpr int kLeft = 11;
    c.atMost(exact(&Layout::panelWidth), kLeft, inner);
    c.atMost(exact(&Layout::gridWidth), kLeft, inner);
    const Value pIn0 = fixed(n.panelFrame);
    const Value pIn1 = exact(&Layout::panelWidth) + fixed(-n.panelFrame);
    // kodE and its label keep their design left; the others are shares of the panel.
    auto leftOf = [&](const std::array<int, EditorCount> Layout::*m, int e) {
        return Value{(lo.*m)[e], (hi.*m)[e], e == KodE ? 0 : 1};
    };
    auto label = [&](int e) { return Span{leftOf(&Layout::labelLefts, e), fixed(n.labelWidths[e])}; };
    rowFits(c, {label(KodE), label(NevE), label(AfaE), label(GyujtoE), label(ArE), label(EanE), label(PdE)}, pIn0,
            pIn1);
    auto editorAt = [&](int e) {
        return Span{leftOf(&Layout::editorLefts, e),
                    e == EanE ? barcode : Value{lo.editorWidths[e], hi.editorWidths[e], 1}};
    };
    rowFits(c,
            {editorAt(KodE), editorAt(NevE), editorAt(AfaE), editorAt(GyujtoE), editorAt(ArE), editorAt(EanE),
             editorAt(PdE)},
            pIn0, pIn1);
    rowFits(c, {{pct(&Layout::mentLeft), button}, {pct(&Layout::megsemLeft), button}}, pIn0, pIn1);
    for (std::size_t i = 0; i < lo.columnWidths.size(); ++i)
        c.atMost(fixed(n.titleWidths[i]), 0, Value{lo.columnWidths[i], hi.columnWidths[i], 1});
    return c.fit;
}

// The widest width in [low, high] that does not fit, or low - 1 when every one fits. Ranges
// that wholly fit or wholly fail are settled at once; only those across the edge, where
// rounding decides, are split.
int widestMisfit(int low, int high, const FitNeeds& n)
{
    if (low > high)
        return low - 1;
    const Fit f = fitOver(low, high, n);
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
    return fitOver(outerWidth, outerWidth, n) == Fit::All;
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
