// The server's pointer pushed against the linked right edge enters the client at its
// left edge, the row mapped proportionally: y' = round((H_client - 1) * y / H_server).
#include "e2e_fixture.hpp"

namespace corvane::e2e {
namespace {

struct CrossingCase {
  int client_width, client_height;
  int y;        // row on the server (1920x1080)
  Point entry;  // where the client's pointer must appear
};

class Crossing : public TwoMachines, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(Crossing, EntersTheClientAtTheMappedRow) {
  const CrossingCase c = GetParam();
  Rig& rig = make_rig({.client_width = c.client_width, .client_height = c.client_height});
  rig.start_connected();

  std::size_t from = rig.server_lines();
  Point entry = rig.cross_to_client(c.y);
  EXPECT_EQ(entry, c.entry) << rig.report();
  rig.expect_server("focus: desk -> laptop at " + to_string(c.entry), Rig::kWait, from);
  rig.expect_client_pointer(c.entry);
}

INSTANTIATE_TEST_SUITE_P(Rows, Crossing,
                         ::testing::Values(CrossingCase{1920, 1080, 540, {0, 540}},    // 539.5 rounds up
                                           CrossingCase{1920, 1080, 1079, {0, 1078}},  // last row falls short
                                           CrossingCase{2560, 1440, 540, {0, 720}}),   // 719.5 rounds up
                         [](const ::testing::TestParamInfo<CrossingCase>& info) {
                           const CrossingCase& c = info.param;
                           return "client" + std::to_string(c.client_width) + "x" + std::to_string(c.client_height) +
                                  "_row" + std::to_string(c.y);
                         });

}  // namespace
}  // namespace corvane::e2e
