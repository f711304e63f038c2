/*
 * Adding stores each picture in premultiplied ARGB at the list's size; lookups copy pictures out
 * by index.
 */
#include "TImageList.h"

namespace redumiro {

int TImageList::Add(const QImage& image)
{
    QImage picture = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.size() != QSize(width_, height_))
        picture = picture.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    images_.push_back(picture);
    return Count() - 1;
}

QImage TImageList::GetImage(int index) const
{
    // Out-of-range indexes, negatives included, give a null image.
    if (index < 0 || index >= Count())
        return QImage();
    return images_[static_cast<std::size_t>(index)];
}

} // namespace redumiro
