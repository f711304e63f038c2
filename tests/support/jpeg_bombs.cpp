/*
 * Builds JPEGs whose declared work far exceeds their size, for tests of the decoding bounds. Some
 * are made by editing a small libjpeg-encoded fixture: raising the declared size, repeating the
 * last scan or appending zeros. FlatInSmallestCoding instead writes every marker and bit by hand.
 * The helpers find scans by searching for scan-header markers and read a segment's length as the
 * big-endian pair after its marker. DecodingBombs combines these into the named list.
 */
#include "jpeg_bombs.h"

#include "jpeg_fixtures.h"

#include <random>
#include <stdexcept>

namespace redumiro::testing {

namespace {

constexpr std::uint8_t kEoi[] = {0xFF, 0xD9};

std::size_t SegmentEnd(const std::vector<std::uint8_t>& data, std::size_t at)
{
    // The length counts its own two bytes but not the marker: a marker at 100 with length 8 ends
    // at 110.
    return at + 2 + (static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3]);
}

// Where each scan header starts, in order.
std::vector<std::size_t> ScanHeaders(const std::vector<std::uint8_t>& data)
{
    std::vector<std::size_t> scans;
    // The search starts after SOI and looks for the bytes 0xFF 0xDA anywhere.
    for (std::size_t i = 2; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xDA)
            scans.push_back(i);
    return scans;
}

// Bits into bytes, with a zero stuffed after every 0xFF as coded data needs; the last byte is
// padded with ones.
class TBitWriter {
public:
    void Put(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            // Bits enter from the low end and shift up, most significant bit of code first:
            // Put(0b101, 3) into an empty byte leaves 0b101 with a count of 3.
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((code >> i) & 1));
            if (++count_ == 8)
                Flush();
        }
    }
    std::vector<std::uint8_t> Finish()
    {
        // Pads with 1 bits until the byte is full; nothing is added when the last byte was already
        // complete.
        while (count_ != 0)
            Put(1, 1);
        return std::move(out_);
    }

private:
    void Flush()
    {
        out_.push_back(byte_);
        // An unstuffed 0xFF in coded data would be read as the start of a marker.
        if (byte_ == 0xFF)
            out_.push_back(0);
        byte_ = 0;
        count_ = 0;
    }
    std::vector<std::uint8_t> out_;
    std::uint8_t byte_ = 0;
    int count_ = 0;
};

void Append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes)
{
    out.insert(out.end(), bytes);
}

void AppendSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::vector<std::uint8_t>& payload)
{
    const std::size_t length = payload.size() + 2;
    // The length includes its own two bytes: a 9-byte payload writes length 11.
    Append(out, {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
}

// A Huffman table of one class and index holding a single symbol, coded as the 1-bit "0".
std::vector<std::uint8_t> OneSymbolTable(int tableClass, std::uint8_t symbol)
{
    // A count of 1 at code length 1 (table[1]) gives the symbol the one-bit code "0".
    std::vector<std::uint8_t> table(18, 0);  // class and index, 16 counts by length, the symbol
    table[0] = static_cast<std::uint8_t>(tableClass << 4);
    table[1] = 1;
    table[17] = symbol;
    return table;
}

std::vector<std::uint8_t> FlatGrey(int size, const FixtureOptions& options)
{
    return EncodeFixture({size, size, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size, 90)},
                         options);
}

std::vector<std::uint8_t> NoisyGrey(int size, const FixtureOptions& options)
{
    // The fixed seed makes the noise, and so the file, the same on every run.
    std::mt19937 random(5);
    FixturePicture picture{size, size, 1, {}};
    for (int i = 0; i < size * size; ++i)
        picture.samples.push_back(static_cast<std::uint8_t>(random()));
    return EncodeFixture(picture, options);
}

} // namespace

std::size_t FirstScanData(const std::vector<std::uint8_t>& data)
{
    const std::vector<std::size_t> scans = ScanHeaders(data);
    return scans.empty() ? 0 : SegmentEnd(data, scans.front());
}

std::vector<std::uint8_t> WithLastScanRepeated(const std::vector<std::uint8_t>& data, int scans)
{
    const std::vector<std::size_t> headers = ScanHeaders(data);
    if (headers.empty() || data.size() < 2)
        throw std::invalid_argument("no scan to repeat");
    // The final two bytes are dropped so that the copies go before a new end marker.
    const std::size_t end = data.size() - 2;  // the end marker
    std::vector<std::uint8_t> repeated(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(end));
    // Counting starts from the scans already present: with 10 scans and scans = 255, 245 copies of
    // the last scan, from its header up to the end marker, are added; nothing is added when scans
    // is not larger.
    for (int extra = static_cast<int>(headers.size()); extra < scans; ++extra)
        repeated.insert(repeated.end(), data.begin() + static_cast<std::ptrdiff_t>(headers.back()),
                        data.begin() + static_cast<std::ptrdiff_t>(end));
    repeated.insert(repeated.end(), std::begin(kEoi), std::end(kEoi));
    return repeated;
}

