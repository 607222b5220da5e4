#include "editor/Layout.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace editor;

TEST(PercentOf, RoundsTheExtendedProductHalfToEven)
{
    struct Case {
        int base;
        long double p;
        int expected;
    };
    const Case cases[] = {
        {10, 35.0L, 3}, // 3.5 lands just below the half in 80-bit arithmetic
        {2500, 34.9L, 873}, // 872.5 lands just above it
        {610, 10.5L, 64}, // exact 64.05
        {200, 0.25L, 0}, // an exact half goes to the even neighbour
        {600, 0.25L, 2}, // 1.5 -> 2
        {0, 50.0L, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentOf(c.base, c.p), c.expected) << c.base << " at " << double(c.p);
}

TEST(ComputeLayout, ReproducesTheDesignLayoutAtDesignSize)
{
    const Layout l = computeLayout(640, 480, false, {199, 30, 30});
    EXPECT_EQ(l.gridWidth, 610);
    EXPECT_EQ(l.gridHeight, 281);
    EXPECT_EQ(l.panelWidth, 610);
    EXPECT_EQ(l.columnWidths, (std::array<int, 7>{64, 180, 50, 50, 80, 100, 50}));
    //                         kodE nevE afaE gyujtoE arE EANE pdE
    EXPECT_EQ(l.editorLefts, (std::array<int, 7>{8, 88, 240, 296, 352, 448, 560}));
    EXPECT_EQ(l.editorWidths, (std::array<int, 7>{57, 129, 37, 41, 73, 89, 41}));
    EXPECT_EQ(l.labelLefts, l.editorLefts);
    EXPECT_EQ(l.mentLeft, 213);
    EXPECT_EQ(l.megsemLeft, 321);
    EXPECT_EQ(l.ujLeft, 224);
    EXPECT_EQ(l.modositLeft, 332);
    EXPECT_EQ(l.feltoltLeft, 546);
    EXPECT_EQ(l.cellPointSize, 8);
    EXPECT_EQ(l.titlePointSize, 8);
    EXPECT_EQ(l.editorPointSize, 8);
}

TEST(ComputeLayout, MaximizedEnlargesFontsAndFollowsTheSize)
{
    const Layout l = computeLayout(1024, 768, true, {199, 30, 30});
    EXPECT_EQ(l.gridWidth, 994);
    EXPECT_EQ(l.gridHeight, 569);
    EXPECT_EQ(l.panelWidth, 994);
    EXPECT_EQ(l.columnWidths[1], percentOf(994, 29.5L));
    EXPECT_EQ(l.cellPointSize, 12);
    EXPECT_EQ(l.titlePointSize, 12);
    EXPECT_EQ(l.editorPointSize, 10);
}

TEST(ComputeLayout, MinimumWindowKeepsEverySizePositive)
{
    const Layout l = computeLayout(kMinimumOuterWidth, kMinimumOuterHeight, false, {199, 30, 30});
    EXPECT_GT(l.gridHeight, 0);
    EXPECT_GT(l.gridWidth, 0);
    EXPECT_GT(l.panelWidth, 0);
    for (int w : l.columnWidths)
        EXPECT_GT(w, 0);
    for (int w : l.editorWidths)
        EXPECT_GT(w, 0);
}

namespace {

// Label widths at the design size and the widths a wider typeface gives the same captions.
FitNeeds needsWithLabels(std::array<int, EditorCount> labels, int frameWidth = 0)
{
    FitNeeds n;
    n.margins = {199, 30, 30};
    n.frameWidth = frameWidth;
    n.panelFrame = 1;
    n.labelWidths = labels;
    n.titleWidths = {40, 30, 30, 44, 20, 60, 38};
    n.buttonTextWidth = 60;
    return n;
}

} // namespace

TEST(MinimumWidth, IsTheNarrowestWidthFromWhichEveryWiderWindowFits)
{
    struct Case {
        const char* what;
        FitNeeds needs;
    };
    const Case cases[] = {
        {"design label widths", needsWithLabels({51, 23, 23, 33, 13, 48, 41})},
        {"wider typeface", needsWithLabels({58, 26, 30, 40, 16, 56, 47})},
        {"with a window frame", needsWithLabels({58, 26, 30, 40, 16, 56, 47}, 10)},
    };
    for (const Case& c : cases) {
        const int min = minimumOuterWidth(c.needs);
        EXPECT_FALSE(fitsWithoutOverlap(min - 1, c.needs)) << c.what;
        for (int w = min; w <= 2000; ++w)
            ASSERT_TRUE(fitsWithoutOverlap(w, c.needs)) << c.what << " at " << w;
        // The design window itself fits, and the old 320-pixel floor did not.
        EXPECT_LE(min, 640) << c.what;
        EXPECT_GT(min, kMinimumOuterWidth) << c.what;
    }
}

TEST(MinimumWidth, EachKindOfControlCanBeTheLimit)
{
    const FitNeeds base = needsWithLabels({51, 23, 23, 33, 13, 48, 41});
    const int baseMin = minimumOuterWidth(base);
    // "Tiz.pont:" at 91.8 % of the panel is the last label: a wider one needs a wider window.
    FitNeeds wideLast = base;
    wideLast.labelWidths[PdE] = 60;
    EXPECT_GT(minimumOuterWidth(wideLast), baseMin);
    // A column title that needs more room than its share of the grid.
    FitNeeds wideTitle = base;
    wideTitle.titleWidths[6] = 70; // 8.2 % of the grid
    EXPECT_GE(percentOf(minimumOuterWidth(wideTitle) - 30, 8.2L), 70);
    // A caption wider than the buttons fits at no width.
    // A barcode field that needs more than its 14.6 % of the panel grows into the gap before
    // "Tiz.pont:"; once that gap is used up, the window must be wider.
    FitNeeds wideBarcode = base;
    wideBarcode.barcodeWidth = 130;
    const int barcodeMin = minimumOuterWidth(wideBarcode);
    EXPECT_GT(barcodeMin, baseMin);
    for (int w = barcodeMin; w <= 1500; ++w) {
        Layout l = computeLayout(w, 480, false, wideBarcode.margins);
        widenBarcode(l, wideBarcode.barcodeWidth);
        ASSERT_GE(l.editorWidths[EanE], 130) << w;
        ASSERT_LE(l.editorLefts[EanE] + l.editorWidths[EanE] + kControlGap, l.editorLefts[PdE]) << w;
    }
    FitNeeds wideButton = base;
    wideButton.buttonTextWidth = 80;
    EXPECT_FALSE(fitsWithoutOverlap(1500, wideButton));
}

namespace {

// The fit and the search as they were first written, pixel by pixel: the reference the
// range-splitting search must agree with.
bool referenceRowFits(std::initializer_list<std::pair<int, int>> spans, int innerLeft, int innerRight)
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

bool referenceFits(int outerWidth, const FitNeeds& n)
{
    Layout l = computeLayout(outerWidth, kMinimumOuterHeight, false, n.margins);
    widenBarcode(l, n.barcodeWidth);
    const int inner = outerWidth - n.frameWidth;
    if (n.buttonTextWidth > kButtonWidth)
        return false;
    if (!referenceRowFits({{11, kExitRight},
                           {l.ujLeft, l.ujLeft + kButtonWidth},
                           {l.modositLeft, l.modositLeft + kButtonWidth},
                           {l.feltoltLeft, l.feltoltLeft + kButtonWidth}},
                          0, inner))
        return false;
    if (11 + l.panelWidth > inner || 11 + l.gridWidth > inner)
        return false;
    const int pIn0 = n.panelFrame, pIn1 = l.panelWidth - n.panelFrame;
    auto span = [](int left, int width) { return std::pair<int, int>{left, left + width}; };
    const auto& lab = l.labelLefts;
    const auto& w = n.labelWidths;
    const auto& el = l.editorLefts;
    const auto& ew = l.editorWidths;
    return referenceRowFits({span(lab[0], w[0]), span(lab[1], w[1]), span(lab[2], w[2]), span(lab[3], w[3]),
                             span(lab[4], w[4]), span(lab[5], w[5]), span(lab[6], w[6])},
                            pIn0, pIn1)
        && referenceRowFits({span(el[0], ew[0]), span(el[1], ew[1]), span(el[2], ew[2]), span(el[3], ew[3]),
                             span(el[4], ew[4]), span(el[5], ew[5]), span(el[6], ew[6])},
                            pIn0, pIn1)
        && referenceRowFits({span(l.mentLeft, kButtonWidth), span(l.megsemLeft, kButtonWidth)}, pIn0, pIn1)
        && [&] {
               for (std::size_t i = 0; i < l.columnWidths.size(); ++i)
                   if (l.columnWidths[i] < n.titleWidths[i])
                       return false;
               return true;
           }();
}

int referenceMinimum(const FitNeeds& needs, int maxWidth)
{
    int w = maxWidth;
    while (w > kMinimumOuterWidth && referenceFits(w - 1, needs))
        --w;
    return w;
}

} // namespace

// Typefaces from narrow to twice the design's, window frames, panel frames, margins, barcode
// fields and column titles drawn at random (a fixed seed), each against the pixel walk.
TEST(MinimumWidth, AgreesWithThePixelWalk)
{
    std::mt19937 rng(38);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::array<int, EditorCount> designLabels{51, 23, 23, 33, 13, 48, 41};
    const std::array<int, 7> designTitles{40, 30, 30, 44, 20, 60, 38};
    int nonMonotonic = 0;
    for (int k = 0; k < 240; ++k) {
        FitNeeds n;
        const int scale = pick(70, 200); // percent of the design typeface
        n.margins = {199, pick(20, 40), pick(20, 40)};
        n.frameWidth = pick(0, 3) == 0 ? 0 : pick(2, 16);
        n.panelFrame = pick(0, 3);
        for (int e = 0; e < EditorCount; ++e)
            n.labelWidths[e] = designLabels[e] * scale / 100 + pick(-2, 2);
        for (int i = 0; i < 7; ++i)
            n.titleWidths[i] = designTitles[i] * scale / 100 + pick(-3, 3);
        n.buttonTextWidth = pick(0, 9) == 0 ? pick(76, 90) : pick(40, 75);
        n.barcodeWidth = pick(0, 2) == 0 ? 0 : 13 * scale * 7 / 100 + pick(0, 12);
        const int maxWidth = k % 20 == 0 ? 4000 : pick(300, 1600);
        const int expected = referenceMinimum(n, maxWidth);
        ASSERT_EQ(minimumOuterWidth(n, maxWidth), expected) << "case " << k << " up to " << maxWidth;
        for (int w = std::max(kMinimumOuterWidth, expected - 60); w < expected + 60; ++w)
            ASSERT_EQ(fitsWithoutOverlap(w, n), referenceFits(w, n)) << "case " << k << " at " << w;
        // Cases where some width below the minimum fits: the search cannot stop at the first fit.
        for (int w = std::max(kMinimumOuterWidth, expected - 60); w < expected - 1; ++w)
            if (referenceFits(w, n)) {
                ++nonMonotonic;
                break;
            }
    }
    EXPECT_GT(nonMonotonic, 0) << "no case where rounding lets a narrower width fit";
}
