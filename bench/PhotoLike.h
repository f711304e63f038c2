// Synthetic photo-like pictures for the benchmarks: a sky and a ground in gradients, textured
// ground, sharp-edged shapes and sensor grain, the same for the same seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace redumiro::bench {

class PhotoLike {
public:
    PhotoLike(int width, int height, std::uint32_t seed);

    // Row `y` (0 = top) as red, green, blue bytes, width x 3 of them.
    void Row(int y, std::uint8_t* rgb) const;

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    struct Shape {
        bool circle;
        int x0, y0, x1, y1;   // bounding box
        std::uint8_t r, g, b;
    };

    double Texture(int x, int y) const;

    int width_, height_;
    std::uint32_t seed_;
    int horizon_;
    std::vector<Shape> shapes_;
    std::vector<float> coarse_;  // value-noise lattice for the texture
    int coarseW_, coarseH_;
};

// Writes the picture as a baseline JPEG (YCbCr 4:2:0) at `quality`; false when the file cannot
// be written.
bool WritePhotoLikeJpeg(const std::string& path, const PhotoLike& picture, int quality);

// The same picture in the other formats the program reads, each as its own library writes it by
// default: PNG (8-bit colour, libpng's default compression), lossy WebP at `quality`, HEIC
// (HEVC 4:2:0 through libheif and x265) at libheif's `quality`. False when the file cannot be
// written or the encoder fails.
bool WritePhotoLikePng(const std::string& path, const PhotoLike& picture);
bool WritePhotoLikeWebp(const std::string& path, const PhotoLike& picture, int quality);
bool WritePhotoLikeHeic(const std::string& path, const PhotoLike& picture, int quality);

} // namespace redumiro::bench
