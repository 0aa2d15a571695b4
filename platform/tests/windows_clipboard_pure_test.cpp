// The system-independent parts of the Win32 clipboard: CF_HTML and DIBs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../windows/pure/clipboard_dib.hpp"
#include "../windows/pure/clipboard_html.hpp"
#include "clipboard_print.hpp"

namespace corvane::win {
namespace {

// ---- CF_HTML ---------------------------------------------------------------------

TEST(CfHtml, FramesTheFragmentWithItsByteOffsets) {
  // The header's numbers have a fixed width of ten digits, so its length is known before they are
  // filled in: 13 + 22 + 20 + 26 + 24 = 105 bytes. The fragment starts after "<html><body>" and
  // the start marker, at 105 + 12 + 20 = 137, and its 8 bytes end at 145. The end marker and
  // closing tags add 18 + 14, which gives 177.
  EXPECT_EQ(frame_cf_html("<b>x</b>"),
            "Version:0.9\r\n"
            "StartHTML:0000000105\r\n"
            "EndHTML:0000000177\r\n"
            "StartFragment:0000000137\r\n"
            "EndFragment:0000000145\r\n"
            "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>");
}

// In UTF-8 é takes 2 bytes, € takes 3 and the two Japanese characters take 6, so character counts
// would cut the fragment short. EndHTML must equal the size of the whole frame.
TEST(CfHtml, OffsetsCountBytesNotCharacters) {
  const std::string html = "<p>é € 日本</p>";
  const std::string framed = frame_cf_html(html);
  const auto parsed = parse_cf_html(framed);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->fragment, html);
  EXPECT_EQ(parsed->document, "<html><body><!--StartFragment-->" + html + "<!--EndFragment--></body></html>");
  EXPECT_EQ(std::stoul(framed.substr(framed.find("EndHTML:") + 8, 10)), framed.size());
}

// Another program's data: LF line ends, an extra header line, the document
// bounds not given (-1), and the NUL that ends the clipboard data.
std::string foreign_html() {
  const std::string doc = "<html><body>\n<!--StartFragment--><a href=\"x\">link</a><!--EndFragment-->\n</body></html>";
  std::string header_template =
      "Version:1.0\nStartHTML:-1\nEndHTML:-1\nStartFragment:SSSSSSSSSS\nEndFragment:EEEEEEEEEE\n"
      "SourceURL:https://example.org/\n";
  // The offsets can be computed before they are filled in because each placeholder is ten
  // characters wide, like the number that replaces it, so the header keeps its length.
  const std::size_t start = header_template.size() + doc.find("<a href");
  const std::size_t end = header_template.size() + doc.find("<!--EndFragment");
  // Pads with zeros to ten digits, 137 becoming 0000000137. The number must not have more than ten
  // digits, or the subtraction would wrap around.
  auto pad = [](std::size_t n) {
    std::string s = std::to_string(n);
    return std::string(10 - s.size(), '0') + s;
  };
  header_template.replace(header_template.find("SSSSSSSSSS"), 10, pad(start));
  header_template.replace(header_template.find("EEEEEEEEEE"), 10, pad(end));
  // The explicit length of 10 keeps the leading NUL and the 9 characters after it; without it the
  // string would end at the NUL and be empty.
  return header_template + doc + std::string("\0left over", 10);
}

struct ParseCase {
  const char* name;
  std::string data;
  std::optional<std::string> fragment;  // nothing: an error
};

// A missing, non-numeric, reversed or out-of-range fragment offset makes the whole parse fail,
// rather than yield a clipped fragment.
TEST(CfHtml, ParsesOtherProgramsDataAndRefusesBrokenOffsets) {
  const ParseCase cases[] = {
      {"our own frame", frame_cf_html("<i>y</i>"), "<i>y</i>"},
      {"another program's data", foreign_html(), "<a href=\"x\">link</a>"},
      {"no fragment offsets", "Version:0.9\r\nStartHTML:0000000040\r\n<html></html>", std::nullopt},
      {"a fragment beyond the data",
       "Version:0.9\r\nStartFragment:0000000060\r\nEndFragment:0000009999\r\n<html>ab</html>", std::nullopt},
      {"a fragment that ends before it starts",
       "Version:0.9\r\nStartFragment:0000000065\r\nEndFragment:0000000060\r\n<html>abcdefgh</html>", std::nullopt},
      {"offsets that are not numbers", "Version:0.9\r\nStartFragment:x\r\nEndFragment:y\r\n<html></html>",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_cf_html(c.data);
    if (c.fragment) {
      ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
      EXPECT_EQ(parsed->fragment, *c.fragment) << c.name;
    } else {
      EXPECT_FALSE(parsed) << c.name;
    }
  }
  // With StartHTML given as -1, the document must still begin at its html tag and not include the
  // header lines.
  EXPECT_EQ(parse_cf_html(foreign_html())->document.substr(0, 12), "<html><body>");
}

// ---- DIBs ------------------------------------------------------------------------

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  // Appends the low byte first, as DIB fields are stored: 0x73524742 goes out as 42 47 52 73.
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// Describes one bitmap and lays it out as clipboard bytes, in the order header, masks, colour
// table, rows. The cases fill the fields by position, so reordering them would change every case.
// A negative height means that the rows are stored top-down.
struct Dib {
  std::uint32_t header = 40;  // 40, 108 or 124
  std::int32_t width = 0, height = 0;
  std::uint16_t bpp = 24;
  std::uint32_t compression = DIB_RGB;
  std::vector<std::uint32_t> masks;  // in the header (108/124) or after it (40)
  std::vector<std::uint8_t> table;   // BGRX entries
  std::vector<std::uint8_t> rows;    // as stored, padding included

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> v;
    put32(v, header);
    put32(v, static_cast<std::uint32_t>(width));
    put32(v, static_cast<std::uint32_t>(height));
    // The plane count, 1, as a 16-bit value. The bit depth after it is written the same way with a
    // zero high byte, so bpp must stay below 256.
    v.push_back(1);
    v.push_back(0);
    v.push_back(static_cast<std::uint8_t>(bpp));
    v.push_back(0);
    put32(v, compression);
    put32(v, static_cast<std::uint32_t>(rows.size()));
    put32(v, 2835);
    put32(v, 2835);
    // The number of colours used; each table entry takes 4 bytes.
    put32(v, static_cast<std::uint32_t>(table.size() / 4));
    put32(v, 0);
    // A 40-byte header has no room for masks, so they follow it. The longer headers hold four mask
    // slots starting at byte 40, where missing ones are written as 0, and the rest is zero-filled
    // up to the stated header size.
    if (header == 40) {
      for (auto m : masks) put32(v, m);
    } else {
      for (std::size_t i = 0; i < 4; ++i) put32(v, i < masks.size() ? masks[i] : 0);
      v.resize(header, 0);
    }
    v.insert(v.end(), table.begin(), table.end());
    v.insert(v.end(), rows.begin(), rows.end());
    return v;
  }
};

struct DibCase {
  const char* name;
  Dib dib;
  RgbaImage expected;
};

// A fourth byte is taken as alpha when at least one pixel has a nonzero value there: with 128 and
// 0 both are kept. If it is zero in every pixel, the image is treated as opaque, since it would
// otherwise be invisible. When masks are given without one for alpha, the fourth byte, 77 in that
// case, is ignored.
TEST(Dib, DecodesRowOrderStrideMasksPalettesAndAlpha) {
  // 2x2, 24 bits: each row is 6 bytes of BGR and 2 bytes of padding.
  const std::vector<std::uint8_t> bgr_top = {3, 2, 1, 6, 5, 4, 0, 0};
  const std::vector<std::uint8_t> bgr_bottom = {9, 8, 7, 12, 11, 10, 0, 0};
  const RgbaImage rgb2x2{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
  auto concat = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Rows are padded to a multiple of 4 bytes. In the 5-5-5 case the bytes 00 7C form 0x7C00, red
  // 31 of 31, scaled to 255. In the 8-bit case index 1 picks the table entry 60, 50, 40, stored as
  // blue, green, red, and so gives 40, 50, 60. Smaller pixels are read from the high bits down: in
  // the 1-bit case bits 0 and 2 of the first byte and bit 1 of the second, counted from the left,
  // make pixels 0, 2 and 9 white.
  const DibCase cases[] = {
      {"24 bits bottom-up", {40, 2, 2, 24, DIB_RGB, {}, {}, concat(bgr_bottom, bgr_top)}, rgb2x2},
      {"24 bits top-down", {40, 2, -2, 24, DIB_RGB, {}, {}, concat(bgr_top, bgr_bottom)}, rgb2x2},
      {"32 bits with alpha in the fourth byte",
       {40, 2, 1, 32, DIB_RGB, {}, {}, {3, 2, 1, 128, 6, 5, 4, 0}},
       {2, 1, {1, 2, 3, 128, 4, 5, 6, 0}}},
      {"32 bits whose alpha is zero everywhere are opaque",
       {40, 2, 1, 32, DIB_RGB, {}, {}, {3, 2, 1, 0, 6, 5, 4, 0}},
       {2, 1, {1, 2, 3, 255, 4, 5, 6, 255}}},
      {"32 bits, masks after a 40-byte header, no alpha mask",
       {40, 1, 1, 32, DIB_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}, {}, {1, 2, 3, 77}},
       {1, 1, {1, 2, 3, 255}}},
      {"32 bits, V5 header with an alpha mask",
       {124, 1, 1, 32, DIB_BITFIELDS, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, {}, {40, 30, 20, 10}},
       {1, 1, {10, 20, 30, 40}}},
      {"32 bits, V4 header, alpha zero everywhere",
       {108, 1, 1, 32, DIB_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}, {3, 2, 1, 0}},
       {1, 1, {1, 2, 3, 255}}},
      {"16 bits 5-5-5",
       {40, 2, 1, 16, DIB_RGB, {}, {}, {0x00, 0x7C, 0x1F, 0x00}},
       {2, 1, {255, 0, 0, 255, 0, 0, 255, 255}}},
      {"16 bits 5-6-5 masks",
       {40, 1, 1, 16, DIB_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {}, {0xE0, 0x07, 0, 0}},
       {1, 1, {0, 255, 0, 255}}},
      {"8 bits with a colour table, row padded",
       {40, 3, 1, 8, DIB_RGB, {}, {30, 20, 10, 0, 60, 50, 40, 0}, {1, 0, 1, 0}},
       {3, 1, {40, 50, 60, 255, 10, 20, 30, 255, 40, 50, 60, 255}}},
      {"4 bits",
       {40, 3, 1, 4, DIB_RGB, {}, {0, 0, 0, 0, 255, 255, 255, 0}, {0x10, 0x10, 0, 0}},
       {3, 1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}}},
      {"1 bit, ten pixels",
       {40, 10, 1, 1, DIB_RGB, {}, {0, 0, 0, 0, 255, 255, 255, 0}, {0b10100000, 0b01000000, 0, 0}},
       {10, 1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0,   0,   0,   255,
                0,   0,   0,   255, 0, 0, 0, 255, 0,   0,   0,   255, 0, 0, 0, 255, 255, 255, 255, 255}}},
  };
  for (const auto& c : cases) {
    const auto image = dib_to_rgba(c.dib.bytes());
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(*image, c.expected) << c.name;
  }
}

