// The manual page against the door's own usage text: whatever `quorva --help`
// names, the page documents, so an option added to one and not the other fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/start_up.h"
#include "tests/support/door_binary.h"

namespace {

using testing_support::BuildDir;
using testing_support::ReadFile;
using testing_support::SourceDir;

// The door's standard output for one argument; a failure when it does not exit 0.
std::string DoorOutput(const std::string& argument) {
  // The argument goes into the shell command unquoted, and stdin is /dev/null, so a door that
  // reads it gets end of file instead of waiting. Only standard output is captured.
  const std::string command = "'" + (BuildDir() / "quorva").string() + "' " + argument + " </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[4096];
  // Reads to end of file before pclose, so the door can finish writing and its exit status is its
  // own.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  const int status = ::pclose(pipe);
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value; the caller still gets whatever was read.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": status " << status;
  return output;
}

// One line of the page as it reads: font changes and the quoting of "-", "\"
// and the zero-width escapes taken out; a font macro's arguments joined.
std::string PlainText(const std::string& line) {
  static const std::regex kFontMacro(R"(^\.(B|I|BI|IB|BR|RB|IR|RI)\s+(.*)$)");
  std::string text = line;
  std::smatch macro;
  if (std::regex_match(line, macro, kFontMacro)) {
    const bool alternating = macro[1].length() == 2;
    text.clear();
    std::istringstream arguments(macro[2].str());
    std::string argument;
    // Skipping blanks first makes trailing spaces end the loop instead of yielding an empty last
    // argument.
    while (arguments >> std::ws && !arguments.eof()) {
      if (arguments.peek() == '"') {
        arguments.get();
        std::getline(arguments, argument, '"');
      } else {
        arguments >> argument;
      }
      // Two-letter macros alternate fonts within one word, so their arguments join without a
      // space: ".BR quorva (1)" reads "quorva(1)", while ".B a b" reads "a b".
      if (!alternating && !text.empty()) text += ' ';
      text += argument;
    }
  }
  // The two-character and bracketed font names are tried before the single character; otherwise
  // "\f(CW" would lose only "\f(" and leave "CW" in the text.
  text = std::regex_replace(text, std::regex(R"(\\f(\(..|\[[^\]]*\]|.))"), "");
  text = std::regex_replace(text, std::regex(R"(\\[&|c])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  // This comes last because it creates a bare backslash: done earlier, "\e-" would become "\-" and
  // then lose its backslash to the hyphen rule.
  text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
  return text;
}

// The page by section: each section's text and its tagged paragraphs' tags.
struct ManualPage {
  std::string title_line;
  std::map<std::string, std::string> text;
  std::map<std::string, std::vector<std::string>> tags;
};

// A small state machine over the source lines: .SH selects the section, and the first line after
// .TP that is neither of those two macros becomes a tag. A tag line also goes into the section's
// text, so a text search finds it too. Lines before the first .SH are filed under the empty
// section name.
ManualPage ReadManualPage(const std::string& source) {
  ManualPage page;
  std::istringstream lines(source);
  std::string line;
  std::string section;
  bool tag_next = false;
  while (std::getline(lines, line)) {
    // Kept raw, with its quotes, because the version test looks for the quoted version in it.
    if (line.rfind(".TH ", 0) == 0) page.title_line = line;
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      if (section.size() >= 2 && section.front() == '"') section = section.substr(1, section.size() - 2);
      continue;
    }
    if (line == ".TP") {
      tag_next = true;
      continue;
    }
    const std::string text = PlainText(line);
    if (tag_next) page.tags[section].push_back(text);
    tag_next = false;
    page.text[section] += text + "\n";
  }
  return page;
}

std::set<std::string> AllMatches(const std::string& text, const std::regex& pattern, int group = 0) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.insert((*it)[group].str());
  }
  return found;
}

// True when some tag starts with `word` as a whole word.
bool HasTag(const std::vector<std::string>& tags, const std::string& word) {
  // A prefix match alone is not enough: for "--help", the tag "--helper" is passed over, while
  // "--help" and "--help, -h" count. The word must open the tag, so "-h, --help" does not match.
  for (const std::string& tag : tags) {
    if (tag.rfind(word, 0) != 0) continue;
    const std::string_view after = std::string_view(tag).substr(word.size());
    if (after.empty() || after.front() == '=' || after.front() == ' ' || after.front() == ',') return true;
  }
  return false;
}

class ManualPageTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the door runs and the page is parsed again every
  // time.
  ManualPageTest()
      : usage_(DoorOutput("--help")), page_(ReadManualPage(ReadFile(SourceDir() / "docs" / "quorva.1"))) {}

  std::string usage_;
  ManualPage page_;
};

TEST_F(ManualPageTest, EveryOptionOfTheUsageHasAnEntryAndNoEntryIsStale) {
  // Group 2 is the option alone; group 1 demands a start of text or a character that is neither a
  // hyphen nor a word character, so the "--b" inside "a--b" is not taken.
  const std::set<std::string> options = AllMatches(usage_, std::regex(R"((^|[^-\w])(--[a-z][a-z0-9-]*))"), 2);
  ASSERT_TRUE(options.contains("--help")) << usage_;
  // Indexing a missing section creates an empty list, so each option is then reported as having no
  // entry.
  const std::vector<std::string>& entries = page_.tags["OPTIONS"];
  for (const std::string& option : options) {
    EXPECT_TRUE(HasTag(entries, option)) << option << " has no entry in OPTIONS";
  }
  for (const std::string& entry : entries) {
    // Tags for values such as stdio share this section and are skipped; "--name=VALUE" is cut to
    // "--name" before the lookup.
    if (entry.rfind("--", 0) != 0) continue;
    const std::string option = entry.substr(0, entry.find_first_of("= ,"));
    EXPECT_TRUE(options.contains(option)) << option << " is in the page, not in --help";
  }
}

TEST_F(ManualPageTest, EveryKindOfLineAndVariableOfTheUsageIsDocumented) {
  // Usage rows such as "  socket:FD   telnet on ...": a value an option takes.
  const std::set<std::string> forms = AllMatches(usage_, std::regex(R"((^|\n)  ([a-z][a-z0-9]*(:[A-Z:]+)?)  )"), 2);
  // Without a form known to be there, a pattern that matched nothing would let the loop below pass
  // without checking anything.
  ASSERT_TRUE(forms.contains("stdio")) << usage_;
  for (const std::string& form : forms) EXPECT_TRUE(HasTag(page_.tags["OPTIONS"], form)) << form << " has no entry";

  const std::set<std::string> variables = AllMatches(usage_, std::regex(R"(DOOR_[A-Z0-9_]+)"));
  ASSERT_TRUE(variables.contains("DOOR_SCREEN_DUMP")) << usage_;
  for (const std::string& variable : variables) {
    EXPECT_NE(page_.text["ENVIRONMENT"].find(variable), std::string::npos) << variable << " is not in ENVIRONMENT";
  }
}

TEST_F(ManualPageTest, TitleNamesTheVersionAndExitStatusTheRefusal) {
  std::string version = DoorOutput("--version");
  // The printed line end has to go before the exact comparison and the search for the version
  // between quotes.
  if (!version.empty() && version.back() == '\n') version.pop_back();
  EXPECT_EQ(version, platform::host::kVersionText);
  EXPECT_NE(page_.title_line.find("\"" + version + "\""), std::string::npos) << page_.title_line;
  EXPECT_TRUE(HasTag(page_.tags["EXIT STATUS"], std::to_string(platform::host::kStartUpRefused)));
}

}  // namespace
