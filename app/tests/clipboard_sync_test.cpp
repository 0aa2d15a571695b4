// One computer's side of clipboard sharing, round by round, over the in-memory
// clipboard: what is shared, what is applied, and what is never echoed.
#include "services/clip/clipboard_sync.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "corvane/core/png.hpp"
#include "corvane/platform/scripted_clipboard.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/log_capture.hpp"
#include "corvane/testing/png_files.hpp"
#include "corvane/testing/runtime.hpp"
#include "corvane/testing/x11_selection.hpp"
#include "corvane/testing/xvfb.hpp"
#include "services/clip/clipboard_inbox.hpp"
#include "services/clip/clipboard_thread.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using Call = ScriptedClipboard::Call;
using Offer = ScriptedClipboard::Offer;
using namespace std::chrono_literals;

constexpr std::uint64_t kNoLimit = 16 * 1024 * 1024;

Offer text(std::string t) { return Offer{std::move(t), std::nullopt, std::nullopt, false}; }

RgbaImage noise(std::uint32_t w, std::uint32_t h, unsigned seed) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::minstd_rand rng(seed);
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  return img;
}

// The change that local_change() returns, as (seq, text), for short checks.
std::optional<std::pair<std::uint64_t, ClipContent>> as_pair(std::optional<ClipChange> c) {
  if (!c) return std::nullopt;
  return std::pair{c->seq, c->content};
}

struct Sync {
  explicit Sync(std::uint64_t max = kNoLimit) : sync(*clip, max) {}
  std::shared_ptr<ScriptedClipboard> clip = std::make_shared<ScriptedClipboard>();
  ClipboardSync sync;
};

TEST(ClipboardSharing, WhatWasThereAtStartIsNotSharedButTakesTheFirstNumber) {
  Sync s;
  s.clip->set(text("before"));
  s.sync.start();
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  s.clip->set(text("before"));  // copied again
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  s.clip->set(text("after"));
  EXPECT_EQ(as_pair(s.sync.local_change()), (std::pair<std::uint64_t, ClipContent>{2, ClipText{"after"}}));

  Sync empty;
  empty.sync.start();
  empty.clip->set(text("first"));
  EXPECT_EQ(as_pair(empty.sync.local_change()), (std::pair<std::uint64_t, ClipContent>{1, ClipText{"first"}}));
}

TEST(ClipboardSharing, ContentAboveTheLimitStaysHere) {
  Sync s(4);
  s.sync.start();
  s.clip->set(text("hello"));
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  s.clip->set(text("hi"));
  EXPECT_EQ(as_pair(s.sync.local_change()), (std::pair<std::uint64_t, ClipContent>{1, ClipText{"hi"}}));

  // A limit of 0 shares nothing but still applies what arrives.
  Sync none(0);
  none.sync.start();
  none.clip->set(text("x"));
  EXPECT_EQ(as_pair(none.sync.local_change()), std::nullopt);
  none.sync.apply_remote({3, ClipText{"from a peer"}});
  EXPECT_EQ(none.clip->offer().text, "from a peer");
}

TEST(ClipboardSharing, AnImageTooLargeForOneMessageIsNotSharedAndAWarningSaysSo) {
  testing::LogCapture logs({"corvane::clip"});
  Sync s;
  s.sync.start();
  s.clip->set(Offer{std::nullopt, std::nullopt, noise(1700, 1300, 1), false});
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  ASSERT_EQ(logs.lines().size(), 1u) << logs.dump();
  EXPECT_TRUE(logs.lines()[0].starts_with("warning the clipboard holds ")) << logs.dump();
  EXPECT_TRUE(logs.lines()[0].ends_with("more than one message can carry (8388576 bytes); not shared")) << logs.dump();
  // The next content is shared as usual.
  s.clip->set(text("small"));
  EXPECT_EQ(as_pair(s.sync.local_change()), (std::pair<std::uint64_t, ClipContent>{1, ClipText{"small"}}));
}

