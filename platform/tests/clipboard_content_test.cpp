// The clipboard as shared content, over the in-memory clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard_print.hpp"
#include "corvane/core/png.hpp"
#include "corvane/platform/clipboard_content.hpp"
#include "corvane/platform/scripted_clipboard.hpp"
#include "corvane/testing/png_files.hpp"

namespace corvane {
namespace {

using Call = ScriptedClipboard::Call;
using Offer = ScriptedClipboard::Offer;
using testing::write_png;

// Fills the image with bytes that depend only on their index, so two calls with the same size give
// equal images. The tests rely on this when they build the expected value anew. The sum is cut to
// 8 bits: byte 7 is 217 + 1 = 218, while byte 9 is 279 + 1 = 280, stored as 24.
RgbaImage pattern(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
  return img;
}

// The encoder's result is dereferenced unchecked, so the image passed in must be one that can be
// encoded. Comparing against this content compares whole PNG files byte for byte, which works only
// while encoding the same pixels gives the same bytes.
ClipContent image_content(const RgbaImage& img) { return ClipImage{*encode_png(img)}; }

// The offer is filled in the order text, HTML, image, secret flag. An empty expected value means
// that the read must yield nothing to share.
struct ReadCase {
  const char* name;
  Offer offer;
  std::optional<ClipContent> expected;
};

// Non-empty text wins, then a usable image, and otherwise the result is nothing. Empty text counts
// as absent, so the read falls through to the image. HTML is not used even when it stands alone,
// and the secret flag suppresses text and images alike.
TEST(ReadLocalClipboard, TextFirstThenTheImageAsPngNeverHtml) {
  const RgbaImage img = pattern(5, 3);
  const ReadCase cases[] = {
      {"text and an image", {"copied", std::nullopt, img, false}, ClipText{"copied"}},
      {"empty text and an image", {"", std::nullopt, img, false}, image_content(img)},
      {"only an image", {std::nullopt, std::nullopt, img, false}, image_content(img)},
      {"HTML and its text form", {"plain form", "<b>plain</b> form", std::nullopt, false}, ClipText{"plain form"}},
      {"HTML alone", {std::nullopt, "<b>x</b>", std::nullopt, false}, std::nullopt},
      {"empty text alone", {"", std::nullopt, std::nullopt, false}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"a zero-sized image", {std::nullopt, std::nullopt, RgbaImage{0, 0, {}}, false}, std::nullopt},
      {"an image whose buffer is short", {std::nullopt, std::nullopt, RgbaImage{2, 2, {1, 2, 3}}, false}, std::nullopt},
      {"text marked secret", {"hunter2", std::nullopt, std::nullopt, true}, std::nullopt},
      {"an image marked secret", {std::nullopt, std::nullopt, img, true}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto clip = std::make_shared<ScriptedClipboard>();
    clip->set(c.offer);
    EXPECT_EQ(read_local_clipboard(*clip), c.expected) << c.name;
  }
}

// Stable bytes let an unchanged image compare equal to an earlier read of it. Decoding the PNG
// back to the same pixels shows that the encoding loses nothing.
TEST(ReadLocalClipboard, TheImageIsTheSamePngEveryTime) {
  ScriptedClipboard clip;
  clip.set({std::nullopt, std::nullopt, pattern(64, 40), false});
  const auto first = read_local_clipboard(clip);
  ASSERT_TRUE(first && std::holds_alternative<ClipImage>(*first));
  EXPECT_EQ(read_local_clipboard(clip), first);
  auto back = decode_png_rgba8(std::get<ClipImage>(*first).png);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, pattern(64, 40));
}

// The two read functions differ in how they treat errors: read_local_clipboard folds a failure
// into "nothing", while read_clipboard_content hands the error to the caller.
TEST(ReadLocalClipboard, AFailedReadIsNothingButReportedBelow) {
  ScriptedClipboard clip;
  clip.set({"text", std::nullopt, std::nullopt, false});
  clip.fail_reads(PlatformError::failed("clipboard busy"));
  EXPECT_EQ(read_local_clipboard(clip), std::nullopt);
  const auto content = read_clipboard_content(clip);
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().text, "clipboard busy");
}

// Each write replaces the whole offer rather than adding to it: after the HTML write the text is
// "hi", no longer "héllo". HTML goes out together with its plain alternative in a single WriteHtml
// call.
TEST(WriteLocalClipboard, TextAndHtmlWithItsAlternative) {
  ScriptedClipboard clip;
  ASSERT_TRUE(write_local_clipboard(clip, ClipText{"héllo"}));
  EXPECT_EQ(clip.offer(), (Offer{"héllo", std::nullopt, std::nullopt, false}));
  ASSERT_TRUE(write_local_clipboard(clip, ClipHtml{"<i>hi</i>", "hi"}));
  EXPECT_EQ(clip.offer(), (Offer{"hi", "<i>hi</i>", std::nullopt, false}));
  EXPECT_EQ(clip.calls(), (std::vector<Call>{Call::WriteText, Call::WriteHtml}));
  // Reading back gives the plain text, never the HTML.
  EXPECT_EQ(read_local_clipboard(clip), ClipContent{ClipText{"hi"}});
}

// A refused write must leave the earlier offer in place, so the older text is still there
// afterwards.
TEST(WriteLocalClipboard, AFailureOfTheClipboardIsReturned) {
  ScriptedClipboard clip;
  clip.set({"older", std::nullopt, std::nullopt, false});
  clip.fail_writes(PlatformError::failed("the clipboard is held by another program"));
  const auto r = write_local_clipboard(clip, ClipText{"newer"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "the clipboard is held by another program");
  EXPECT_EQ(clip.offer().text, "older");
}

struct PngCase {
  const char* name;
  std::vector<std::uint8_t> png;
  std::optional<RgbaImage> written;  // nothing: dropped without a write
};

// Whatever its PNG form, a picture reaches the clipboard as 8-bit RGBA. In the palette case with
// transparency, the list {0} covers entry 0 only, so pixel 0 gets alpha 0 and pixel 1, using entry
// 1, keeps 255. A 16-bit sample 0x8080 becomes 0x80.
TEST(WriteLocalClipboard, ImagesOfEveryKindAreWrittenAsRgbaAndBrokenOnesDropped) {
  const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}};
  const RgbaImage rgba = pattern(3, 2);
  const PngCase cases[] = {
      {"8-bit RGBA", *encode_png(rgba), rgba},
      {"8-bit RGB is opaque", write_png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}),
       RgbaImage{2, 1, {1, 2, 3, 255, 4, 5, 6, 255}}},
      {"palette without transparency is opaque", write_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, palette),
       RgbaImage{2, 1, {10, 20, 30, 255, 200, 100, 50, 255}}},
      {"palette with transparency keeps it", write_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, palette, {0}),
       RgbaImage{2, 1, {10, 20, 30, 0, 200, 100, 50, 255}}},
      {"16-bit RGBA: the high bytes", write_png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, std::vector<std::uint8_t>(8, 0x80)),
       RgbaImage{1, 1, {0x80, 0x80, 0x80, 0x80}}},
      {"8-bit gray is gray RGB", write_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255}),
       RgbaImage{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}}},
      {"not a PNG", {'n', 'o', 'p', 'e'}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedClipboard clip;
    clip.set({"before", std::nullopt, std::nullopt, false});
    // Empties the call log, so that the check for a dropped image sees only what the write below
    // does.
    clip.take_calls();
    // A broken PNG also returns success. That it was dropped shows only in the empty call log and
    // the untouched offer.
    ASSERT_TRUE(write_local_clipboard(clip, ClipImage{c.png})) << c.name;
    if (c.written) {
      EXPECT_EQ(clip.offer(), (Offer{std::nullopt, std::nullopt, c.written, false})) << c.name;
    } else {
      EXPECT_EQ(clip.calls(), std::vector<Call>{}) << c.name;
      EXPECT_EQ(clip.offer().text, "before") << c.name;
    }
  }
}