TEST(Dib, RefusesWhatItCannotDecode) {
  // Two rows of 6 bytes padded to 8 give the 16 bytes of pixels. This must decode, so that the
  // refusals below come from the change made to each copy.
  const Dib good{40, 2, 2, 24, DIB_RGB, {}, {}, std::vector<std::uint8_t>(16, 0)};
  ASSERT_TRUE(dib_to_rgba(good.bytes()));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  Dib rle = good;
  rle.bpp = 8;
  rle.compression = 1;  // BI_RLE8
  Dib no_width = good;
  no_width.width = 0;
  Dib odd_bits = good;
  odd_bits.bpp = 12;
  // Three bytes are cut from the end, leaving the header whole and the last row incomplete. The
  // header case below takes the first 30 of these bytes, fewer than the 40 a header needs.
  auto short_pixels = good.bytes();
  short_pixels.resize(short_pixels.size() - 3);
  const Case cases[] = {
      {"compressed", rle.bytes(), "compressed bitmaps are not supported"},
      {"no width", no_width.bytes(), "the bitmap has no pixels"},
      {"12 bits a pixel", odd_bits.bytes(), "the bitmap has an unsupported pixel size"},
      {"truncated pixels", short_pixels, "the bitmap is shorter than its pixels"},
      {"truncated header", std::vector<std::uint8_t>(short_pixels.begin(), short_pixels.begin() + 30),
       "the bitmap is shorter than its header"},
  };
  for (const auto& c : cases) {
    const auto image = dib_to_rgba(c.bytes);
    ASSERT_FALSE(image) << c.name;
    EXPECT_EQ(image.error(), c.error) << c.name;
  }
  // The limit is inclusive: a bitmap of 2 x 2 x 4 = 16 bytes is refused at 15 and accepted at 16.
  EXPECT_EQ(dib_to_rgba(good.bytes(), 15).error(), "the bitmap is larger than the limit");
  EXPECT_TRUE(dib_to_rgba(good.bytes(), 16));
}

