// The X11 clipboard against independent programs on a private Xvfb display:
// xclip, and small owners and requestors written for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../x11/x11_clipboard.hpp"
#include "../x11/x11_clipboard_reader.hpp"
#include "../x11/x11_clipboard_text.hpp"
#include "clipboard_print.hpp"
#include "corvane/platform/clipboard_content.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/png_files.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/x11_selection.hpp"
#include "corvane/testing/xclip.hpp"
#include "corvane/testing/xvfb.hpp"
#include "print.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::convert_raw;
using testing::eventually;
using testing::SelectionOwner;
using testing::TempDir;
using testing::xclip_paste;
using testing::XclipCopy;
using testing::Xvfb;

// Copies byte for byte, so zero bytes inside a PNG survive. xclip and the test owners carry their
// data as strings, while encode_png yields a byte vector.
std::string as_string(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Pixels that compress hardly at all: the PNG is about as large as the pixels.
RgbaImage noise(std::uint32_t w, std::uint32_t h) {
  // The widening to size_t comes before the multiplication, so the product is not computed in 32
  // bits. The channel count is 4.
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  // A xorshift generator with a fixed start: the same size gives the same pixels on every run, so
  // an image can be encoded again and compared. The start must not be zero, since shifts and xors
  // of zero stay zero.
  std::uint32_t s = 0x9E3779B9;
  for (auto& p : img.pixels) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // One generator step fills one channel from the low byte of the state, alpha included.
    p = static_cast<std::uint8_t>(s);
  }
  return img;
}

// Six different pixels: red runs 0, 40, 80 up to 200 while blue runs 255 down to 250, so swapped
// pixels or channels show up. An alpha of 200 instead of 255 reveals a lost or forced alpha.
RgbaImage small_image() {
  RgbaImage img{3, 2, {}};
  for (int i = 0; i < 3 * 2; ++i) {
    img.pixels.insert(img.pixels.end(),
                      {static_cast<std::uint8_t>(40 * i), 7, static_cast<std::uint8_t>(255 - i), 200});
  }
  return img;
}

// No reply gives an empty list. Tests must therefore also look for targets that have to be there,
// because a check for absent ones alone would pass on silence. Atoms are numbers handed out by one
// server, so the names are looked up on the same display.
std::vector<std::string> targets_offered(const std::string& display) {
  auto reply = convert_raw(display, "TARGETS");
  if (!reply) return {};
  return testing::atom_names(display, reply->values);
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  TempDir dir{"corvane-clip"};
  // Members are built top to bottom and destroyed in reverse: the clipboard needs the server's
  // name to connect, and it ends while the server still runs.
  Xvfb x;
  X11Clipboard clip{x.name()};
};

