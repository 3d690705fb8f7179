// quorva-sample DIR, as a sysop who installed the door runs it: a sample BBS
// in a new or empty directory, and nothing touched anywhere else.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/door_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::ReadFile;

// An exit code of -1 means that popen failed or that the shell did not exit normally.
struct Outcome {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// The arguments are shell text, so callers quote their own paths and an empty string passes no
// argument at all. The exit code is returned without being judged, since the refusal cases expect
// a nonzero one.
Outcome RunSample(const std::string& arguments) {
  const std::string command = "'" + (BuildDir() / "quorva-sample").string() + "' " + arguments + " 2>&1";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, got);
  const int status = ::pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(QuorvaSampleTest, WritesTheBuildsSampleIntoANewOrEmptyDirectory) {
  testing_support::TempDir dir;
  fs::create_directory(dir.Path() / "empty");
  // The first target lacks its parent directories too, so the tool has to create the whole chain;
  // the second already exists with nothing in it.
  for (const char* target : {"new/below/new", "empty"}) {
    SCOPED_TRACE(target);
    const fs::path sample = dir.Path() / target;
    const Outcome outcome = RunSample("'" + sample.string() + "'");
    ASSERT_EQ(outcome.exit_code, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("cd " + sample.string() + " && quorva RA"), std::string::npos) << outcome.output;
    for (const char* file : {"RA/DORINFO1.DEF", "RA/CONFIG.RA", "RA/LASTCALL.BBS"}) {
      const std::string written = ReadFile(sample / file);
      // Checked apart from the comparison below, which two empty files would satisfy.
      EXPECT_FALSE(written.empty()) << file;
      EXPECT_EQ(written, ReadFile(BuildDir() / "sample" / file)) << file;
    }
    // Fatal, because file_size throws when the file does not exist.
    ASSERT_TRUE(fs::exists(sample / "RA" / "RA.LOG"));
    EXPECT_EQ(fs::file_size(sample / "RA" / "RA.LOG"), 0u) << "the door only appends to a log that exists";
  }
}

TEST(QuorvaSampleTest, RefusesWhatMayBeARealBbsAndBadCommandLines) {
  testing_support::TempDir dir;
  const std::string config = "a sysop's own CONFIG.RA";
  dir.Write("bbs/RA/CONFIG.RA", config);
  dir.Write("plain-file", "x");
  const std::string bbs = "'" + (dir.Path() / "bbs").string() + "'";
  const std::string file = "'" + (dir.Path() / "plain-file").string() + "'";
  struct Case {
    const char* what;
    std::string arguments;
    int exit_code;
    const char* says;
  };
  // Exit code 1 goes with a target that is refused, 2 with a command line that is not exactly one
  // directory; the latter must also print the usage line.
  const Case kCases[] = {
      {"a directory with files", bbs, 1, "is not empty"},
      {"a file", file, 1, "is not a directory"},
      {"no directory", "", 2, "usage: quorva-sample DIR"},
      {"two directories", bbs + " " + bbs, 2, "usage: quorva-sample DIR"},
      {"an option", "--force " + bbs, 2, "usage: quorva-sample DIR"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = RunSample(c.arguments);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
    // After every case, including those that fail on the command line, both existing files must be
    // unchanged. LASTCALL.BBS is one of the files a successful run writes, so its absence shows
    // that the refusal came before the sample was partly written.
    EXPECT_EQ(ReadFile(dir.Path() / "bbs/RA/CONFIG.RA"), config);
    EXPECT_FALSE(fs::exists(dir.Path() / "bbs/RA/LASTCALL.BBS"));
    EXPECT_EQ(ReadFile(dir.Path() / "plain-file"), "x");
  }
}

}  // namespace
