/*
 * Tests how clipboard content is digested and measured, and how ClipboardTracker decides what to
 * send and what to accept. Local changes yield a sequence number to send, or nullopt when there is
 * nothing to send. Remote updates return whether they should be applied, and the digest of the
 * last content ties both directions together so that content is not echoed back.
 */
#include "corvane/core/clipboard_tracker.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

ClipContent text(std::string s) { return ClipText{std::move(s)}; }
ClipContent html(std::string h, std::string t) { return ClipHtml{std::move(h), std::move(t)}; }

TEST(ClipboardDigest, KindByteThenContent) {
  EXPECT_EQ(clipboard_digest(text("a")), sha256("ta"));
  EXPECT_EQ(clipboard_digest(html("ab", "c")), sha256("habc"));
  EXPECT_EQ(clipboard_digest(ClipImage{{1, 2}}), sha256(std::string_view("i\x01\x02", 3)));
  EXPECT_NE(clipboard_digest(text("a")), clipboard_digest(html("a", "")));
  // The two HTML parts are joined without a separator, so moving the boundary between them leaves
  // the digest unchanged.
  EXPECT_EQ(clipboard_digest(html("ab", "c")), clipboard_digest(html("a", "bc")));
}

TEST(ClipboardDigest, SizeMeasure) {
  // Sizes are in bytes: each é takes two, so 2 + 1 + 2 = 5.
  EXPECT_EQ(clip_content_size(text("\xc3\xa9t\xc3\xa9")), 5u);
  // Both parts count: 8 bytes of HTML and 1 of text.
  EXPECT_EQ(clip_content_size(html("<b>x</b>", "x")), 9u);
  EXPECT_EQ(clip_content_size(ClipImage{{1, 2, 3}}), 3u);
}

TEST(ClipboardTracker, LocalContentIsSentOnce) {
  ClipboardTracker t;
  EXPECT_EQ(t.local_change(text("hello")), 1u);
  EXPECT_EQ(t.local_change(text("hello")), std::nullopt);
  EXPECT_EQ(t.local_change(text("world")), 2u);
}

TEST(ClipboardTracker, StartupContentIsNotSent) {
  ClipboardTracker t;
  t.set_last_digest(clipboard_digest(text("already there")));
  EXPECT_EQ(t.local_change(text("already there")), std::nullopt);
}

TEST(ClipboardTracker, RemoteContentIsNotEchoedAndLocalOutranksIt) {
  ClipboardTracker t;
  EXPECT_TRUE(t.remote_update(7, text("X")));
  EXPECT_EQ(t.local_change(text("X")), std::nullopt);
  // The next local number follows the highest seen from either side: 7 + 1.
  EXPECT_EQ(t.local_change(text("other")), 8u);
}

TEST(ClipboardTracker, StaleUpdatesChangeNothing) {
  ClipboardTracker t;
  ASSERT_TRUE(t.remote_update(7, text("X")));
  EXPECT_FALSE(t.remote_update(5, text("Y")));
  // An equal number is as stale as a lower one, even with different content.
  EXPECT_FALSE(t.remote_update(7, text("Y")));
  EXPECT_EQ(t.remote_seq(), 7u);
  EXPECT_EQ(t.last_digest(), clipboard_digest(text("X")));
}

TEST(ClipboardTracker, SeqZeroIsNeverStaleAndResets) {
  ClipboardTracker t;
  ASSERT_TRUE(t.remote_update(7, text("X")));
  EXPECT_TRUE(t.remote_update(0, text("Y")));
  EXPECT_EQ(t.remote_seq(), 0u);
  // 3 is below the earlier 7 but is accepted, because the 0 reset the remote number.
  EXPECT_TRUE(t.remote_update(3, text("Z")));
}

TEST(ClipboardTracker, SameContentStillAdvancesRemoteSeq) {
  ClipboardTracker t;
  ASSERT_TRUE(t.remote_update(7, text("X")));
  // False because the content is already known, yet 9 is recorded, so a later update numbered 8
  // would be stale.
  EXPECT_FALSE(t.remote_update(9, text("X")));
  EXPECT_EQ(t.remote_seq(), 9u);
  EXPECT_EQ(t.local_seq(), 0u);
}

TEST(ClipboardTracker, SizeLimit) {
  constexpr std::uint64_t LIMIT = 16777216;
  ClipboardTracker t(LIMIT);
  ASSERT_EQ(t.local_change(text("small")), 1u);
  const auto before = t.last_digest();
  EXPECT_EQ(t.local_change(text(std::string(LIMIT + 1, 'a'))), std::nullopt);
  // Oversized content leaves no trace: the digest stays, and the next accepted change gets 2.
  EXPECT_EQ(t.last_digest(), before);
  // The limit is inclusive, and for HTML it applies to both parts together: LIMIT + 1 is refused,
  // LIMIT - 1 + 1 passes.
  EXPECT_EQ(t.local_change(text(std::string(LIMIT, 'a'))), 2u);
  EXPECT_EQ(t.local_change(html(std::string(LIMIT, 'h'), "t")), std::nullopt);
  EXPECT_EQ(t.local_change(html(std::string(LIMIT - 1, 'h'), "t")), 3u);
  // Received content is not gated.
  EXPECT_TRUE(t.remote_update(4, text(std::string(LIMIT + 1, 'b'))));
}

TEST(ClipboardTracker, ZeroLimitBlocksAllButEmpty) {
  ClipboardTracker t(0);
  EXPECT_EQ(t.local_change(text("a")), std::nullopt);
  // Empty text has size 0, which does not exceed a limit of 0, so it is still sent.
  EXPECT_EQ(t.local_change(text("")), 1u);
}

}  // namespace
}  // namespace corvane