TEST_F(X11ClipboardTest, TextWeWriteIsOfferedInEveryTextForm) {
  ASSERT_TRUE(clip.write_text("héllo wörld €"));
  EXPECT_EQ(xclip_paste(x.name(), "UTF8_STRING"), "héllo wörld €");
  EXPECT_EQ(xclip_paste(x.name(), "text/plain;charset=utf-8"), "héllo wörld €");
  // STRING is Latin-1: é is the byte E9, ö is F6, and the euro sign, which Latin-1 lacks, is
  // spelled EUR.
  EXPECT_EQ(xclip_paste(x.name(), "STRING"), "h\xe9llo w\xf6rld EUR");
  const auto targets = targets_offered(x.name());
  for (const char* t : {"TARGETS", "MULTIPLE", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
    EXPECT_NE(std::find(targets.begin(), targets.end(), t), targets.end()) << t;
  }
  // The list must not promise forms that were not written, since programs choose what to paste
  // from it.
  for (const char* t : {"text/html", "image/png"}) {
    EXPECT_EQ(std::find(targets.begin(), targets.end(), t), targets.end()) << t;
  }
  EXPECT_EQ(xclip_paste(x.name(), "image/png"), std::nullopt) << "a target we do not offer is refused";
  // Our own content comes back as written.
  EXPECT_EQ(clip.read_text(), read_as(std::string("héllo wörld €")));
  EXPECT_EQ(clip.read_image(), no_image());
}

TEST_F(X11ClipboardTest, TextCopiedByAnotherProgramIsRead) {
  // The copy object has to live as long as the reads below: X stores no selection data, the owning
  // program answers each request itself.
  XclipCopy copy(x.name(), "UTF8_STRING", "from xclip ü", dir.path());
  EXPECT_EQ(clip.read_text(), read_as(std::string("from xclip ü")));
  EXPECT_EQ(clip.read_image(), no_image()) << "xclip lists no image";
  EXPECT_EQ(read_local_clipboard(clip), ClipContent{ClipText{"from xclip ü"}});
}

TEST_F(X11ClipboardTest, AnotherProgramTakingTheClipboardReplacesOurContent) {
  ASSERT_TRUE(clip.write_text("ours"));
  XclipCopy copy(x.name(), "UTF8_STRING", "theirs", dir.path());
  EXPECT_EQ(clip.read_text(), read_as(std::string("theirs")));
  // Taking the selection back makes the server notify the former owner. xclip stays running until
  // that happens, so its exit shows that ownership really moved and not just that our data is
  // served.
  ASSERT_TRUE(clip.write_text("ours again"));
  EXPECT_TRUE(eventually([&] { return !copy.running(); }, 5s)) << "xclip ends when it loses the selection";
  EXPECT_EQ(xclip_paste(x.name(), "UTF8_STRING"), "ours again");
}

TEST_F(X11ClipboardTest, ImagesTravelAsPngBothWays) {
  const RgbaImage img = small_image();
  ASSERT_TRUE(clip.write_image(img));
  const auto png = xclip_paste(x.name(), "image/png");
  ASSERT_TRUE(png);
  // Compares encoded bytes, not pixels. This holds as long as the clipboard encodes with the same
  // settings as encode_png and equal pixels give equal bytes.
  EXPECT_EQ(*png, as_string(*encode_png(img)));
  EXPECT_EQ(clip.read_text(), no_text()) << "an image offers no text";
  EXPECT_EQ(clip.read_image(), read_as(img));

  // Differs from the first image in size and pixels, so our own earlier content cannot pass for
  // what xclip now offers.
  const RgbaImage other = noise(17, 9);
  XclipCopy copy(x.name(), "image/png", as_string(*encode_png(other)), dir.path());
  EXPECT_EQ(clip.read_image(), read_as(other));
  EXPECT_EQ(read_local_clipboard(clip), ClipContent{ClipImage{*encode_png(other)}});
}

TEST_F(X11ClipboardTest, ALargeImageGoesThroughIncrBothWays) {
  // 1300 x 1200 x 4 is 6,240,000 bytes of pixels, which noise keeps from shrinking much.
  const RgbaImage big = noise(1300, 1200);  // about 6 MB of PNG
  const auto png = *encode_png(big);
  // Guards the premise of the test: a PNG that compressed well could fit into one property, and
  // the INCR path would go untested.
  ASSERT_GT(png.size(), 6'000'000u);

  ASSERT_TRUE(clip.write_image(big));
  const auto raw = convert_raw(x.name(), "image/png");
  ASSERT_TRUE(raw);
  // An INCR reply carries no data yet, only one number, here the exact size of the PNG. The
  // requestor stops at this point, so an unfinished transfer is left behind while the pastes below
  // have to be served.
  EXPECT_EQ(raw->type, "INCR");
  ASSERT_EQ(raw->values.size(), 1u);
  EXPECT_EQ(raw->values[0], png.size());
  // Two programs pasting at once get their own transfers.
  auto first = std::async(std::launch::async, [&] { return xclip_paste(x.name(), "image/png"); });
  // The async policy gives each paste its own thread. A deferred call would run only inside get(),
  // one after the other, and the two transfers would not overlap.
  auto second = std::async(std::launch::async, [&] { return xclip_paste(x.name(), "image/png"); });
  EXPECT_EQ(first.get(), as_string(png));
  EXPECT_EQ(second.get(), as_string(png));

  // Width and height are swapped, so the generator produces the very same bytes as for the first
  // image. Only the dimensions tell the two apart in the comparison below.
  const RgbaImage other = noise(1200, 1300);
  XclipCopy copy(x.name(), "image/png", as_string(*encode_png(other)), dir.path());
  EXPECT_EQ(clip.read_image(), read_as(other));
  // Asked last: xclip serves one request at a time and waits for a requestor
  // that stops halfway.
  const auto theirs = convert_raw(x.name(), "image/png");
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->type, "INCR") << "xclip hands large data over in INCR steps";
}

