// Pure geometry of the table viewer: how a cell measures and places its controls, and where
// a layout pass puts rows and cells.
#pragma once

#include <QPoint>
#include <QSize>

#include <cstdint>
#include <vector>

namespace redumiro {

enum TCellHAlign : std::uint8_t { hLeft = 0, hCenter = 1, hRight = 2 };
enum TCellVAlign : std::uint8_t { vBottom = 0, vCenter = 1, vTop = 2 };

struct ControlBox {
    QSize size;
    bool visible = true;
};

// Width: the sum of the visible controls' widths; height: the tallest visible control; both
// plus `margin` on each side. An empty cell measures 2 x margin by 2 x margin.
QSize MeasureContent(const std::vector<ControlBox>& controls, int margin);

// Top-left positions of the controls, side by side without gaps, in a cell of `cell` size.
// Every control takes its place, hidden ones too (they are left out only when measuring).
// Horizontally the row of controls starts at the margin plus: hLeft 0, hCenter half the
// room to spare (truncated toward zero, so it may be negative), hRight all of it. Vertically
// each control is aligned by its own height: vBottom and vTop keep `margin` from the edge,
// vCenter centres (truncating). An unknown vertical value keeps the control's `currentTops`.
std::vector<QPoint> PlaceContent(QSize cell, const std::vector<ControlBox>& controls, int margin,
                                 TCellHAlign horizontal, TCellVAlign vertical,
                                 const std::vector<int>& currentTops);

// Where a layout pass puts everything, for the measured cell sizes of `rowCount` rows of
// `columnCount` cells, row after row in `measured`.
struct TablaLayout {
    std::vector<int> columnWidths;  // widest measured cell of each column
    std::vector<int> rowHeights;    // tallest measured cell of each row
    std::vector<int> rowTops;       // rows stand at the table's left edge
    std::vector<int> cellLefts;     // the same in every row; cells stand at their row's top
    int rowWidth = 0;               // every row is this wide (0 with no rows)
    QSize tableSize;
};

// Rows and cells are `spacing` + `outerSpacing` apart, and as far from the table's top and
// their row's left edge; the table adds `outerSpacing` + `margin` on each side around that.
TablaLayout LayoutTable(const std::vector<QSize>& measured, int rowCount, int columnCount,
                        int margin, int spacing, int outerSpacing);

} // namespace redumiro
