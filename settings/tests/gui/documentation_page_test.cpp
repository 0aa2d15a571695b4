// The Documentation page in headless frames: the guide's blocks and inline styles as
// drawn, the search field and the outline scrolling the content panel, and "Open as
// Markdown" handing a file to the desktop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "../scoped_env.hpp"
#include "corvane/testing/eventually.hpp"
#include "docs/builtin_docs.hpp"
#include "docs/doc_outline.hpp"
#include "docs/doc_search.hpp"
#include "docs/parse_docs.hpp"
#include "gui_fixture.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DocumentationPage : public GuiFixture {
 protected:
  DocumentationPage() { use_document(BUILTIN_DOCS); }

  void use_document(std::string_view text) {
    env.builtin_docs = [doc = std::string(text)] { return parse_docs(doc); };
  }

  // The page opened at the top of the guide; `top` is where the content panel's
  // visible area begins (the title heading sits 14 points below it).
  std::unique_ptr<GuiHarness> open_docs(ImVec2 size = ImVec2(1120, 740)) {
    auto gui = open(size);
    gui->click("Documentation");
    const WidgetInfo* title = gui->items().find_text("Corvane Documentation");
    if (title) top = title->y0 - 14;
    EXPECT_TRUE(title) << gui->items().dump();
    return gui;
  }

  // The first visible text that begins with `prefix`, or nullptr.
  static const WidgetInfo* text_starting(const GuiHarness& gui, std::string_view prefix) {
    for (const WidgetInfo& w : gui.items().items()) {
      if (w.kind == WidgetInfo::Kind::Text && w.visible && w.label.starts_with(prefix)) return &w;
    }
    return nullptr;
  }

  std::string outline_label(std::string_view heading) const {
    for (const OutlineEntry& e : doc_outline(parse_docs(BUILTIN_DOCS))) {
      if (e.text == heading) return e.text + "##outline" + std::to_string(e.block);
    }
    ADD_FAILURE() << "no section " << heading;
    return "";
  }

  float top = 0;
};

TEST_F(DocumentationPage, DrawsEveryKindOfBlockWithItsInlineStyles) {
  auto gui = open_docs(ImVec2(1120, 12000));  // tall enough to show the whole guide
  const auto& items = gui->items();
  const WidgetInfo* h1 = items.find_text("Corvane Documentation");
  const WidgetInfo* h2 = items.find_text("How Corvane works");
  const WidgetInfo* h3 = items.find_text("Multiple monitors");
  ASSERT_TRUE(h1 && h2 && h3) << items.dump();
  EXPECT_GT(h1->height(), h2->height());
  EXPECT_GT(h2->height(), h3->height());
  EXPECT_GT(h3->height(), items.find_text("ON THIS PAGE")->height());

  // Inline marks: bold, italic and code runs, each drawn in its own face.
  for (const char* run : {"server##bold", "Screen layout##bold", "Pairing##italic", "Windows service##italic",
                          "--to##code", "corvane-settings##code"}) {
    EXPECT_TRUE(items.find_text(run)) << run;
  }
  // A bold run inside a paragraph sits on the line of the plain text before it.
  const WidgetInfo* lead = items.find_text("One computer is the ");
  ASSERT_TRUE(lead);
  const WidgetInfo& server = *(lead + 1);
  EXPECT_EQ(server.full_label, "server##bold");
  EXPECT_FLOAT_EQ(lead->y0, server.y0);
  EXPECT_NEAR(server.x0, lead->x1, 0.5f);

  // Lists: numbered from 1 and bulleted.
  for (const char* marker : {"1.##marker", "5.##marker", "\u2022##marker"})
    EXPECT_TRUE(items.find_text(marker)) << marker;
  // The quote, the code blocks and the table.
  EXPECT_TRUE(text_starting(*gui, "Tip: a client that is not paired yet"));
  EXPECT_TRUE(items.find_text("corvane send \"report.pdf\" --to laptop"));
  // The table's header row, drawn cell after cell on one line.
  const WidgetInfo* what = items.find_text("What");
  ASSERT_TRUE(what) << items.dump();
  const WidgetInfo* windows = what + 1;
  const WidgetInfo* linux_column = what + 2;
  EXPECT_EQ(windows->label, "Windows (service)");
  EXPECT_EQ(linux_column->label, "Linux");
  EXPECT_FLOAT_EQ(what->y0, windows->y0);
  EXPECT_FLOAT_EQ(what->y0, linux_column->y0);
  // Columns as wide as their cells ask: the short words of the first give room to the
  // paths of the others.
  EXPECT_LT(windows->x0 - what->x0, linux_column->x0 - windows->x0);
  // Its cells keep their inline marks: the paths are code runs, broken (when the column
  // is narrower than a path) after a separator, never inside a name.
  const WidgetInfo* path = linux_column + 2;  // the row below: "Configuration", then the path
  EXPECT_TRUE(path->full_label.ends_with("##code")) << path->full_label;
  EXPECT_EQ(path->x0, windows->x0);
  const std::string whole = "C:\\ProgramData\\Corvane\\corvane.toml";
  std::string joined = path->label;
  for (const WidgetInfo* piece = path + 1; joined.size() < whole.size() && piece->full_label.ends_with("##code");
       ++piece) {
    EXPECT_TRUE(joined.ends_with('\\')) << joined;
    EXPECT_GT(piece->y0, path->y0) << "on the next line";
    joined += piece->label;
  }
  EXPECT_EQ(joined, whole);
}

