// Label sizes worked out without labels must be the sizes real labels take, caption for caption.
#include "LabelSizes.h"
#include "TLabel.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << " x " << size.height();
}

namespace redumiro {
namespace {

// Captions of every kind the file table meets: plain names, names with kerned pairs and
// ligature candidates, random printable Latin-1 text (spaces at either end included), and
// captions the quick road must leave to the label.
std::vector<std::string> Captions()
{
    std::vector<std::string> captions = {
        "IMG_20240517_183012", "DSC04417", "vacaciones 2024 (1)", "cumpleaños_abuela", "último_día",
        "office fluffy affine", "AVATAR WAVE To. r, L'été", "Tówn Yo Ta fj", " espacio delante", "detrás ",
        "a", "W", "_", "ñ", "ÿ", "Ā ĳ ő ſ ƒ ǅ",
        "",                          // empty
        "dos\nlíneas",               // a line break
        "tab\tulado",                // a tab
        "\xff\xfe raro",             // not UTF-8
        "写真",                      // CJK
        "صورة",                      // right to left
        "\xF0\x9F\x93\xB7 foto",     // an emoji
        "e\xCC\x81",                 // a combining accent
        "soft\xC2\xADhyphen",        // a soft hyphen
    };
    std::mt19937 random(2024);
    for (int i = 0; i < 600; ++i) {
        std::u16string text;
        const int length = 1 + static_cast<int>(random() % 30);
        for (int k = 0; k < length; ++k) {
            char16_t c = static_cast<char16_t>(0x20 + random() % (0x100 - 0x20));
            if (c >= 0x7F && c < 0xA0)
                c = u'a' + static_cast<char16_t>(c % 26);
            text += c;
        }
        captions.push_back(QString::fromStdU16String(text).toStdString());
    }
    return captions;
}

QFont DialogLikeFont()
{
    QFont font;
    font.setFamilies({"Tahoma", "Liberation Sans", "Nimbus Sans", "DejaVu Sans Condensed"});
    font.setPixelSize(11);
    return font;
}

struct FontCase {
    const char* name;
    QFont font;
};

TEST(LabelSizes, EveryCaptionMeasuresAsARealLabelInThatFont)
{
    const FontCase fonts[] = {
        {"the folder dialog's font", DialogLikeFont()},
        {"the application's font", QFont()},
        {"a font with ligatures", QFont("DejaVu Sans", 10)},
        {"a serif font", QFont("Liberation Serif", 13)},
    };
    const std::vector<std::string> captions = Captions();
    for (const FontCase& f : fonts) {
        SCOPED_TRACE(f.name);
        QWidget context;
        context.setFont(f.font);
        QWidget elsewhere;
        elsewhere.setFont(f.font);
        TLabel label(nullptr);
        label.setParent(&elsewhere);
        TLabelSizes sizes(context);
        for (const std::string& caption : captions) {
            label.SetCaption(caption);
            ASSERT_EQ(sizes.SizeOf(caption), label.size()) << caption;
        }
        EXPECT_FALSE(sizes.QuickRoadFailed());
        // Most captions are plain Latin text: they must have gone the quick road.
        EXPECT_GT(sizes.QuickAnswers(), static_cast<std::int64_t>(captions.size() / 2));
    }
}

TEST(LabelSizes, AnAnswerThatDiffersFromTheLabelSendsEveryLaterOneToTheLabel)
{
    QWidget context;
    context.setFont(DialogLikeFont());
    TLabelSizes sizes(context);
    const QSize small = sizes.SizeOf("IMG_0001");
    EXPECT_EQ(sizes.QuickAnswers(), 1);

    // The font changes under the quick road's feet: the label follows it, the road does not.
    QFont larger = DialogLikeFont();
    larger.setPixelSize(22);
    context.setFont(larger);
    const QSize first = sizes.SizeOf("IMG_0002");
    EXPECT_TRUE(sizes.QuickRoadFailed());
    EXPECT_GT(first.height(), small.height()) << "the label's answer is given, not the quick one";
    EXPECT_EQ(sizes.SizeOf("IMG_0001"), sizes.LabelSizeOf("IMG_0001"));
    EXPECT_NE(sizes.SizeOf("IMG_0001"), small);
}

} // namespace
} // namespace redumiro
