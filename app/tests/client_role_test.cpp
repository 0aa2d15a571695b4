/*
 * Checks the small text helpers of the client role: the default port for an address, the delay in
 * the reconnect line and the silence error.
 */
#include "client/client_role.hpp"

#include <gtest/gtest.h>

#include "client/client_session.hpp"

namespace corvane {
namespace {

TEST(WithDefaultPort, AppendsThePortOnlyWhenNoneIsNamed) {
  struct Case {
    const char* address;
    const char* expected;
  };
  // A number up to 65535 after the colon counts as a port, so "desk:65535" stays and "desk:65536"
  // gets ":24850" added. A bare "fe80::1" does not count as having one; brackets make the port
  // clear.
  const Case cases[] = {
      {"desk", "desk:24850"},
      {"desk:9000", "desk:9000"},
      {"desk:+80", "desk:+80"},
      {"desk:65535", "desk:65535"},
      {"desk:65536", "desk:65536:24850"},
      {"desk:99999999999999999999", "desk:99999999999999999999:24850"},
      {"desk:", "desk::24850"},
      {"desk:+", "desk:+:24850"},
      {"desk:8a", "desk:8a:24850"},
      {"10.0.0.5", "10.0.0.5:24850"},
      {"[::1]:7000", "[::1]:7000"},
      {"[::1]", "[::1]:24850"},
      {"[fe80::1]:x", "[fe80::1]:x"},
      {"fe80::1", "fe80::1:24850"},
      {"[v6:1", "[v6:1:24850"},
      {"", ":24850"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_default_port(c.address), c.expected) << c.address;
}

TEST(FormatDelay, WholeSecondsAsInTheReconnectLine) {
  using namespace std::chrono;
  EXPECT_EQ(format_delay(seconds(1)), "1s");
  EXPECT_EQ(format_delay(seconds(16)), "16s");
  EXPECT_EQ(format_delay(seconds(30)), "30s");
  // A fraction is kept, and less than a second is shown in milliseconds.
  EXPECT_EQ(format_delay(milliseconds(1500)), "1.5s");
  EXPECT_EQ(format_delay(milliseconds(250)), "250ms");
}

TEST(SilenceError, NamesTheLimit) {
  EXPECT_EQ(silence_error(10).message(), "no data from the server for 10s, connection presumed dead");
}

}  // namespace
}  // namespace corvane