TEST_F(DocumentationPage, NumbersRestartFromOneAndCodeDoesNotWrap) {
  const std::string long_line(400, 'x');
  use_document("# Corvane Documentation\n\n3. third\n7. seventh\n\n```\n" + long_line +
               "\n```\n| A | B | C |\n| 1 |\n");
  auto gui = open_docs();
  const auto& items = gui->items();
  const WidgetInfo* one = items.find_text("1.##marker");
  const WidgetInfo* two = items.find_text("2.##marker");
  ASSERT_TRUE(one && two) << items.dump();
  EXPECT_FALSE(items.find_text("3.##marker"));
  EXPECT_LT(one->y0, two->y0);
  // The long line is one line of text running past the panel's right edge.
  const WidgetInfo* code = items.find_text(long_line);
  ASSERT_TRUE(code);
  EXPECT_GT(code->width(), 1000);
  EXPECT_LT(code->height(), 20);
  EXPECT_TRUE(items.find_text("C") && items.find_text("1"));
}

TEST_F(DocumentationPage, TypingInTheSearchFieldScrollsToTheFirstMatch) {
  auto gui = open_docs();
  const auto match = [&] { return text_starting(*gui, "The server does not trust it yet."); };
  EXPECT_FALSE(match());  // far down the guide

  gui->click("##Find in documentation");
  gui->type("Rejected UNKNOWN client");
  gui->frame(2);
  EXPECT_EQ(gui->app().doc_query, "Rejected UNKNOWN client");
  EXPECT_FALSE(gui->app().doc_scroll_to);  // the request was taken
  ASSERT_TRUE(match()) << gui->items().dump();
  EXPECT_NEAR(match()->y0, top, 1.0f);

  // An outline entry scrolls elsewhere; Enter in the field (which leaves it) scrolls back.
  gui->click(outline_label("Quick start"));
  EXPECT_FALSE(match()) << gui->items().dump();
  EXPECT_NEAR(gui->items().find_text("Quick start")->y0, top + 14, 1.0f);
  gui->click("##Find in documentation");
  gui->press(ImGuiKey_Enter);
  gui->frame(2);
  ASSERT_TRUE(match());
  EXPECT_NEAR(match()->y0, top, 1.0f);

  // A narrower window reflows the text; the block at the top stays there.
  gui->resize(ImVec2(860, 540));
  gui->frame(3);
  const WidgetInfo* panel = nullptr;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.full_label.starts_with("##central/##docs_") && w.full_label.find("/##code") == std::string::npos) panel = &w;
  }
  ASSERT_TRUE(panel && match()) << gui->items().dump();
  EXPECT_NEAR(match()->y0, panel->y0, 1.0f);
  gui->resize(ImVec2(1120, 740));
  gui->frame(3);
  ASSERT_TRUE(match());
  EXPECT_NEAR(match()->y0, top, 1.0f);

  // A query that matches nothing, and a cleared field, leave the panel where it is.
  gui->click("##Find in documentation");
  gui->type("zqzqzq");
  gui->frame(2);
  ASSERT_TRUE(match());
  EXPECT_NEAR(match()->y0, top, 1.0f);
  gui->replace_text("##Find in documentation", "");
  gui->frame(2);
  EXPECT_EQ(gui->app().doc_query, "");
  ASSERT_TRUE(match());
  EXPECT_NEAR(match()->y0, top, 1.0f);
}