TEST_F(X11ClipboardTest, HtmlIsOfferedWithItsPlainTextAlternative) {
  // One write carries both forms: the first argument goes out as text/html, the second under the
  // text targets.
  ASSERT_TRUE(clip.write_html("<b>bold</b> and <i>calm</i>", "bold and calm"));
  EXPECT_EQ(xclip_paste(x.name(), "text/html"), "<b>bold</b> and <i>calm</i>");
  EXPECT_EQ(xclip_paste(x.name(), "UTF8_STRING"), "bold and calm");
  EXPECT_EQ(xclip_paste(x.name(), "STRING"), "bold and calm");
  // The shared content read back is the plain text, never the HTML.
  EXPECT_EQ(read_local_clipboard(clip), ClipContent{ClipText{"bold and calm"}});
}

TEST_F(X11ClipboardTest, SeveralTargetsAtOnceThroughMultiple) {
  ASSERT_TRUE(clip.write_text("many"));
  // MULTIPLE bundles several conversions into one request. A target that cannot be converted fails
  // alone: the answer keeps the order asked for, with an empty place for image/png between the two
  // texts.
  const auto parts = testing::convert_multiple(x.name(), {"UTF8_STRING", "image/png", "STRING"});
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts, (std::vector<std::optional<std::string>>{"many", std::nullopt, "many"}));
  const auto stamp = convert_raw(x.name(), "TIMESTAMP");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->type, "INTEGER");
  EXPECT_EQ(stamp->values.size(), 1u);
}

// The clipboard read as the shared content, once the owner answered: a read
// that ran out of time says nothing about the offer (a busy machine can hold
// up the owner's thread), so it is asked again within `limit`; every other
// result is the answer.
PlatformResult<std::optional<ClipContent>> read_once_answered(LocalClipboard& clip,
                                                              std::chrono::milliseconds limit = 15s) {
  PlatformResult<std::optional<ClipContent>> got = std::optional<ClipContent>{};
  eventually(
      [&] {
        got = read_clipboard_content(clip);
        // The timeout is recognised by its message, not by its kind. If that wording changes, each
        // timeout counts as a final answer and the retry silently stops working, so both have to
        // change together.
        return got || got.error().text != "the clipboard's owner did not answer in time";
      },
      limit);
  // Whether the wait succeeded is not looked at: when the limit runs out, this is still the last
  // timeout error, and the caller's assertion prints it.
  return got;
}

// An empty `read` means a read that succeeds and finds nothing to share, which is different from
// an error.
struct OwnerCase {
  const char* name;
  std::vector<SelectionOwner::Target> targets;
  std::optional<ClipContent> read;
};