TEST(ClipboardSharing, ReceivedContentIsAppliedOnceAndNeverSentBack) {
  Sync s;
  s.sync.start();
  s.sync.apply_remote({7, ClipText{"X"}});
  EXPECT_EQ(s.clip->offer(), text("X"));
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  // Stale, and the same content again: not written.
  s.clip->take_calls();
  s.sync.apply_remote({5, ClipText{"Y"}});
  s.sync.apply_remote({9, ClipText{"X"}});
  EXPECT_TRUE(s.clip->take_calls().empty());
  EXPECT_EQ(s.sync.tracker().remote_seq(), 9u);
  // A number of 0 is never stale.
  s.sync.apply_remote({0, ClipText{"Z"}});
  EXPECT_EQ(s.clip->offer(), text("Z"));
  // A local change is numbered above everything received.
  s.sync.apply_remote({12, ClipText{"W"}});
  s.clip->set(text("mine"));
  EXPECT_EQ(as_pair(s.sync.local_change()), (std::pair<std::uint64_t, ClipContent>{13, ClipText{"mine"}}));
}

TEST(ClipboardSharing, ReceivedHtmlIsOfferedWithItsTextAndNotSharedOnwardAsText) {
  Sync s;
  s.sync.start();
  s.sync.apply_remote({4, ClipHtml{"<b>bold</b> move", "bold move"}});
  EXPECT_EQ(s.clip->offer(), (Offer{"bold move", "<b>bold</b> move", std::nullopt, false}));
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  // The same text copied afresh is that same content; a different one is shared.
  s.clip->set(text("bold move"));
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  s.clip->set(text("new"));
  EXPECT_EQ(as_pair(s.sync.local_change()), (std::pair<std::uint64_t, ClipContent>{5, ClipText{"new"}}));
}

TEST(ClipboardSharing, AReceivedImageIsWrittenAsPixelsAndItsOwnEncodingIsNotEchoed) {
  // An 8-bit RGB PNG from another encoder: our own encoding of it differs.
  std::vector<std::uint8_t> rgb(4 * 3 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 20);
  const auto png = testing::write_png(4, 3, PNG_COLOR_TYPE_RGB, 8, rgb);
  Sync s;
  s.sync.start();
  s.sync.apply_remote({2, ClipImage{png}});
  ASSERT_TRUE(s.clip->offer().image);
  EXPECT_EQ(s.clip->offer().image->width, 4u);
  EXPECT_EQ(s.clip->offer().image->pixels[3], 255);  // opaque
  EXPECT_NE(*encode_png(*s.clip->offer().image), png);
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);

  // A gray or 16-bit PNG is the picture the user copied: written as RGBA too.
  s.sync.apply_remote({3, ClipImage{testing::write_png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x10, 0, 0xf0, 0})}});
  ASSERT_TRUE(s.clip->offer().image);
  EXPECT_EQ(*s.clip->offer().image, (RgbaImage{2, 1, {0x10, 0x10, 0x10, 255, 0xf0, 0xf0, 0xf0, 255}}));
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);

  // One that does not decode is dropped, and a warning says so.
  testing::LogCapture logs({"corvane::clip"});
  s.clip->take_calls();
  s.sync.apply_remote({4, ClipImage{{0x89, 'P', 'N', 'G', 1, 2, 3}}});
  EXPECT_TRUE(s.clip->take_calls().empty());
  ASSERT_EQ(logs.lines().size(), 1u) << logs.dump();
  EXPECT_TRUE(logs.lines()[0].starts_with("warning a received image could not be decoded (")) << logs.dump();
}

RgbaImage solid(std::uint32_t w, std::uint32_t h) {
  return RgbaImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0x80)};
}

TEST(ClipboardSharing, AReceivedImageWithMorePixelsThanTheLimitAllowsIsRefusedBeforeDecoding) {
  // One pixel for each byte of the limit: a few kilobytes of PNG can announce
  // 64 MiB of pixels, which is decoded and written for nothing.
  testing::LogCapture logs({"corvane::clip"});
  Sync s(1 << 20);
  s.sync.start();
  s.sync.apply_remote({1, ClipImage{*encode_png(solid(1024, 1024))}});
  ASSERT_TRUE(s.clip->offer().image);
  EXPECT_EQ(s.clip->offer().image->width, 1024u);
  for (const auto& line : logs.lines()) EXPECT_FALSE(line.starts_with("warning")) << line;

  s.clip->take_calls();
  s.sync.apply_remote({2, ClipImage{*encode_png(solid(1025, 1024))}});
  EXPECT_TRUE(s.clip->take_calls().empty());
  EXPECT_TRUE(
      logs.has("warning a received image of 1025x1024 pixels is larger than this computer takes (1048576 "
               "pixels, one for each byte of the clipboard size limit); not applied"))
      << logs.dump();
  // The header alone decides: what follows it is never looked at.
  auto announced = *encode_png(solid(1, 1));
  announced[16] = 0x7f;  // width 0x7f000001
  s.sync.apply_remote({3, ClipImage{announced}});
  EXPECT_TRUE(s.clip->take_calls().empty());
  EXPECT_TRUE(
      logs.has("warning a received image of 2130706433x1 pixels is larger than this computer takes (1048576 "
               "pixels, one for each byte of the clipboard size limit); not applied"))
      << logs.dump();
  EXPECT_EQ(received_image_pixels(16 << 20), 16u << 20);
  EXPECT_EQ(received_image_pixels(1u << 30), PNG_DECODE_LIMIT / 4);
}

