/*
 * Computes cell and table geometry from plain sizes, without widgets. MeasureContent sums the
 * visible controls' widths and takes the tallest. PlaceContent reuses that measured width to align
 * the row of controls within a cell. LayoutTable turns a row-major grid of measured cell sizes
 * into column widths, row heights and the offsets of rows and cells.
 */
#include "TablaGeometry.h"

#include <algorithm>

namespace redumiro {

QSize MeasureContent(const std::vector<ControlBox>& controls, int margin)
{
    int width = 0;
    int height = 0;
    for (const ControlBox& control : controls) {
        // A hidden control adds nothing here, though PlaceContent still moves x past it.
        if (!control.visible)
            continue;
        height = std::max(height, control.size.height());
        width += control.size.width();
    }
    return QSize(width + 2 * margin, height + 2 * margin);
}

namespace {
int StartX(int cellWidth, int contentWidth, TCellHAlign horizontal)
{
    switch (horizontal) {
    case hCenter:
        // Example: a cell 100 wide with content 41 gives 59 / 2 = 29, before the margin is added.
        return (cellWidth - contentWidth) / 2;
    case hRight:
        return cellWidth - contentWidth;
    default:
        return 0;
    }
}

int Top(int cellHeight, int controlHeight, int margin, TCellVAlign vertical, int currentTop)
{
    switch (vertical) {
    case vBottom:
        // Example: cell height 30, control height 20 and margin 2 give a top of 8.
        return cellHeight - margin - controlHeight;
    case vCenter:
        return (cellHeight - controlHeight) / 2;
    case vTop:
        return margin;
    default:
        return currentTop;
    }
}
} // namespace

std::vector<QPoint> PlaceContent(QSize cell, const std::vector<ControlBox>& controls, int margin,
                                 TCellHAlign horizontal, TCellVAlign vertical,
                                 const std::vector<int>& currentTops)
{
    const int contentWidth = MeasureContent(controls, margin).width();
    // The margin is added after alignment, because contentWidth already includes it on both sides.
    int x = StartX(cell.width(), contentWidth, horizontal) + margin;
    std::vector<QPoint> places;
    places.reserve(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Controls beyond the end of currentTops fall back to 0.
        const int currentTop = i < currentTops.size() ? currentTops[i] : 0;
        places.emplace_back(x, Top(cell.height(), controls[i].size.height(), margin, vertical, currentTop));
        x += controls[i].size.width();
    }
    return places;
}

TablaLayout LayoutTable(const std::vector<QSize>& measured, int rowCount, int columnCount,
                        int margin, int spacing, int outerSpacing)
{
    TablaLayout layout;
    const auto columns = static_cast<std::size_t>(columnCount);
    layout.columnWidths.assign(columns, 0);
    layout.rowHeights.reserve(static_cast<std::size_t>(rowCount));
    for (std::size_t r = 0; r < static_cast<std::size_t>(rowCount); ++r) {
        int height = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            // `measured` must hold rowCount x columnCount sizes, row after row; this is not
            // checked.
            const QSize& cell = measured[r * columns + c];
            layout.columnWidths[c] = std::max(layout.columnWidths[c], cell.width());
            height = std::max(height, cell.height());
        }
        layout.rowHeights.push_back(height);
    }

    // Example: spacing 2 and outerSpacing 3 give a gap of 5. Row heights 10 and 20 then give tops
    // 5 and 20, and `top` ends at 45.
    const int gap = spacing + outerSpacing;
    int top = gap;
    layout.rowTops.reserve(layout.rowHeights.size());
    for (int height : layout.rowHeights) {
        layout.rowTops.push_back(top);
        top += height + gap;
    }
    int left = gap;
    for (int width : layout.columnWidths) {
        layout.cellLefts.push_back(left);
        left += width + gap;
    }
    // With no rows, `left` would still count the gaps and columns, so the width is forced to 0.
    layout.rowWidth = rowCount == 0 ? 0 : left;
    const int frame = 2 * (outerSpacing + margin);
    // Continuing the example with margin 1: the frame is 8, so the table height is 8 + 45 = 53.
    layout.tableSize = QSize(frame + layout.rowWidth, frame + top);
    return layout;
}

} // namespace redumiro
