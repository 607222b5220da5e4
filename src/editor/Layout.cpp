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

// Controls of one row as [left, right) spans, in their left-to-right order.
bool rowFits(std::initializer_list<std::pair<int, int>> spans, int innerLeft, int innerRight)
{
    int prevRight = innerLeft;
    bool first = true;
    for (auto [left, right] : spans) {
        if (left < (first ? innerLeft : prevRight + kControlGap) || right <= left)
            return false;
        prevRight = right;
        first = false;
    }
    return prevRight <= innerRight;
}

} // namespace

bool fitsWithoutOverlap(int outerWidth, const FitNeeds& n)
{
    Layout l = computeLayout(outerWidth, kMinimumOuterHeight, false, n.margins);
    widenBarcode(l, n.barcodeWidth);
    const int inner = outerWidth - n.frameWidth;
    if (n.buttonTextWidth > kButtonWidth)
        return false;
    // Command buttons.
    if (!rowFits({{11, kExitRight},
                  {l.ujLeft, l.ujLeft + kButtonWidth},
                  {l.modositLeft, l.modositLeft + kButtonWidth},
                  {l.feltoltLeft, l.feltoltLeft + kButtonWidth}},
                 0, inner))
        return false;
    // The panel and the grid start at the grid's design left and must end inside the window.
    constexpr int kLeft = 11;
    if (kLeft + l.panelWidth > inner || kLeft + l.gridWidth > inner)
        return false;
    const int pIn0 = n.panelFrame, pIn1 = l.panelWidth - n.panelFrame;
    auto span = [](int left, int width) { return std::pair<int, int>{left, left + width}; };
    const auto& lab = l.labelLefts;
    const auto& w = n.labelWidths;
    if (!rowFits({span(lab[KodE], w[KodE]), span(lab[NevE], w[NevE]), span(lab[AfaE], w[AfaE]),
                  span(lab[GyujtoE], w[GyujtoE]), span(lab[ArE], w[ArE]), span(lab[EanE], w[EanE]),
                  span(lab[PdE], w[PdE])},
                 pIn0, pIn1))
        return false;
    const auto& el = l.editorLefts;
    const auto& ew = l.editorWidths;
    if (!rowFits({span(el[KodE], ew[KodE]), span(el[NevE], ew[NevE]), span(el[AfaE], ew[AfaE]),
                  span(el[GyujtoE], ew[GyujtoE]), span(el[ArE], ew[ArE]), span(el[EanE], ew[EanE]),
                  span(el[PdE], ew[PdE])},
                 pIn0, pIn1))
        return false;
    if (!rowFits({span(l.mentLeft, kButtonWidth), span(l.megsemLeft, kButtonWidth)}, pIn0, pIn1))
        return false;
    for (std::size_t i = 0; i < l.columnWidths.size(); ++i)
        if (l.columnWidths[i] < n.titleWidths[i])
            return false;
    return true;
}

int minimumOuterWidth(const FitNeeds& needs, int maxWidth)
{
    // Rounding makes the fit not quite monotonic near its edge: walk down from a wide window
    // and stop at the first width that does not fit.
    int w = maxWidth;
    while (w > kMinimumOuterWidth && fitsWithoutOverlap(w - 1, needs))
        --w;
    return w;
}

} // namespace editor