TEST(ClipboardSharing, AnotherProgramsContentAboveTheLimitIsReadNoFurtherThanTheLimit) {
  // An X program that announces little and hands over 8 MiB in pieces: the read
  // stops once the limit is passed, and the content is not read again.
  testing::Xvfb x;
  test::ScopedEnv display("DISPLAY", x.name());
  constexpr std::size_t limit = 1 << 20, piece = 64 << 10;
  testing::SelectionOwner owner(x.name(), {{"UTF8_STRING", std::string(8 << 20, 'x'), true, piece, 1024}});
  auto clipboard = make_local_clipboard();
  ClipboardSync sync(*clipboard, limit);
  sync.start();
  for (int round = 0; round < 3; ++round) EXPECT_EQ(as_pair(sync.local_change()), std::nullopt);
  EXPECT_LE(owner.served_bytes(), limit + piece);
}

struct InboxCase {
  const char* name;
  std::vector<std::uint64_t> put;
  std::optional<std::uint64_t> taken;
  bool reset_first;
};

TEST(ClipboardInbox, KeepsTheOneContentThatWouldWin) {
  const InboxCase cases[] = {
      {"nothing", {}, std::nullopt, false},
      {"the newest of many", {1, 2, 3, 9}, 9, false},
      {"not one numbered below the waiting one", {7, 3}, 7, false},
      {"not one numbered like it", {7, 7}, 7, false},
      {"one numbered 0 replaces any", {7, 0}, 0, false},
      {"after a 0, any number, with the reset kept", {7, 0, 3}, 3, true},
      {"the reset stays through later ones", {0, 3, 5}, 5, true},
      {"a later 0 needs no earlier reset", {0, 3, 0}, 0, false},
  };
  for (const auto& c : cases) {
    ClipboardInbox inbox;
    for (std::uint64_t seq : c.put) inbox.put({seq, ClipText{std::to_string(seq)}});
    auto next = inbox.take();
    ASSERT_EQ(next.has_value(), c.taken.has_value()) << c.name;
    if (next) {
      EXPECT_EQ(next->item.seq, *c.taken) << c.name;
      EXPECT_EQ(next->item.content, ClipContent(ClipText{std::to_string(*c.taken)})) << c.name;
      EXPECT_EQ(next->reset_first, c.reset_first) << c.name;
    }
    EXPECT_FALSE(inbox.take()) << c.name;
  }
}

TEST(ClipboardInbox, ApplyingWhatItKeepsEndsWhereApplyingEverythingWould) {
  // Random runs of received contents (numbers with 0s among them, contents that
  // repeat), taken now and then: the clipboard and the count end the same.
  std::minstd_rand rng(20);
  for (int run = 0; run < 300; ++run) {
    Sync every, coalesced;
    every.sync.start();
    coalesced.sync.start();
    ClipboardInbox inbox;
    const int length = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) {
      const std::uint64_t seq = rng() % 4 == 0 ? 0 : rng() % 10;
      const ClipChange item{seq, ClipText{"c" + std::to_string(rng() % 4)}};
      every.sync.apply_remote(item);
      inbox.put(item);
      if (rng() % 5 == 0)
        if (auto next = inbox.take()) coalesced.sync.apply_remote(next->item, next->reset_first);
    }
    if (auto next = inbox.take()) coalesced.sync.apply_remote(next->item, next->reset_first);
    ASSERT_EQ(coalesced.clip->offer(), every.clip->offer()) << "run " << run;
    ASSERT_EQ(coalesced.sync.tracker().remote_seq(), every.sync.tracker().remote_seq()) << "run " << run;
  }
}

