// The image list: a row of same-sized pictures with transparency, addressed by index.
#pragma once

#include <QImage>

#include <vector>

namespace redumiro {

class TImageList {
public:
    TImageList(int width, int height) : width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }

    // Stores a copy converted to 32-bit ARGB (the alpha channel is the transparency mask),
    // scaled to the list's size when it differs. Returns the new picture's index.
    int Add(const QImage& image);

    // The picture at `index`, or a null image when there is none.
    QImage GetImage(int index) const;

private:
    int width_;
    int height_;
    std::vector<QImage> images_;
};

} // namespace redumiro
