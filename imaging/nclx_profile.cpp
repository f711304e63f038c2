#include "nclx_profile.h"

#include <lcms2.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace redumiro {

namespace {

struct TChromaticities {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

constexpr double kD65x = 0.3127, kD65y = 0.3290;
constexpr double kCx = 0.310, kCy = 0.316;

// ITU-T H.273's colour primaries, by code.
std::optional<TChromaticities> Primaries(int code)
{
    // Codes that share a triangle and a white point share a case; any other code, reserved ones
    // included, gives no value and so no profile.
    switch (code) {
    case 1:
    case 2: return TChromaticities{0.640, 0.330, 0.300, 0.600, 0.150, 0.060, kD65x, kD65y};
    case 4: return TChromaticities{0.670, 0.330, 0.210, 0.710, 0.140, 0.080, kCx, kCy};
    case 5: return TChromaticities{0.640, 0.330, 0.290, 0.600, 0.150, 0.060, kD65x, kD65y};
    case 6:
    case 7: return TChromaticities{0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y};
    case 8: return TChromaticities{0.681, 0.319, 0.243, 0.692, 0.145, 0.049, kCx, kCy};
    case 9: return TChromaticities{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y};
    case 11: return TChromaticities{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
    case 12: return TChromaticities{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y};
    case 22: return TChromaticities{0.630, 0.340, 0.295, 0.605, 0.155, 0.077, kD65x, kD65y};
    default: return std::nullopt;
    }
}

enum class TCurve { srgb, bt709, gamma22, gamma28, smpte240, linear };

TCurve CurveOf(int transfer)
{
    // Any transfer code not listed, among them 2, 13 and the HDR and logarithmic ones, falls
    // through to the sRGB curve.
    switch (transfer) {
    case 1:
    case 6:
    case 11:
    case 12:
    case 14:
    case 15: return TCurve::bt709;
    case 4: return TCurve::gamma22;
    case 5: return TCurve::gamma28;
    case 7: return TCurve::smpte240;
    case 8: return TCurve::linear;
    default: return TCurve::srgb;
    }
}

// Whether a picture with these codes looks right taken as sRGB.
bool LikeSrgb(int primaries, TCurve curve)
{
    // The BT.709 curve counts as close enough to sRGB's that primaries 1 and 2 with it need no
    // profile.
    return (primaries == 1 || primaries == 2) && (curve == TCurve::srgb || curve == TCurve::bt709);
}

// Owners for Little CMS handles; the profile deleter takes void* because cmsHPROFILE is a void
// pointer.
struct TCurveDeleter {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
struct TProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TMluDeleter {
    void operator()(cmsMLU* mlu) const { cmsMLUfree(mlu); }
};

// Little CMS's parametric curve of type 4: Y = (a X + b)^g from X = d on, c X below.
cmsToneCurve* Curve(TCurve curve)
{
    // Parameters follow Little CMS's order {g, a, b, c, d}: for BT.709, X from 0.081 up gives ((X
    // + 0.099) / 1.099)^(1/0.45), and lower X gives X / 4.5.
    switch (curve) {
    case TCurve::gamma22: return cmsBuildGamma(nullptr, 2.2);
    case TCurve::gamma28: return cmsBuildGamma(nullptr, 2.8);
    case TCurve::linear: return cmsBuildGamma(nullptr, 1.0);
    case TCurve::bt709: {
        const cmsFloat64Number params[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return cmsBuildParametricToneCurve(nullptr, 4, params);
    }
    case TCurve::smpte240: {
        const cmsFloat64Number params[5] = {1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0913};
        return cmsBuildParametricToneCurve(nullptr, 4, params);
    }
    case TCurve::srgb: break;
    }
    // The sRGB case, reached after the switch: exponent 2.4 from 0.04045 up, X / 12.92 below it.
    const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text)
{
    const std::unique_ptr<cmsMLU, TMluDeleter> mlu(cmsMLUalloc(nullptr, 1));
    // Builds an MLU with one en-US ASCII entry; all three steps must succeed, and the MLU is freed
    // on return either way.
    return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text.c_str()) && cmsWriteTag(profile, tag, mlu.get());
}

// The header's creation date (bytes 24 to 35: year, month, day, hour, minute, second, two bytes
// each) is the moment Little CMS made the profile; a fixed one keeps the bytes the same.
void FixDate(std::vector<std::uint8_t>& icc)
{
    constexpr std::array<std::uint8_t, 12> kDate = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2024-01-01
    // A header shorter than 36 bytes is left unchanged.
    if (icc.size() >= 36)
        std::copy(kDate.begin(), kDate.end(), icc.begin() + 24);
}

} // namespace

std::vector<std::uint8_t> IccProfileForNclx(int primaries, int transfer)
{
    const TCurve curve = CurveOf(transfer);
    const std::optional<TChromaticities> c = Primaries(primaries);
    // Primaries are checked first: unknown primaries give no profile even when the curve is known.
    if (!c || LikeSrgb(primaries, curve))
        return {};
    const cmsCIExyY white{c->wx, c->wy, 1.0};
    const cmsCIExyYTRIPLE triangle{{c->rx, c->ry, 1.0}, {c->gx, c->gy, 1.0}, {c->bx, c->by, 1.0}};
    const std::unique_ptr<cmsToneCurve, TCurveDeleter> tone(Curve(curve));
    if (!tone)
        return {};
    // One curve object serves all three channels; `tone` is declared before `profile`, so it is
    // destroyed after the profile.
    cmsToneCurve* const curves[3] = {tone.get(), tone.get(), tone.get()};
    const std::unique_ptr<void, TProfileDeleter> profile(cmsCreateRGBProfile(&white, &triangle, curves));
    if (!profile)
        return {};
    const std::string description = primaries == 12 && transfer == 13
                                        ? "Display P3"
                                        : "RGB (nclx " + std::to_string(primaries) + "/" + std::to_string(transfer) + ")";
    if (!WriteText(profile.get(), cmsSigProfileDescriptionTag, description) ||
        !WriteText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely"))
        return {};
    // Saving takes two passes: the first, with no buffer, only reports the size, and the second
    // fills the vector; resize keeps just the bytes reported as written.
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> icc(size);
    if (!cmsSaveProfileToMem(profile.get(), icc.data(), &size))
        return {};
    icc.resize(size);
    FixDate(icc);
    return icc;
}

} // namespace redumiro