TEST_F(DocumentationPage, TheOutlineListsTheSectionsAndScrollsToThem) {
  auto gui = open_docs();
  std::vector<std::string> listed;
  for (const WidgetInfo& w : gui->items().items()) {
    if (w.kind == WidgetInfo::Kind::Item && w.full_label.find("##outline") != std::string::npos)
      listed.push_back(w.label);
  }
  std::vector<std::string> sections;
  for (const OutlineEntry& e : doc_outline(parse_docs(BUILTIN_DOCS))) sections.push_back(e.text);
  EXPECT_EQ(listed, sections);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Corvane Documentation"), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Multiple monitors"), 0);

  for (const char* section : {"Troubleshooting", "Pairing", "Command line reference"}) {
    gui->click(outline_label(section));
    // The heading's text (the same kind as a search hit, one heading away) at the top.
    const WidgetInfo* heading = nullptr;
    for (const WidgetInfo& w : gui->items().items()) {
      if (w.kind == WidgetInfo::Kind::Text && w.visible && w.label == section && w.full_label == section) heading = &w;
    }
    ASSERT_TRUE(heading) << section;
    if (std::string(section) == "Command line reference") {
      EXPECT_GE(heading->y0, top + 14 - 0.5f);  // the end of the guide: scrolled as far as it goes
    } else {
      EXPECT_NEAR(heading->y0, top + 14, 1.0f) << section;
    }
  }
}

TEST_F(DocumentationPage, OpenAsMarkdownWritesAPrivateCopyOnlyWhenClicked) {
  const fs::path temp = dir.path() / "tmp";
  fs::create_directories(temp);
  const fs::path opened = dir.path() / "opened";
  write_script(dir.path() / "desktop" / "xdg-open", "printf '%s\\n' \"$1\" >> '" + opened.string() + "'");
  ScopedEnv scoped;
  scoped.set("TMPDIR", temp.string());
  scoped.set("PATH", (dir.path() / "desktop").string() + ":/usr/bin:/bin");
  const auto opened_lines = [&](std::size_t n) {
    std::vector<std::string> lines;
    corvane::testing::eventually(
        [&] {
          lines.clear();
          std::string text = read_whole_file(opened).value_or("");
          for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
          return lines.size() >= n;
        },
        10s);
    return lines;
  };

  auto gui = open_docs();
  gui->frame(5);
  EXPECT_TRUE(fs::is_empty(temp));  // drawing the page writes nothing

  gui->click("Open as Markdown");
  auto lines = opened_lines(1);
  ASSERT_EQ(lines.size(), 1u);
  const fs::path copy = lines[0];
  EXPECT_EQ(copy.filename(), "Corvane.md");
  EXPECT_EQ(copy.parent_path().parent_path(), temp);
  EXPECT_EQ(read_whole_file(copy).value_or(""), BUILTIN_DOCS);
  struct stat st {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // With the guide shipped beside the program, that file is opened and nothing written.
  const fs::path shipped = dir.path() / "bin" / "docs" / "Corvane.md";
  fs::create_directories(shipped.parent_path());
  ASSERT_FALSE(write_whole_file(shipped, "# Shipped guide\n"));
  fs::remove(copy);
  gui->click("Open as Markdown");
  lines = opened_lines(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(fs::path(lines[1]), shipped);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(gui->app().status_message);
}

TEST_F(DocumentationPage, OpensFirstWithTheDocsOption) {
  env.arguments = {"/opt/corvane/corvane-settings", "--docs"};
  host.load_environment = env;
  auto gui = open();
  EXPECT_EQ(gui->app().page, Page::Documentation);
  EXPECT_TRUE(gui->items().find_text("Corvane Documentation"));
  gui->click("Overview");
  gui->click("Revert");
  EXPECT_EQ(gui->app().page, Page::Documentation);
}

}  // namespace
}  // namespace corvane::settings::testing
