/*
 * Builds the shared image list by drawing every glyph picture once, on first access.
 */
#include "uDataModule2.h"

#include "GlyphPictures.h"

namespace redumiro {

TDataModule2::TDataModule2()
{
    for (int index = 0; index < kGlyphCount; ++index)
        ImageList1.Add(DrawGlyph(index));
}

TDataModule2& DataModule2()
{
    static TDataModule2 module;
    return module;
}

} // namespace redumiro