TEST_F(X11ClipboardTest, WhatOtherOwnersOfferIsReadTextFirstAndSecretsNever) {
  const RgbaImage img = small_image();
  const std::string png = as_string(*encode_png(img));
  // Text wins over an image whatever the order of the offer: the first row lists UTF8_STRING last
  // and still yields the text. An empty text does not count, so the image is taken in the second
  // row. HTML alone and a PNG that cannot be decoded both give nothing.
  const OwnerCase cases[] = {
      {"text, HTML and an image",
       {{"text/html", "<p>form</p>"}, {"image/png", png}, {"UTF8_STRING", "text form"}},
       ClipText{"text form"}},
      {"an empty text and an image", {{"UTF8_STRING", ""}, {"image/png", png}}, ClipImage{*encode_png(img)}},
      {"only the MIME text form", {{"text/plain;charset=utf-8", "mime"}}, ClipText{"mime"}},
      {"only Latin-1 text", {{"STRING", "caf\xe9"}}, ClipText{"café"}},
      {"only HTML", {{"text/html", "<p>x</p>"}}, std::nullopt},
      {"a broken PNG", {{"image/png", "not a png"}}, std::nullopt},
      {"text marked secret", {{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}, std::nullopt},
      {"an image marked secret", {{"image/png", png}, {"x-kde-passwordManagerHint", "secret"}}, std::nullopt},
      {"a hint that is not secret",
       {{"UTF8_STRING", "shared"}, {"x-kde-passwordManagerHint", "public"}},
       ClipText{"shared"}},
  };
  for (const auto& c : cases) {
    SelectionOwner owner(x.name(), c.targets);
    const auto read = read_once_answered(clip);
    ASSERT_TRUE(read) << c.name << ": " << read.error().text;
    EXPECT_EQ(*read, c.read) << c.name;
    const auto asked = owner.requested();
    // Picks the secret rows by name. "a hint that is not secret" contains the word too, but it has
    // content to read and drops out through the second condition. For the picked rows an empty
    // result is not enough: the data itself must not even have been requested.
    if (std::string(c.name).find("secret") != std::string::npos && !c.read) {
      for (const auto& t : asked)
        EXPECT_TRUE(t == "TARGETS" || t == "x-kde-passwordManagerHint") << c.name << ": " << t;
    }
  }
}

// `png` is what the other program offers, `rgba` the pixels it must turn into.
struct KindCase {
  const char* name;
  std::vector<std::uint8_t> png;
  RgbaImage rgba;
};

TEST_F(X11ClipboardTest, ImagesOfEveryPngKindAreTakenAsEightBitRgba) {
  // Other programs offer gray, 16-bit, palette and alpha-less PNGs; each is shared
  // as the 8-bit RGBA pixels the Windows side would get through the bitmap.
  using testing::write_png;
  // A 16-bit sample keeps its high byte: 0x1234 becomes 0x12. Gray is repeated in red, green and
  // blue, and a missing alpha becomes 255. In the palette row the indices 1, 0 pick the second
  // colour first, giving 40, 50, 60 and then 10, 20, 30.
  const KindCase cases[] = {
      {"8-bit gray", write_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}), {2, 1, {7, 7, 7, 255, 9, 9, 9, 255}}},
      {"gray with alpha",
       write_png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 128, 60, 0}),
       {2, 1, {50, 50, 50, 128, 60, 60, 60, 0}}},
      {"16-bit gray",
       write_png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xab, 0xcd}),
       {2, 1, {0x12, 0x12, 0x12, 255, 0xab, 0xab, 0xab, 255}}},
      {"16-bit RGBA", write_png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {9, 0, 8, 0, 7, 0, 6, 0}), {1, 1, {9, 8, 7, 6}}},
      {"palette",
       write_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{10, 20, 30}, {40, 50, 60}}),
       {2, 1, {40, 50, 60, 255, 10, 20, 30, 255}}},
      {"RGB without alpha", write_png(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}), {1, 1, {1, 2, 3, 255}}},
  };
  for (const auto& c : cases) {
    SelectionOwner owner(x.name(), {{"image/png", std::string(c.png.begin(), c.png.end())}});
    const auto read = read_once_answered(clip);
    ASSERT_TRUE(read) << c.name << ": " << read.error().text;
    // The expected content is a new encoding of the RGBA pixels, so passing the owner's PNG on as
    // it came would not match.
    EXPECT_EQ(*read, std::optional<ClipContent>(ClipImage{*encode_png(c.rgba)})) << c.name;
  }
}

struct LimitCase {
  const char* name;
  std::vector<SelectionOwner::Target> targets;
  std::optional<ClipContent> read;
};

