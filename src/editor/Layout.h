#pragma once
// The proportional layout of the main window as plain arithmetic: margins taken once at
// creation, then every position and width recomputed from the window's outer size and state.
#include <array>

namespace editor {

// (base × 0.01) × percent in 80-bit extended precision, rounded to nearest, halves to even.
int percentOf(int base, long double percent);

struct LayoutMargins {
    int magKul = 0; // window height − grid height
    int szelKul = 0; // window width − grid width
    int panelKul = 0; // window width − panel width
};

// Panel editors in the order kodE, nevE, afaE, gyujtoE, arE, EANE, pdE.
enum Editor { KodE, NevE, AfaE, GyujtoE, ArE, EanE, PdE, EditorCount };

struct Layout {
    int gridWidth = 0;
    int gridHeight = 0;
    int panelWidth = 0;
    std::array<int, 7> columnWidths{}; // by grid position
    std::array<int, EditorCount> editorLefts{}; // kodE keeps its design left (8)
    std::array<int, EditorCount> editorWidths{};
    // Labels stand above their editors: Label1 over kodE (never moves), Label2 over nevE,
    // Label3 afaE, Label4 gyujtoE, Label6 arE, Label5 EANE, Label7 pdE.
    std::array<int, EditorCount> labelLefts{};
    int mentLeft = 0;
    int megsemLeft = 0;
    int ujLeft = 0;
    int modositLeft = 0;
    int feltoltLeft = 0;
    int cellPointSize = 8;
    int titlePointSize = 8;
    int editorPointSize = 8;
};

// W and H are the window's outer width and height.
Layout computeLayout(int outerWidth, int outerHeight, bool maximized, const LayoutMargins& m);

// The smallest outer size the window ever allows. With the design margins (199 high, 30 wide)
// it leaves the grid at least 61 pixels (title row and two records) and the panel 290 wide, so
// no computed size reaches zero. The window's real minimum (minimumOuterWidth) is wider.
inline constexpr int kMinimumOuterWidth = 320;
inline constexpr int kMinimumOuterHeight = 260;

// What the rendered controls need, measured with the fonts the window uses when it is not
// maximized (the size a minimum can be reached at).
struct FitNeeds {
    LayoutMargins margins;
    int frameWidth = 0; // window frame, left plus right (outer minus inner width)
    int panelFrame = 0; // the panel's frame on each side
    // Widths of the labels, in editor order: Label1 (kodE), Label2, Label3, Label4, Label6,
    // Label5, Label7.
    std::array<int, EditorCount> labelWidths{};
    // The width each grid column's title needs, by position.
    std::array<int, 7> titleWidths{};
    // The captions' width inside a command button; the buttons stay 75 wide.
    int buttonTextWidth = 0;
    // The width the barcode field needs to show all 13 digits at once.
    int barcodeWidth = 0;
};

// The barcode field never narrower than its 13 digits need: where its share of the panel is
// too small it grows to the right, into the room before the decimal-places box.
void widenBarcode(Layout& l, int barcodeWidth);

inline constexpr int kButtonWidth = 75;
inline constexpr int kExitRight = 11 + kButtonWidth; // KilepG never moves
// Room kept between neighbouring controls of a row, so that texts never touch.
inline constexpr int kControlGap = 4;

// True when at this outer width no two controls of a row overlap or come closer than
// kControlGap, every control lies inside its parent, and every label and column title has the
// room its text needs.
bool fitsWithoutOverlap(int outerWidth, const FitNeeds& needs);

// The smallest outer width from which every wider window fits (up to maxWidth).
int minimumOuterWidth(const FitNeeds& needs, int maxWidth = 4000);

} // namespace editor
