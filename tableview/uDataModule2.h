// The shared data module: the image list of the 23 table glyph pictures.
#pragma once

#include "TImageList.h"

namespace redumiro {

class TDataModule2 {
public:
    // Fills ImageList1 with the glyph pictures, index 0 to 22 in glyph order.
    TDataModule2();

    TImageList ImageList1{16, 16};
};

// The one data module, made on first use (so it exists before the first glyph button).
TDataModule2& DataModule2();

} // namespace redumiro