// Builds the expected bytes field by field, so a change in the header layout shows up even if the
// decoder would still accept it.
TEST(Dib, WritesAV5BitmapBottomUpWithStraightAlpha) {
  const RgbaImage img{1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  const auto dib = rgba_to_dibv5(img);
  std::vector<std::uint8_t> expected;
  put32(expected, 124);
  put32(expected, 1);
  put32(expected, 2);
  // One plane and 32 bits a pixel, as two 16-bit values.
  for (std::uint8_t b : {1, 0, 32, 0}) expected.push_back(b);
  put32(expected, DIB_BITFIELDS);
  put32(expected, 8);
  // Both resolutions, the colours used and the important colours, all zero.
  for (int i = 0; i < 4; ++i) put32(expected, 0);
  // Red, green, blue and alpha, in that order. With the low byte stored first, these masks put
  // blue first in memory and alpha last.
  for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put32(expected, m);
  put32(expected, 0x73524742);  // sRGB
  // Zeros fill the header up to byte 108, where the rendering intent belongs, and then up to its
  // full 124 bytes.
  expected.resize(108, 0);
  put32(expected, 4);  // LCS_GM_IMAGES
  expected.resize(124, 0);
  for (std::uint8_t b : {7, 6, 5, 8, 3, 2, 1, 4}) expected.push_back(b);  // bottom row first, BGRA
  EXPECT_EQ(dib, expected);

  // The round trip needs at least one nonzero alpha, because the decoder turns an image whose
  // alpha is zero everywhere opaque. Here the first pixel's alpha is 3 * 37 + 1 = 112. Three rows
  // also show that the order is reversed on both ways.
  RgbaImage noise{5, 3, {}};
  for (int i = 0; i < 5 * 3 * 4; ++i) noise.pixels.push_back(static_cast<std::uint8_t>(i * 37 + 1));
  EXPECT_EQ(dib_to_rgba(rgba_to_dibv5(noise)), noise);
}

}  // namespace
}  // namespace corvane::win