// The watch remembers which change it saw last and reads only when the clipboard reports a newer
// one. A fresh watch has seen none, so its first poll reads.
TEST(ClipboardWatch, ReadsOnlyAfterTheClipboardChanged) {
  ScriptedClipboard clip;
  ClipboardWatch watch;
  clip.set({std::nullopt, std::nullopt, pattern(32, 32), false});
  EXPECT_EQ(watch.poll(clip), image_content(pattern(32, 32)));  // the first call reads
  clip.take_calls();
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  EXPECT_EQ(clip.calls(), std::vector<Call>{}) << "an unchanged clipboard is not read";

  // Setting a new offer counts as one change, so exactly one of the two polls that follow returns
  // it.
  clip.set({"new", std::nullopt, std::nullopt, false});
  EXPECT_EQ(watch.poll(clip), ClipContent{ClipText{"new"}});
  EXPECT_EQ(watch.poll(clip), std::nullopt);

  // Our own write is a change too: the next poll reads it back.
  ASSERT_TRUE(write_local_clipboard(clip, ClipHtml{"<p>x</p>", "x"}));
  EXPECT_EQ(watch.poll(clip), ClipContent{ClipText{"x"}});
}

// A change is marked as seen only after a successful read. If the failure marked it too, the text
// "a" would never be delivered once the clipboard became readable again.
TEST(ClipboardWatch, AFailedReadIsTriedAgain) {
  ScriptedClipboard clip;
  ClipboardWatch watch;
  clip.set({"a", std::nullopt, std::nullopt, false});
  clip.fail_reads(PlatformError::failed("busy"));
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  // Passing no error lets reads succeed again; the offer itself has not changed since the failed
  // polls.
  clip.fail_reads(std::nullopt);
  EXPECT_EQ(watch.poll(clip), ClipContent{ClipText{"a"}});
  EXPECT_EQ(watch.poll(clip), std::nullopt);
}

// Finding nothing is a successful read, unlike an error. The second poll therefore makes no
// clipboard call at all.
TEST(ClipboardWatch, AnEmptyClipboardCountsAsRead) {
  ScriptedClipboard clip;
  ClipboardWatch watch;
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  clip.take_calls();
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  EXPECT_EQ(clip.calls(), std::vector<Call>{});
}

// read() fetches the content whether or not it changed, and marks the change as seen, which is why
// the poll right after it returns nothing.
TEST(ClipboardWatch, ReadNowMarksTheChangeAsSeenAndWithoutASignalEveryPollReads) {
  ScriptedClipboard clip;
  ClipboardWatch watch;
  clip.set({"a", std::nullopt, std::nullopt, false});
  EXPECT_EQ(watch.read(clip), ClipContent{ClipText{"a"}});
  EXPECT_EQ(watch.poll(clip), std::nullopt);
  EXPECT_EQ(watch.read(clip), ClipContent{ClipText{"a"}});

  // Without the signal the watch cannot tell whether anything changed, so each poll reads and
  // returns the same text again. A caller then has to cope with repeats.
  clip.set_change_signal(false);
  EXPECT_EQ(watch.poll(clip), ClipContent{ClipText{"a"}});
  EXPECT_EQ(watch.poll(clip), ClipContent{ClipText{"a"}});
}

}  // namespace
}  // namespace corvane