// The user copies at the very moment a received content has been written.
class CopyRightAfterEachWrite final : public LocalClipboard {
 public:
  CopyRightAfterEachWrite(std::shared_ptr<ScriptedClipboard> target, std::string copy)
      : target_(std::move(target)), copy_(std::move(copy)) {}
  std::optional<std::uint64_t> change_count() override { return target_->change_count(); }
  void limit_reads(std::uint64_t max_bytes) override { target_->limit_reads(max_bytes); }
  PlatformResult<std::optional<std::string>> read_text() override { return target_->read_text(); }
  PlatformResult<std::optional<RgbaImage>> read_image() override { return target_->read_image(); }
  PlatformResult<void> write_text(std::string_view t) override { return copied(target_->write_text(t)); }
  PlatformResult<void> write_html(std::string_view h, std::string_view t) override {
    return copied(target_->write_html(h, t));
  }
  PlatformResult<void> write_image(const RgbaImage& i) override { return copied(target_->write_image(i)); }

 private:
  PlatformResult<void> copied(PlatformResult<void> written) {
    target_->set(text(copy_));
    return written;
  }
  std::shared_ptr<ScriptedClipboard> target_;
  std::string copy_;
};

TEST(ClipboardSharing, ACopyMadeRightAfterAReceivedContentIsWrittenIsShared) {
  const std::vector<ClipContent> received = {ClipText{"from the server"},
                                             ClipHtml{"<i>from</i> the server", "from the server"},
                                             ClipImage{*encode_png(noise(3, 2, 1))}};
  for (const auto& content : received) {
    auto clip = std::make_shared<ScriptedClipboard>();
    CopyRightAfterEachWrite racing(clip, "copied here");
    ClipboardSync sync(racing, kNoLimit);
    sync.start();
    sync.apply_remote({5, content});
    EXPECT_EQ(as_pair(sync.local_change()), (std::pair<std::uint64_t, ClipContent>{6, ClipText{"copied here"}}))
        << clip_content_size(content);
  }
}

TEST(ClipboardSharing, AFailedWriteIsNotRememberedSoTheContentIsAppliedWhenItComesAgain) {
  testing::LogCapture logs({"corvane::clip"});
  Sync s;
  s.clip->set(text("older"));
  s.sync.start();
  s.clip->fail_writes(PlatformError::failed("clipboard busy"));
  s.sync.apply_remote({3, ClipText{"newer"}});
  EXPECT_TRUE(logs.has("warning clipboard write failed: clipboard busy")) << logs.dump();
  EXPECT_EQ(s.clip->offer(), text("older"));
  // The older content is not shared again over the newer one.
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  s.clip->fail_writes(std::nullopt);
  s.sync.apply_remote({4, ClipText{"newer"}});
  EXPECT_EQ(s.clip->offer(), text("newer"));
}

TEST(ClipboardSharing, SecretContentIsNotReadAndAnUnchangedClipboardNotAgain) {
  Sync s;
  s.sync.start();
  s.clip->set(Offer{"hunter2", std::nullopt, std::nullopt, true});
  EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);

  s.clip->set(Offer{std::nullopt, std::nullopt, noise(64, 64, 2), false});
  ASSERT_TRUE(s.sync.local_change());
  s.clip->take_calls();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(as_pair(s.sync.local_change()), std::nullopt);
  EXPECT_TRUE(s.clip->take_calls().empty());
}

// Whether a thread of this process has the clipboard thread's name (as the system
// keeps it: its first 15 characters). A thread's entry goes only once it has
// exited, its thread-local cleanups (OpenSSL's among them) done.
bool clipboard_thread_running() {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "corvane-clipboa") return true;
  }
  return false;
}

// Closes the role's end of the thread's channel and waits until the thread has
// exited, so that no test leaves it running while the process exits and tears
// down the libraries it uses.
void stop_clipboard_thread(Receiver<ClipChange>& local) {
  local.close();
  EXPECT_TRUE(testing::eventually([] { return !clipboard_thread_running(); }, 10s))
      << "the clipboard thread did not end";
}

