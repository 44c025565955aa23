// The manual page keeps up with the program: its sections are the ones a manual page has, it explains
// every option --help lists and every status it gives, and every VODENGINE_ variable the code reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "options.h"

namespace vodplay_test {
namespace {

namespace fs = std::filesystem;

// A path that cannot be opened yields an empty string instead of an error, so a wrong path shows
// up later as a heading or a name that is not found.
std::string Read(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The page is read on the first call and kept for the whole run, so the tests share one copy and
// the reference stays valid.
const std::string& Manual() {
  static const std::string page = Read(fs::path(VOD_SOURCE_DIR) / "packaging/vodplay.1.in");
  return page;
}

// The text of one section, up to the next.
std::string Section(const std::string& name) {
  // The newline belongs to the search, so a name matches a whole heading only: "EXIT" does not
  // find "EXIT STATUS".
  const std::string head = ".SH " + name + "\n";
  const std::size_t start = Manual().find(head);
  if (start == std::string::npos) return "";
  // The text returned stops before the newline that precedes the next heading. The last section
  // has no next heading and runs to the end of the page.
  const std::size_t end = Manual().find("\n.SH ", start + head.size());
  return Manual().substr(start + head.size(), end == std::string::npos ? std::string::npos : end - start - head.size());
}

// In roff every minus sign of an option is escaped.
std::string Roff(const std::string& text) { return std::regex_replace(text, std::regex("-"), "\\-"); }

// Each heading must lie strictly after the one before it. As the first is compared with offset 0,
// something has to stand ahead of .SH NAME, as a page's title line does.
TEST(ManualPage, HasTheSectionsOfAManualPageInTheirOrder) {
  std::size_t last = 0;
  for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES",
                           "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
    const std::size_t at = Manual().find(std::string(".SH ") + name + "\n");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last) << name << " out of order";
    last = at;
  }
}

// Whether a line that sets a term in bold (.B, .BI, .BR) has `option` as one of its words.
bool SetsInBold(const std::string& section, const std::string& option) {
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(".B")) continue;
    // Quotes become spaces so that an option inside a quoted argument is still a word of its own.
    // Whole words are compared, so a longer option cannot stand in for a shorter one that begins
    // it.
    std::istringstream words(std::regex_replace(line, std::regex("\""), " "));
    for (std::string word; words >> word;)
      if (word == Roff(option)) return true;
  }
  return false;
}

TEST(ManualPage, ExplainsEveryOptionAndExitStatusTheUsageLists) {
  const std::string usage = vodplay::UsageText();
  const std::string options = Section("OPTIONS");
  std::set<std::string> listed;
  // An option counts at the start of a line indented by two spaces, or after a comma: "\n  -v,
  // --version" gives both -v and --version.
  const std::regex option("(?:\\n  |, )(--?[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it)
    listed.insert((*it)[1]);
  // Without this check, a change in the layout of the usage could leave the set empty and the loop
  // below would pass having compared nothing.
  ASSERT_TRUE(listed.count("--version") && listed.count("--svg") && listed.count("-v")) << usage;
  for (const std::string& name : listed) EXPECT_TRUE(SetsInBold(options, name)) << name << " is not explained";

  const std::size_t block = usage.find("exit status:\n");
  ASSERT_NE(block, std::string::npos);
  // If no blank line follows the block, the count becomes huge and substr stops at the end of the
  // usage. The heading's newline is kept, because the pattern below needs one before the first
  // status.
  const std::string exit_lines = usage.substr(block, usage.find("\n\n", block) - block);
  std::set<std::string> statuses;
  const std::regex status("\\n  ([0-9]+) ");
  for (auto it = std::sregex_iterator(exit_lines.begin(), exit_lines.end(), status); it != std::sregex_iterator(); ++it)
    statuses.insert((*it)[1]);
  ASSERT_TRUE(statuses.count("0") && statuses.count("130")) << exit_lines;
  for (const std::string& code : statuses)
    EXPECT_NE(Section("EXIT STATUS").find(".B " + code + "\n"), std::string::npos) << "exit status " << code;
}

TEST(ManualPage, NamesEveryEngineVariableTheCodeReads) {
  const std::string environment = Section("ENVIRONMENT");
  // Only a name that fills a string literal counts, so a mention in a comment without quotes is
  // not taken for a read.
  const std::regex variable("\"(VODENGINE_[A-Z_]+)\"");
  std::set<std::string> read;
  for (const char* folder : {"src", "platform", "tools"}) {
    // A missing folder makes the iterator throw, which fails the test rather than searching
    // nothing.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VOD_SOURCE_DIR) / folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = Read(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), variable); it != std::sregex_iterator(); ++it)
        read.insert((*it)[1]);
    }
  }
  ASSERT_TRUE(read.count("VODENGINE_LOG") && read.count("VODENGINE_INSTALLATION")) << "the search finds the variables";
  for (const std::string& name : read)
    EXPECT_NE(environment.find(".B " + Roff(name) + "\n"), std::string::npos) << name << " is read but not in ENVIRONMENT";
}

}  // namespace
}  // namespace vodplay_test