std::vector<std::uint8_t> FlatInSmallestCoding(int width, int height, bool progressive, int emptyScans)
{
    // Rows or columns beyond a multiple of 8 are not counted.
    const std::size_t blocks = static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height / 8);
    std::vector<std::uint8_t> out{0xFF, 0xD8};
    // Table 0 with 8-bit precision (byte 0) and every step 1.
    std::vector<std::uint8_t> quant(65, 1);
    quant[0] = 0;
    AppendSegment(out, 0xDB, quant);
    // Frame header: 8-bit precision, height and width big-endian, one component with id 1, 1x1
    // sampling and quantisation table 0.
    AppendSegment(out, progressive ? 0xC2 : 0xC0,
                  {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                   static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
    AppendSegment(out, 0xC4, OneSymbolTable(0, 0));  // DC: a zero difference
    // AC: an end of block; in progressive scans a run of 2^14 and more empty blocks.
    AppendSegment(out, 0xC4, OneSymbolTable(1, progressive ? 0xE0 : 0x00));
    // Component 1 with DC and AC table 0; the sequential scan covers coefficients 0 to 63, and the
    // progressive one only DC (start and end 0).
    AppendSegment(out, 0xDA, {1, 1, 0x00, 0, static_cast<std::uint8_t>(progressive ? 0 : 63), 0});
    // All-zero bits code every block: two bits each when sequential, one (the DC) when
    // progressive; for 16384 x 16384 that is 4,194,304 blocks and 524,288 zero bytes. Zero bytes
    // need no stuffing.
    out.resize(out.size() + blocks * (progressive ? 1 : 2) / 8, 0);  // "0" bits
    TBitWriter runs;
    // Each run is the one-bit code for 0xE0 (a run of 2^14 blocks plus 14 extra bits), with 14
    // bits of extra set to 32767 - 16384, so it covers 32767 blocks. 4,194,304 blocks round up to
    // 129 runs, which is 1935 bits or 242 bytes.
    for (std::size_t run = 0; run < (blocks + 32766) / 32767; ++run) {
        runs.Put(0, 1);
        runs.Put(32767 - (1 << 14), 14);
    }
    const std::vector<std::uint8_t> coded = runs.Finish();
    for (int scan = 0; progressive && scan < emptyScans; ++scan) {
        // An AC scan over coefficients 1 to 63; every empty scan repeats this same progression and
        // reuses the same coded bytes.
        AppendSegment(out, 0xDA, {1, 1, 0x00, 1, 63, 0});
        out.insert(out.end(), coded.begin(), coded.end());
    }
    out.insert(out.end(), std::begin(kEoi), std::end(kEoi));
    return out;
}

std::vector<Bomb> DecodingBombs()
{
    FixtureOptions arithmetic;
    arithmetic.arithmetic = true;
    FixtureOptions arithmeticProgressive = arithmetic;
    arithmeticProgressive.progressive = true;

    std::vector<std::uint8_t> zerosAfterEnd = NoisyGrey(64, {});
    // Only 1000 bytes past the scan header are kept, then an end marker. The frame is then
    // relabelled with a far larger size, and 8.4 MB of zeros follow the end marker.
    zerosAfterEnd.resize(FirstScanData(zerosAfterEnd) + 1000);
    zerosAfterEnd.insert(zerosAfterEnd.end(), std::begin(kEoi), std::end(kEoi));
    zerosAfterEnd = WithDeclaredSize(std::move(zerosAfterEnd), 46340, 46340);
    zerosAfterEnd.resize(zerosAfterEnd.size() + 8'400'000, 0);

    return {
        {"arithmetic progressive grey 30000 x 30000, 255 scans in 3 KB",
         WithLastScanRepeated(WithDeclaredSize(FlatGrey(16, arithmeticProgressive), 30000, 30000), 255)},
        {"arithmetic grey 46000 x 46000 in under 1 KB", WithDeclaredSize(NoisyGrey(32, arithmetic), 46000, 46000)},
        {"progressive grey 16384 x 16384, 300 scans", FlatInSmallestCoding(16384, 16384, true, 299)},
        {"baseline grey 46340 x 46340, 1 KB of coded data, 8.4 MB of zeros after the end marker",
         std::move(zerosAfterEnd)},
    };
}

} // namespace redumiro::testing
