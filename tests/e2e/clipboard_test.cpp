// Clipboard sharing between two real machines on two displays, with xclip as the
// independent program that copies and pastes on each.
#include <algorithm>

#include "corvane/core/png.hpp"
#include "corvane/testing/clip_images.hpp"
#include "corvane/testing/xclip.hpp"
#include "e2e_fixture.hpp"
#include "raw_peer.hpp"

namespace corvane::e2e {
namespace {

using testing::noise_image;
using testing::png_pixels;
using testing::png_text;
using testing::xclip_paste;
using testing::XclipCopy;

// The clipboard thread's lines, for seeing what is shared and applied.
const RigOptions kClipLog{.env = {{"CORVANE_LOG", "info,corvane::clip=debug"}}};

// Pastes `target` on `display` until `pred` holds for it or `timeout` passes.
std::optional<std::string> paste_until(const Xvfb& display, const std::string& target,
                                       const std::function<bool(const std::optional<std::string>&)>& pred,
                                       std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<std::string> got;
  do {
    got = xclip_paste(display.name(), target, 5s);
    if (pred(got)) return got;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return got;
}

std::optional<std::string> paste_equal(const Xvfb& display, const std::string& target, const std::string& want) {
  return paste_until(display, target, [&](const std::optional<std::string>& got) { return got == want; });
}

using Clipboard = TwoMachines;

TEST_F(Clipboard, TextCopiedOnEitherDisplayAppearsOnTheOtherAndIsNotEchoed) {
  Rig& rig = make_rig(kClipLog);
  rig.start_connected();

  std::size_t s = rig.server_lines(), c = rig.client_lines();
  XclipCopy on_a(rig.display_a->name(), "UTF8_STRING", "copied on the desk", rig.root.path());
  EXPECT_EQ(paste_equal(*rig.display_b, "UTF8_STRING", "copied on the desk"), "copied on the desk") << rig.report();
  rig.expect_server("sharing local text #", Rig::kWait, s);
  rig.expect_client("applied text #", Rig::kWait, c);
  // The laptop never sends it back: the desk's copy stays with xclip.
  EXPECT_FALSE(rig.client_log.wait_for("sharing local", 1500ms, c)) << rig.report();
  EXPECT_FALSE(rig.server_log.find("applied", s)) << rig.report();
  EXPECT_TRUE(on_a.running());

  s = rig.server_lines();
  c = rig.client_lines();
  XclipCopy on_b(rig.display_b->name(), "UTF8_STRING", "copied on the laptop: ünïcode", rig.root.path());
  EXPECT_EQ(paste_equal(*rig.display_a, "UTF8_STRING", "copied on the laptop: ünïcode"),
            "copied on the laptop: ünïcode")
      << rig.report();
  EXPECT_FALSE(rig.server_log.wait_for("sharing local", 1500ms, s)) << rig.report();
  EXPECT_TRUE(on_b.running());
}

TEST_F(Clipboard, ImagesTravelAsPngEvenThroughIncr) {
  Rig& rig = make_rig(kClipLog);
  rig.start_connected();

  // A small image from the desk.
  const RgbaImage small = noise_image(40, 30, 1);
  XclipCopy on_a(rig.display_a->name(), "image/png", png_text(small), rig.root.path());
  auto got = paste_until(*rig.display_b, "image/png", [&](const auto& p) { return png_pixels(p) == small; });
  EXPECT_EQ(png_pixels(got), small) << rig.report();

  // About 6 MB of PNG from the laptop: INCR out of xclip, and out of the desk's own owner.
  const RgbaImage large = noise_image(1330, 1330, 2);
  const std::string large_png = png_text(large);
  ASSERT_GT(large_png.size(), 5'800'000u);
  ASSERT_LT(large_png.size(), 7'500'000u);
  XclipCopy on_b(rig.display_b->name(), "image/png", large_png, rig.root.path());
  got = paste_until(
      *rig.display_a, "image/png", [&](const auto& p) { return p && p->size() > 1'000'000; }, 30s);
  ASSERT_TRUE(got) << rig.report();
  EXPECT_EQ(*got, large_png);  // the same encoder with the same setting: the same bytes
}

TEST_F(Clipboard, AnImageAboveTheFrameLimitIsNotSentAndAWarningSaysSo) {
  Rig& rig = make_rig(kClipLog);
  rig.start_connected();
  const std::size_t c = rig.client_lines();
  const std::string huge = png_text(noise_image(1800, 1500, 3));
  ASSERT_GT(huge.size(), 8u << 20);
  XclipCopy on_b(rig.display_b->name(), "image/png", huge, rig.root.path());
  rig.expect_client_re(
      R"(the clipboard holds \d+ bytes, more than one message can carry \(8388576 bytes\); not shared)", Rig::kWait, c);
  // The next content goes through.
  XclipCopy next(rig.display_b->name(), "UTF8_STRING", "after the big one", rig.root.path());
  EXPECT_EQ(paste_equal(*rig.display_a, "UTF8_STRING", "after the big one"), "after the big one") << rig.report();
}

TEST_F(Clipboard, AnHtmlItemFromAPeerIsOfferedWithItsTextAndNotSharedOnward) {
  const Identity phone = *generate_identity("phone");
  RigOptions options = kClipLog;
  options.server_toml = "[[server.trusted_clients]]\nname = \"phone\"\nfingerprint = \"" + phone.fingerprint() + "\"\n";
  Rig& rig = make_rig(options);
  rig.start_connected();
  RawPeer peer(rig, phone, "phone");

  const std::string html = "<p>Some <b>bold</b> text</p>";
  const std::string text = "Some bold text";
  peer.send(msg::ClipboardUpdate{50, ClipHtml{html, text}});
  for (const Xvfb* display : {rig.display_a.get(), rig.display_b.get()}) {
    EXPECT_EQ(paste_equal(*display, "text/html", html), html) << rig.report();
    EXPECT_EQ(paste_equal(*display, "UTF8_STRING", text), text) << rig.report();
  }
  // Neither machine shares it onward as plain text: the peer gets nothing back.
  EXPECT_EQ(peer.next_of<msg::ClipboardUpdate>(2s), std::nullopt) << rig.report();
}

TEST_F(Clipboard, AClientThatDoesNotReadIsOwedOnlyTheNewestContent) {
  // The server keeps no backlog of contents for a client that stops reading: a
  // newer content replaces the one still waiting, so what it holds per client
  // stays at a few contents however many pass.
  const Identity sink = *generate_identity("sink");
  const Identity source = *generate_identity("source");
  RigOptions options = kClipLog;
  options.server_toml = "[[server.trusted_clients]]\nname = \"sink\"\nfingerprint = \"" + sink.fingerprint() +
                        "\"\n[[server.trusted_clients]]\nname = \"source\"\nfingerprint = \"" + source.fingerprint() +
                        "\"\n";
  Rig& rig = make_rig(options);
  rig.start_server();
  RawPeer never_reads(rig, sink, "sink");
  RawPeer sender(rig, source, "source");
  // A mebibyte each: enough that the sockets hold only a few, and little enough that
  // all of them pass within the time after which a client that takes nothing is
  // dropped, even on a busy machine.
  constexpr std::uint64_t kSent = 30;
  for (std::uint64_t seq = 1; seq <= kSent; ++seq)
    sender.send(msg::ClipboardUpdate{seq, ClipText{std::string(1 << 20, static_cast<char>('a' + seq % 26))}});
  // The server's own clipboard takes the last one only after its loop relayed
  // every content before it: then each is queued, replaced or written.
  const std::size_t s = rig.server_lines();
  sender.send(msg::ClipboardUpdate{kSent + 1, ClipText{"last"}});
  rig.expect_server("applied text #31 ", Rig::kWait, s);
  std::vector<std::uint64_t> got;
  while (auto update = never_reads.next_of<msg::ClipboardUpdate>(10s)) {
    got.push_back(update->seq);
    if (update->seq == kSent + 1) break;
  }
  ASSERT_FALSE(got.empty()) << rig.report();
  EXPECT_EQ(got.back(), kSent + 1) << rig.report();
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  // What the sockets held plus the content being written: far from all of them.
  EXPECT_LT(got.size(), kSent / 2) << ::testing::PrintToString(got);
}

}  // namespace
}  // namespace corvane::e2e
