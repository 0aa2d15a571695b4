/*
 * Tests how trusting a computer by its fingerprint changes the server form. A name typed for the
 * fingerprint is read from app.trust_names; trust_computer then fills or adds a trusted row and,
 * where needed, a screen grid cell. Each test builds a form, sets the typed name and checks both
 * lists, since the two must stay in step.
 */
#include "pairing/trust_actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers.hpp"
#include "server_form.hpp"

namespace corvane::settings {
namespace {

const std::string FP1(64, '1'), FP2(64, '2');

using test::server_form;

TEST(TrustComputer, NeedsATypedName) {
  auto app = server_form({{"desk", 0, 0}}, {});
  EXPECT_FALSE(can_trust(app, FP1)) << "no row drawn yet";
  // The last entry is a UTF-8 no-break space and a newline, so blank covers more than ASCII
  // spaces.
  for (std::string blank : {"", "  ", "\xC2\xA0\n"}) {
    app.trust_names[FP1] = blank;
    EXPECT_FALSE(can_trust(app, FP1));
    // trust_computer refuses by itself, even when its caller did not ask can_trust.
    EXPECT_FALSE(trust_computer(app, FP1));
  }
  EXPECT_TRUE(app.form_server.trusted_clients.empty());
  EXPECT_EQ(app.form_server.screens.size(), 1u);
}

TEST(TrustComputer, AddsTheRowAndAGridCellForANewName) {
  auto app = server_form({{"desk", 0, 0}}, {{"Laptop", FP2}});
  app.trust_names[FP1] = "  laptop ";
  ASSERT_TRUE(can_trust(app, FP1));
  ASSERT_TRUE(trust_computer(app, FP1));
  // Another letter case is another name.
  EXPECT_EQ(app.form_server.trusted_clients, (std::vector<TrustedPeer>{{"Laptop", FP2}, {"laptop", FP1}}));
  // The trimmed name takes the free cell to the right of desk.
  EXPECT_EQ(app.form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}}));
  EXPECT_EQ(app.trust_names[FP1], "  laptop ") << "the typed name stays";
}

TEST(TrustComputer, FillsTheExistingRowOfThatNameWithoutASecondSquare) {
  // Loading gives every computer on the grid an empty row.
  auto app = server_form({{"desk", 0, 0}, {"laptop", -1, 0}}, {{"tablet", FP2}, {"laptop", ""}, {"laptop", ""}});
  app.trust_names[FP1] = "laptop";
  ASSERT_TRUE(trust_computer(app, FP1));
  // The first of the two empty laptop rows takes the fingerprint; the second stays empty.
  EXPECT_EQ(app.form_server.trusted_clients,
            (std::vector<TrustedPeer>{{"tablet", FP2}, {"laptop", FP1}, {"laptop", ""}}));
  EXPECT_EQ(app.form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", -1, 0}}));

  // A second fingerprint under the same name replaces the first.
  app.trust_names[FP2] = "laptop";
  ASSERT_TRUE(trust_computer(app, FP2));
  // Row 1 is overwritten although row 2 still has no fingerprint.
  EXPECT_EQ(app.form_server.trusted_clients[1], (TrustedPeer{"laptop", FP2}));
  EXPECT_EQ(app.form_server.trusted_clients.size(), 3u);
}

TEST(TrustComputer, FullGridGetsTheRowButNoCell) {
  std::vector<ScreenPos> grid;
  // Fills all 7 by 5 = 35 cells, named pc0 to pc34.
  for (int y = -2; y <= 2; ++y)
    for (int x = -3; x <= 3; ++x) grid.push_back({"pc" + std::to_string(grid.size()), x, y});
  auto app = server_form(grid, {});
  app.trust_names[FP1] = "laptop";
  ASSERT_TRUE(trust_computer(app, FP1));
  EXPECT_EQ(app.form_server.trusted_clients, (std::vector<TrustedPeer>{{"laptop", FP1}}));
  EXPECT_EQ(app.form_server.screens, grid);
}

}  // namespace
}  // namespace corvane::settings