TEST_F(X11ClipboardTest, ReadsStopAtTheLimitAsTheDataArrives) {
  constexpr std::size_t limit = 1 << 20;
  // The limit is exactly 16 of these pieces: the fitting text ends on a piece boundary, and the
  // 17th piece is the first one over.
  constexpr std::size_t piece = 64 << 10;
  const std::string big_text(8 << 20, 'x');
  const std::string fitting_text(limit, 'y');
  // 700 x 700 x 4 is 1,960,000 bytes of noise, well above the limit of 1,048,576 even after
  // compression.
  const std::string big_png = as_string(*encode_png(noise(700, 700)));  // about 2 MB
  const std::string small_png = as_string(*encode_png(small_image()));
  // The last number in some targets is the size the owner announces. 1024 looks far below the
  // limit, so only counting the bytes as they arrive can stop those reads.
  const LimitCase cases[] = {
      {"text in one property", {{"UTF8_STRING", std::string(3 << 20, 'x')}}, std::nullopt},
      {"text in pieces", {{"UTF8_STRING", big_text, true, piece}}, std::nullopt},
      {"more pieces than announced", {{"UTF8_STRING", big_text, true, piece, 1024}}, std::nullopt},
      {"an image in pieces", {{"image/png", big_png, true, piece}}, std::nullopt},
      {"an image in more pieces than announced", {{"image/png", big_png, true, piece, 1024}}, std::nullopt},
      {"text of exactly the limit in pieces", {{"UTF8_STRING", fitting_text, true, piece}}, ClipText{fitting_text}},
      {"too much text, and an image that is not taken in its place",
       {{"UTF8_STRING", big_text, true, piece, 1024}, {"image/png", small_png}},
       std::nullopt},
  };
  clip.limit_reads(limit);
  for (const auto& c : cases) {
    // Every change of owner is counted from events on a thread of their own: each
    // case waits until its owner's arrival, and the last one's leaving, are counted,
    // so that no late count makes the watch below read again.
    const auto before = clip.change_count();
    // Optional, so that the owner can be ended in the middle of the loop body while the change
    // count is still watched.
    std::optional<SelectionOwner> owner;
    owner.emplace(x.name(), c.targets);
    ASSERT_TRUE(eventually([&] { return clip.change_count() != before; })) << c.name;
    const auto read = read_once_answered(clip);
    ASSERT_TRUE(read) << c.name << ": " << read.error().text;
    EXPECT_EQ(*read, c.read) << c.name;
    // Pieces are handed over only as the reader takes them (one property is
    // written whole by the owner, and its size checked before it is fetched).
    if (c.targets[0].incr_piece) {
      // A text that fits is served in full, 1,048,576 bytes. A refused one may include the piece
      // that crosses the limit: 1,048,576 + 65,536 = 1,114,112, far from the 8,388,608 of the
      // whole text.
      EXPECT_LE(owner->served_bytes(), (c.read ? limit : limit + piece)) << c.name;
    }
    // Too large is an answer: once seen, the content is not fetched again.
    ClipboardWatch watch;
    EXPECT_EQ(watch.poll(clip), c.read) << c.name;
    // Recorded after the first poll, which is allowed to ask. For refused content a skipped read
    // and a repeated one both return nothing, so only the list of requests shows that the later
    // polls left the owner alone.
    const auto asked = owner->requested();
    for (int round = 0; round < 3; ++round) EXPECT_EQ(watch.poll(clip), std::nullopt) << c.name;
    EXPECT_EQ(owner->requested(), asked) << c.name;
    const auto owned = clip.change_count();
    owner.reset();
    ASSERT_TRUE(eventually([&] { return clip.change_count() != owned; })) << c.name;
  }
}

TEST_F(X11ClipboardTest, AStalledOwnerIsNotAskedAgainForAWhile) {
  // The owner lists its text but never hands it over.
  X11Clipboard patient(x.name(), std::chrono::hours(1));
  // The false belongs to this one target. In the tests further down a false after the whole list
  // keeps the owner from answering until set_answering(true).
  SelectionOwner owner(x.name(), {{"UTF8_STRING", "never", false}});
  const auto first = read_clipboard_content(patient);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text, "the clipboard's owner did not answer in time");
  for (int round = 0; round < 5; ++round) {
    const auto again = read_clipboard_content(patient);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, first.error().text);
  }
  const auto asked = owner.requested();
  // Six reads but one request: the five later ones repeat the remembered error. The error text
  // would be the same if the owner were asked again, so the count is what proves it.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "UTF8_STRING"), 1) << ::testing::PrintToString(asked);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "image/png"), 0) << ::testing::PrintToString(asked);

  // Another program taking the clipboard is read at once.
  XclipCopy copy(x.name(), "UTF8_STRING", "alive", dir.path());
  EXPECT_EQ(read_local_clipboard(patient), ClipContent{ClipText{"alive"}});
}

