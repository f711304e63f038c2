// The ICC profiles made for nclx colour descriptions, read back with Little CMS: the right
// colorants, the right curve, the same bytes every time.
#include "nclx_profile.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace redumiro {
namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile Open(const std::vector<std::uint8_t>& icc)
{
    return Profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

std::string Description(cmsHPROFILE profile)
{
    char text[200] = "";
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

// An RGB colour through `from` into sRGB, 8 bits, relative colorimetric.
std::array<int, 3> ToSrgb(cmsHPROFILE from, std::array<std::uint8_t, 3> rgb)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    const cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::array<std::uint8_t, 3> out{};
    cmsDoTransform(transform, rgb.data(), out.data(), 1);
    cmsDeleteTransform(transform);
    return {out[0], out[1], out[2]};
}

TEST(NclxProfile, DisplayP3HasApplesColorantsAndTheSrgbCurve)
{
    const std::vector<std::uint8_t> icc = IccProfileForNclx(12, 13);
    const Profile profile = Open(icc);
    ASSERT_TRUE(profile);
    EXPECT_EQ(Description(profile.get()), "Display P3");
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(profile.get()), cmsSigDisplayClass);
    // The D50-adapted colorants of the Display P3 profile macOS ships.
    const struct {
        cmsTagSignature tag;
        double x, y, z;
    } colorants[] = {{cmsSigRedColorantTag, 0.5151, 0.2412, -0.0011},
                     {cmsSigGreenColorantTag, 0.2920, 0.6922, 0.0419},
                     {cmsSigBlueColorantTag, 0.1571, 0.0666, 0.7841}};
    for (const auto& c : colorants) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), c.tag));
        ASSERT_NE(xyz, nullptr);
        EXPECT_NEAR(xyz->X, c.x, 0.002);
        EXPECT_NEAR(xyz->Y, c.y, 0.002);
        EXPECT_NEAR(xyz->Z, c.z, 0.002);
    }
    // Same white and curve as sRGB: greys stay greys, each at its level.
    for (const std::uint8_t level : {0, 1, 17, 128, 200, 255}) {
        const std::array<int, 3> grey = ToSrgb(profile.get(), {level, level, level});
        EXPECT_NEAR(grey[0], level, 1);
        EXPECT_NEAR(grey[1], level, 1);
        EXPECT_NEAR(grey[2], level, 1);
    }
    // P3's green lies outside sRGB: clipped to the edge, red and blue at their floor.
    const std::array<int, 3> green = ToSrgb(profile.get(), {0, 255, 0});
    EXPECT_EQ(green[1], 255);
    EXPECT_EQ(green[0], 0);
}

TEST(NclxProfile, TheSameCodesGiveTheSameBytes)
{
    const std::vector<std::uint8_t> first = IccProfileForNclx(12, 13);
    EXPECT_EQ(first, IccProfileForNclx(12, 13));
    EXPECT_NE(first, IccProfileForNclx(9, 13));
    // The header's creation date is a fixed one, not the moment the profile was made.
    ASSERT_GE(first.size(), 36u);
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin() + 24, first.begin() + 36),
              (std::vector<std::uint8_t>{0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(NclxProfile, CurvesByTransferCode)
{
    // The linear-light value of mid-level 128 under each curve, through the profile's own
    // curve tag.
    const double v = 128.0 / 255;
    const double srgb = std::pow((v + 0.055) / 1.055, 2.4);
    const double bt709 = std::pow((v + 0.099) / 1.099, 1 / 0.45);
    const struct {
        int transfer;
        double expected;
    } cases[] = {{13, srgb}, {2, srgb}, {16, srgb}, {18, srgb}, {1, bt709}, {6, bt709}, {14, bt709},
                 {4, std::pow(v, 2.2)}, {5, std::pow(v, 2.8)}, {8, v}, {7, std::pow((v + 0.1115) / 1.1115, 1 / 0.45)}};
    for (const auto& c : cases) {
        const Profile profile = Open(IccProfileForNclx(9, c.transfer));
        ASSERT_TRUE(profile) << "transfer " << c.transfer;
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), cmsSigRedTRCTag));
        ASSERT_NE(curve, nullptr);
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v)), c.expected, 1e-3)
            << "transfer " << c.transfer;
    }
}

TEST(NclxProfile, NoneWhereSrgbServesOrThePrimariesAreNotADisplays)
{
    for (const auto& [primaries, transfer] : {std::pair{1, 13}, {1, 1}, {2, 2}, {2, 6}, {1, 16}, {0, 13}, {3, 13},
                                              {10, 13}, {13, 13}, {21, 13}, {23, 13}, {255, 13}})
        EXPECT_TRUE(IccProfileForNclx(primaries, transfer).empty()) << primaries << "/" << transfer;
    // sRGB's primaries with a curve far from sRGB's do get one.
    EXPECT_FALSE(IccProfileForNclx(1, 8).empty());
    const Profile bt2020 = Open(IccProfileForNclx(9, 16));
    ASSERT_TRUE(bt2020);
    EXPECT_EQ(Description(bt2020.get()), "RGB (nclx 9/16)");
}

} // namespace
} // namespace redumiro
