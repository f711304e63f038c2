// The pictures of the 23 table glyphs, drawn in code: 16 x 16, transparent background.
#pragma once

#include <QImage>

namespace redumiro {

constexpr int kGlyphCount = 23;
constexpr int kGlyphSize = 16;

// The picture of glyph `index` (0 to 22, in glyph order), or a null image for any other index.
QImage DrawGlyph(int index);

} // namespace redumiro