TEST(ClipboardThread, SharesLocalChangesAndAppliesReceivedOnes) {
  // The thread outlives the test by up to one round: its channels' executor stays.
  testing::Runtime& rt = testing::Runtime::leaked();
  auto clip = std::make_shared<ScriptedClipboard>();
  clip->set(text("at start"));
  auto local = make_channel<ClipChange>(CLIPBOARD_CHANGE_CAPACITY, rt.executor());
  auto remote = spawn_clipboard_thread(forward_to(clip), kNoLimit, std::move(local.tx));
  ASSERT_TRUE(remote);
  // Once the thread has read what was there at start, copy something new.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (clip->calls().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  clip->set(text("copied"));
  auto change = rt.run(local.rx.recv(), 5s);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->seq, 2u);
  EXPECT_EQ(change->content, ClipContent(ClipText{"copied"}));

  remote->inbox()->put(ClipChange{5, ClipText{"from a peer"}});
  deadline = std::chrono::steady_clock::now() + 5s;
  while (clip->offer().text != "from a peer" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(clip->offer().text, "from a peer");
  // The thread ends once the role drops its end.
  stop_clipboard_thread(local.rx);
  rt.halt();
}

TEST(ClipboardThread, ABurstOfReceivedContentsIsAppliedOnlyAsItsNewest) {
  // Peers can send faster than the thread writes: the backlog never grows.
  testing::Runtime& rt = testing::Runtime::leaked();
  auto clip = std::make_shared<ScriptedClipboard>();
  auto local = make_channel<ClipChange>(CLIPBOARD_CHANGE_CAPACITY, rt.executor());
  auto remote = spawn_clipboard_thread(forward_to(clip), kNoLimit, std::move(local.tx));
  ASSERT_TRUE(remote);
  for (std::uint64_t seq = 1; seq <= 5000; ++seq) remote->inbox()->put({seq, ClipText{"item " + std::to_string(seq)}});
  ASSERT_TRUE(testing::eventually([&] { return clip->offer().text == "item 5000"; }, 10s));
  std::size_t writes = 0;
  for (auto call : clip->take_calls()) writes += call == Call::WriteText;
  // Rounds that came while the burst was being put took an item each; never the whole burst.
  EXPECT_LT(writes, 50u);
  stop_clipboard_thread(local.rx);
}

// Waits until the thread has read the clipboard's text since the last call; false// Waits until the thread has read the
// clipboard's text since the last call; false when it does not within `limit`.
bool text_read_within(ScriptedClipboard& clip, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    for (auto call : clip.take_calls())
      if (call == Call::ReadText) return true;
    std::this_thread::sleep_for(2ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

TEST(ClipboardThread, AFullChannelStopsPollingAndLosesNoQueuedChange) {
  testing::Runtime& rt = testing::Runtime::leaked();
  auto clip = std::make_shared<ScriptedClipboard>();
  auto local = make_channel<ClipChange>(CLIPBOARD_CHANGE_CAPACITY, rt.executor());
  auto remote = spawn_clipboard_thread(forward_to(clip), kNoLimit, std::move(local.tx));
  ASSERT_TRUE(remote);
  ASSERT_TRUE(text_read_within(*clip, 5s));  // the start
  // Nine changes, each read: eight fill the channel, the thread waits with the ninth.
  for (int i = 1; i <= 9; ++i) {
    clip->set(text("copy " + std::to_string(i)));
    ASSERT_TRUE(text_read_within(*clip, 5s)) << i;
  }
  // While it waits it does not look at the clipboard, changed or not.
  clip->set(text("made while waiting"));
  clip->set(text("latest"));
  EXPECT_FALSE(text_read_within(*clip, 1500ms));
  // Taking items lets it go on: all nine in order, then the clipboard as it is now.
  for (std::uint64_t i = 1; i <= 9; ++i) {
    auto change = rt.run(local.rx.recv(), 5s);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->seq, i);
    EXPECT_EQ(change->content, ClipContent(ClipText{"copy " + std::to_string(i)}));
  }
  auto change = rt.run(local.rx.recv(), 5s);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->seq, 10u);
  EXPECT_EQ(change->content, ClipContent(ClipText{"latest"}));
  stop_clipboard_thread(local.rx);
}

}  // namespace
}  // namespace corvane
