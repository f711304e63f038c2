/*
 * Checks that the JPEG helpers report unreadable files and refused encodes to the test, through an
 * invalid JpegFacts or a thrown std::runtime_error, and that a grey test picture reads back with
 * the size and component count it was written with.
 */
#include "TempFolder.h"
#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace redumiro::testing {
namespace {

// libjpeg's own error handling would end the whole test program here.
TEST(JpegFixtures, WhatCannotBeReadOrEncodedIsReportedToTheTest)
{
    TempFolder folder;
    // A file that exists but holds text, next to a path where no file exists; both must come back
    // with valid false and zero width.
    std::ofstream(folder.File("texto.jpg")) << "no soy una foto";
    for (const std::string& path : {folder.File("texto.jpg"), folder.File("no-existe.jpg")}) {
        const JpegFacts facts = InspectJpegFile(path);
        EXPECT_FALSE(facts.valid) << path;
        EXPECT_EQ(facts.width, 0) << path;
    }
    // Four by four by three components needs 48 samples, and the vector is empty.
    EXPECT_THROW(EncodeFixture({4, 4, 3, {}}), std::runtime_error) << "no samples";
    EXPECT_THROW(EncodeFixture({0, 4, 3, {}}), std::runtime_error) << "no width";
    // The folder "falta" is never made, so the file cannot be opened for writing and the test
    // expects a throw.
    EXPECT_THROW(WriteTestJpeg(folder.File("falta/foto.jpg"), 8, 8), std::runtime_error);

    // An odd size such as 37 x 21 is not a multiple of the 8- or 16-pixel blocks, so the size read
    // back shows no rounding.
    WriteTestJpeg(folder.File("gris.jpg"), 37, 21, {.components = 1});
    const JpegFacts grey = InspectJpegFile(folder.File("gris.jpg"));
    EXPECT_TRUE(grey.valid);
    EXPECT_EQ(grey.width, 37);
    EXPECT_EQ(grey.height, 21);
    EXPECT_EQ(grey.components, 1);
}

} // namespace
} // namespace redumiro::testing