TEST(X11SelectionReader, ANewOwnerIsCountedByTheTimeItIsSeen) {
  // Each owner is a new client whose window may get the id of the one before;
  // only the change count tells them apart, and it must not lag behind.
  Xvfb x;
  auto reader = x11::SelectionReader::open(x.name());
  ASSERT_TRUE(reader) << reader.error().text;
  ASSERT_TRUE(reader->owner());
  ASSERT_TRUE(reader->owner_changes()) << "XFixes is missing";
  for (const char* text : {"one", "two", "three"}) {
    const auto before = reader->owner_changes();
    SelectionOwner owner(x.name(), {{"UTF8_STRING", text}});
    // This asks the server and waits for its reply. X delivers earlier events before a later reply
    // on the same connection, so the notice of the new owner is in by now, and the count below is
    // checked without waiting.
    ASSERT_TRUE(reader->owner());
    EXPECT_NE(reader->owner_changes(), before) << text;
    const auto data = reader->convert(reader->atoms().utf8_string);
    // Two separate questions: whether the request worked, and whether the owner had this target to
    // give.
    ASSERT_TRUE(data && *data) << text;
    EXPECT_EQ(std::string((*data)->bytes.begin(), (*data)->bytes.end()), text);
  }
}

TEST_F(X11ClipboardTest, XclipOfferingOnlyTheSecretHintIsNotRead) {
  // xclip answers every target with its data: only the hint's listing keeps
  // "secret" from being read as the text.
  XclipCopy copy(x.name(), "x-kde-passwordManagerHint", "secret", dir.path());
  EXPECT_EQ(read_local_clipboard(clip), std::nullopt);
  // The direct text read must come up empty too: xclip would hand over its data for UTF8_STRING if
  // it were asked without a look at the list first.
  EXPECT_EQ(clip.read_text(), no_text());
}

TEST_F(X11ClipboardTest, AStalledOwnerHoldsTheCallerOnlyUpToTheLimit) {
  std::optional<SelectionOwner> stalled;
  stalled.emplace(x.name(), std::vector<SelectionOwner::Target>{{"UTF8_STRING", "never"}}, false);
  // A steady clock, so a change of the system time cannot distort the measured wait.
  const auto start = std::chrono::steady_clock::now();
  const auto content = read_clipboard_content(clip);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().text, "the clipboard's owner did not answer in time");
  EXPECT_LT(took, 3s) << "a stalled owner is given up on after the limit";
  // Here the timeout turns into an empty result: callers that need to tell a stalled owner from an
  // empty clipboard have to use read_clipboard_content.
  EXPECT_EQ(read_local_clipboard(clip), std::nullopt);

  // Another program taking over is read normally.
  stalled.reset();
  XclipCopy copy(x.name(), "UTF8_STRING", "alive", dir.path());
  EXPECT_EQ(read_local_clipboard(clip), ClipContent{ClipText{"alive"}});
}

TEST_F(X11ClipboardTest, AnOwnerThatStallsForAWhileIsReadOnceItAnswers) {
  SelectionOwner owner(x.name(), {{"UTF8_STRING", "late"}}, false);
  ClipboardWatch watch;
  // This poll runs into the timeout. The watch must not record the owner as seen because of it:
  // the owner does not change afterwards, so its text would never be picked up.
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  owner.set_answering(true);
  std::optional<ClipContent> seen;
  // The value is kept inside the condition because the watch reports content once; another poll
  // after the wait would return nothing.
  EXPECT_TRUE(eventually([&] { return (seen = watch.poll(clip)).has_value(); }, 10s));
  EXPECT_EQ(seen, ClipContent{ClipText{"late"}});
}

TEST_F(X11ClipboardTest, TheChangeCountMovesWithEveryNewOwnerAndOnlyThen) {
  const auto start = clip.change_count();
  // An empty count means that changes cannot be counted at all; two empty counts would compare as
  // equal and make the checks below meaningless.
  ASSERT_TRUE(start);
  EXPECT_EQ(clip.read_text(), no_text());  // nobody owns the clipboard
  EXPECT_EQ(clip.change_count(), start);

  std::optional<XclipCopy> copy;
  copy.emplace(x.name(), "UTF8_STRING", "one", dir.path());
  // xclip takes the selection from its own process at its own pace, so its change has to be waited
  // for. Our own write further down is checked without waiting.
  ASSERT_TRUE(eventually([&] { return clip.change_count() != start; }));
  const auto after_copy = clip.change_count();
  EXPECT_EQ(clip.read_text(), read_as(std::string("one")));
  EXPECT_EQ(clip.change_count(), after_copy) << "reading is no change";

  ASSERT_TRUE(clip.write_text("two"));
  const auto after_write = clip.change_count();
  EXPECT_NE(after_write, after_copy) << "our own write is a change, counted when the write returns";
  EXPECT_EQ(clip.read_text(), read_as(std::string("two")));
  EXPECT_EQ(clip.change_count(), after_write);
}

