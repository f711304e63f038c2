#include "TJPEGImage.h"
#include "errors.h"
#include "jpeg_fixtures.h"
#include "mapped_file.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace redumiro {
namespace {

class MappedFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::vector<std::uint8_t> Pattern(std::size_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
        return bytes;
    }

    testing::TempFolder folder_;
    const std::string dir_ = folder_.Path();
};

TEST_F(MappedFileTest, GivesTheFileBytesFromAMapping)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{300001}}) {
        const auto bytes = Pattern(size);
        const TMappedFile file(Write("foto.jpg", bytes));
        EXPECT_TRUE(file.Mapped()) << size;
        EXPECT_TRUE(std::ranges::equal(file.Bytes(), bytes)) << size;
    }
    const TMappedFile empty(Write("vacia.jpg", {}));
    EXPECT_TRUE(empty.Bytes().empty());
}

// Only regular files are read; a FIFO with no writer must not hold the program up.
TEST_F(MappedFileTest, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    const std::string fifo = dir_ + "/tuberia.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir_}) {
        try {
            TMappedFile file(path);
            ADD_FAILURE() << path << " was read";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "No se pudo leer el archivo: " + path + " (no es un archivo normal)");
        }
    }
    EXPECT_THROW(TMappedFile(dir_ + "/no-existe.jpg"), EInOutError);
}

// Another program truncates the photo while it is mapped: reads past the new end find zeros
// instead of ending the process with SIGBUS.
TEST_F(MappedFileTest, FileThatShrinksWhileMappedReadsAsZerosPastItsNewEnd)
{
    const std::size_t size = 1 << 20;
    const auto bytes = Pattern(size);
    const std::string path = Write("foto.jpg", bytes);
    const TMappedFile file(path);
    ASSERT_TRUE(file.Mapped());
    ASSERT_EQ(::truncate(path.c_str(), 10000), 0);
    const auto view = file.Bytes();
    EXPECT_TRUE(std::equal(view.begin(), view.begin() + 10000, bytes.begin()));
    const unsigned long tail = std::accumulate(view.begin() + 8192, view.end(), 0ul);
    const unsigned long expected = std::accumulate(bytes.begin() + 8192, bytes.begin() + 10000, 0ul);
    EXPECT_EQ(tail, expected) << "past the new end only zeros";
}

// The same for a photo being decoded: the picture comes as far as the data went.
TEST_F(MappedFileTest, PhotoTruncatedBetweenLoadAndDecodeGivesAPictureNotACrash)
{
    testing::FixturePicture picture{512, 512, 3, {}};
    for (int i = 0; i < 512 * 512; ++i)
        picture.samples.insert(picture.samples.end(), {static_cast<std::uint8_t>(i % 251),
                                                       static_cast<std::uint8_t>(i / 512), 40});
    const auto data = testing::EncodeFixture(picture);
    const std::string path = Write("foto.jpg", data);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(data.size() / 3)), 0);
    TBitmap bitmap;
    jpeg.AssignTo(bitmap);
    EXPECT_EQ(bitmap.Width(), 512);
    EXPECT_EQ(bitmap.Height(), 512);
}

// A loaded photo is read from the file itself when it is decoded: one rewritten in place in
// between (another picture now) is a clear error, not a decoder fault.
TEST_F(MappedFileTest, PhotoRewrittenBetweenLoadAndDecodeIsAClearError)
{
    const auto first = testing::EncodeFixture({64, 64, 3, std::vector<std::uint8_t>(64 * 64 * 3, 200)});
    const auto second = testing::EncodeFixture({48, 32, 3, std::vector<std::uint8_t>(48 * 32 * 3, 10)});
    const std::string path = Write("foto.jpg", first);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    {
        std::fstream rewrite(path, std::ios::in | std::ios::out | std::ios::binary);
        rewrite.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size()));
    }
    TBitmap bitmap;
    try {
        jpeg.AssignTo(bitmap);
        ADD_FAILURE() << "decoded a picture of " << bitmap.Width() << " x " << bitmap.Height();
    } catch (const EJPEGError& e) {
        EXPECT_EQ(std::string(e.what()), "El archivo cambió mientras se leía la foto");
    }
}

// More files open at once than mappings are kept for: the rest are read, with the same bytes.
TEST_F(MappedFileTest, FilesBeyondTheMappingsKeptAreReadInstead)
{
    const auto bytes = Pattern(5000);
    const std::string path = Write("foto.jpg", bytes);
    std::vector<std::unique_ptr<TMappedFile>> open;
    bool sawRead = false;
    for (int i = 0; i < 1000 && !sawRead; ++i) {
        open.push_back(std::make_unique<TMappedFile>(path));
        sawRead = !open.back()->Mapped();
        EXPECT_TRUE(std::ranges::equal(open.back()->Bytes(), bytes)) << i;
    }
    EXPECT_TRUE(sawRead);
    open.clear();
    EXPECT_TRUE(TMappedFile(path).Mapped()) << "slots come back when files are closed";
}

} // namespace
} // namespace redumiro
