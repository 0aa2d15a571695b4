// The path field of a control request: every Linux name travels and comes back as
// the same bytes; malformed text is no request.
#include "services/control/request_path.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(RequestPath, EveryNameComesBackAsItsOwnBytes) {
  const std::vector<std::string> names = {
      "/home/a/report.pdf",       "/home/a/r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80.txt", "/home/a/a\tb.txt",
      "/home/a/caf\xe9.txt",       // Latin-1
      "/home/a/\xff\xfe\x80\xbf",  // no character at all
      "/home/a/\xe2\x82",          // a character cut short
      "/home/a/\xed\xa0\x80",      // a surrogate written as bytes
      "/home/a/\xed\xb3\xa9",      // the form an escape takes, as bytes of a name
      "/home/a/\xc0\xaf.txt",      // overlong
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const auto text = request_path_text(name);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_TRUE(is_request_text(*text));
    EXPECT_EQ(path_from_request_text(*text).native(), name);
  }
}

TEST(RequestPath, MalformedTextIsNoRequest) {
  for (const std::string text : {"/x\xff", "/x\xe2\x82", "/x\xed\xa0\x80", "/x\xed\xb2\x7f", "/x\xc0\xaf"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(is_request_text(text));
  }
  EXPECT_TRUE(is_request_text("send\t\t/x\xed\xb2\x80\n"));
}

}  // namespace
}  // namespace corvane