TEST_F(X11ClipboardTest, TheWatchAsksTheOwnerOnlyAfterAChange) {
  ClipboardWatch watch;
  std::optional<SelectionOwner> owner;
  owner.emplace(x.name(), std::vector<SelectionOwner::Target>{{"UTF8_STRING", "first"}});
  ASSERT_TRUE(eventually([&] { return watch.poll(clip) == ClipContent{ClipText{"first"}}; }));
  const auto asked = owner->requested();
  for (int round = 0; round < 5; ++round) EXPECT_EQ(watch.poll(clip), std::nullopt);
  EXPECT_EQ(owner->requested(), asked) << "an unchanged clipboard is not read";

  // emplace destroys the first owner before it builds the second, so a poll may meet a clipboard
  // that nobody owns. Such empty polls are passed over until the new text appears.
  owner.emplace(x.name(), std::vector<SelectionOwner::Target>{{"UTF8_STRING", "second"}});
  std::optional<ClipContent> seen;
  EXPECT_TRUE(eventually([&] { return (seen = watch.poll(clip)).has_value(); }));
  EXPECT_EQ(seen, ClipContent{ClipText{"second"}});

  // Our own write, read back at once, counts as seen.
  ASSERT_TRUE(write_local_clipboard(clip, ClipText{"ours"}));
  // read returns the content and marks it as seen. Without this step the next poll would report
  // our own write as news from another program.
  EXPECT_EQ(watch.read(clip), ClipContent{ClipText{"ours"}});
  EXPECT_EQ(watch.poll(clip), std::nullopt);
}

TEST_F(X11ClipboardTest, StoppingGivesUpTheSelection) {
  std::optional<X11Clipboard> mine;
  // A second clipboard on the same display, optional so that it can be destroyed while the server
  // keeps running.
  mine.emplace(x.name());
  ASSERT_TRUE(mine->write_text("going"));
  EXPECT_EQ(xclip_paste(x.name(), "UTF8_STRING"), "going");
  mine.reset();
  EXPECT_EQ(xclip_paste(x.name(), "UTF8_STRING"), std::nullopt);
}

TEST(X11Clipboard, WithoutADisplayEverythingIsUnsupported) {
  // No X server runs there (a number no test's Xvfb reaches).
  X11Clipboard clip(":4321");
  EXPECT_EQ(clip.change_count(), std::nullopt);
  const auto text = clip.read_text();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, PlatformError::Kind::Unsupported);
  const auto write = clip.write_text("x");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().kind, PlatformError::Kind::Unsupported);
  EXPECT_EQ(read_local_clipboard(clip), std::nullopt);
}

struct Latin1Case {
  std::string utf8;
  std::string latin1;
};

TEST(X11ClipboardText, Latin1BothWays) {
  // The euro sign turns into three letters, any other character outside Latin-1 into one question
  // mark, so 日本 gives two. Invalid UTF-8 gives one per byte: the cut sequence E2 82 also becomes
  // two.
  const Latin1Case cases[] = {
      {"plain", "plain"}, {"café ÿ", "caf\xe9 \xff"},      {"5 €", "5 EUR"},
      {"日本", "??"},     {"bad \xff byte", "bad ? byte"}, {"cut \xe2\x82", "cut ??"},
  };
  for (const auto& c : cases) EXPECT_EQ(x11::utf8_to_latin1(c.utf8), c.latin1) << c.utf8;
  // Bytes from 80 up take two bytes in UTF-8. 80 is a control character and is kept as C2 80, not
  // dropped.
  EXPECT_EQ(x11::latin1_to_utf8("caf\xe9 \xff\x80"), "café ÿ\xc2\x80");
}

}  // namespace
}  // namespace corvane
