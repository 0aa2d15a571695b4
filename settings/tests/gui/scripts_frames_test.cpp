// Text in any script renders: computer names, paths, log lines and typed text in
// Chinese, Japanese, Korean and with emoji get their glyphs baked into the atlas when
// they first appear, between frames; with only Latin text the atlas keeps its
// built-in ranges.
#include <gtest/gtest.h>

#include <set>

#include "gui/fonts.hpp"
#include "gui_fixture.hpp"

namespace corvane::settings::testing {
namespace {

// Names in several scripts and a few emoji.
const std::string CHINESE = "\u4E66\u623F";                                 // 书房
const std::string JAPANESE = "\u30CE\u30FC\u30C8\u30D1\u30BD\u30B3\u30F3";  // ノートパソコン
const std::string KOREAN = "\uD0DC\uBE14\uB9BF";                            // 태블릿
const std::string EMOJI = "\U0001F3AE\U0001F680";                           // 🎮🚀

class ScriptsFrames : public GuiFixture {
 protected:
  void write_configuration() {
    write_config("name = \"" + CHINESE +
                 "\"\n[server]\n"
                 "[[server.screens]]\nname = \"" +
                 CHINESE +
                 "\"\nx = 0\ny = 0\n"
                 "[[server.screens]]\nname = \"" +
                 JAPANESE +
                 "\"\nx = 1\ny = 0\n"
                 "[[server.screens]]\nname = \"" +
                 KOREAN + " " + EMOJI +
                 "\"\nx = 0\ny = 1\n"
                 "[[server.trusted_clients]]\nname = \"" +
                 JAPANESE + "\"\nfingerprint = \"" + std::string(64, 'a') +
                 "\"\n[files]\ndownload_dir = \"/home/\uBBFC\uC900/\uB2E4\uC6B4\uB85C\uB4DC\"\n");
  }
};

TEST_F(ScriptsFrames, EveryPageDrawsNamesPathsAndLogLinesInAnyScript) {
  write_configuration();
  write_data_file("corvane.log", "2026-03-01T10:00:00.000000Z  INFO corvane::server: client '" + JAPANESE +
                                     "' connected from 127.0.0.1:5000\n\u65E5\u5FD7\u884C " + EMOJI + "\n");
  auto gui = open();
  for (const char* page : {"Overview", "Screen layout", "Pairing", "Clipboard & files", "Settings"}) {
    SCOPED_TRACE(page);
    gui->click(page);
    gui->frame(2);  // the frame after the glyphs were baked
    EXPECT_FALSE(gui->draws_replacement_glyph()) << gui->items().dump();
  }
  gui->click("Overview");
  EXPECT_TRUE(gui->has_text(CHINESE)) << "this computer's name on the service card";
  EXPECT_GT(gui->extra_glyph_count(), 0u);

  // Typed (or pasted) text: the glyphs come with the next frames.
  gui->click("Screen layout");
  gui->click("##new computer");
  gui->type("\u53F0\u5F0F\u6A5F");  // 台式機
  gui->frame(2);
  EXPECT_FALSE(gui->draws_replacement_glyph());
  EXPECT_EQ(gui->app().new_computer_name, "\u53F0\u5F0F\u6A5F");
}

TEST_F(ScriptsFrames, LatinTextKeepsTheAtlasToItsBuiltInRanges) {
  write_config(
      "name = \"d\u00E9sk\"\n[server]\n[[server.screens]]\nname = \"d\u00E9sk\"\nx = 0\ny = 0\n"
      "[[server.screens]]\nname = \"\u03BB\u03AC\u03C0\u03C4\u03BF\u03C0\"\nx = 1\ny = 0\n");
  auto gui = open();
  for (const char* page : {"Overview", "Screen layout", "Pairing", "Clipboard & files", "Settings", "Documentation"}) {
    gui->click(page);
    EXPECT_FALSE(gui->draws_replacement_glyph()) << page;
  }
  EXPECT_EQ(gui->extra_glyph_count(), 0u);
}

TEST_F(ScriptsFrames, FirstAtlasHoldsTheCharactersOfTheConfiguration) {
  const std::string texts[] = {"name = \"" + KOREAN + "\"", "plain latin", "\U0001F600 and \u00E9"};
  std::vector<std::string_view> views(std::begin(texts), std::end(texts));
  const ExtraGlyphs extra = glyphs_for_texts(views);
  std::set<char32_t> all;
  for (const auto& list : extra) all.insert(list.begin(), list.end());
  // Hangul and the emoji; é is built in.
  EXPECT_EQ(all, (std::set<char32_t>{0xD0DC, 0xBE14, 0xB9BF, 0x1F600}));
}

}  // namespace
}  // namespace corvane::settings::testing
