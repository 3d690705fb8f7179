// Finding the drop file in a directory: by node, by the BBS's numbering, in any case.
#include "drop/drop_file_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace drop {
namespace {

// Runs the drop file search over small directory trees and checks which file it picks, or whether
// it refuses or reports nothing found. DorinfoNamesForNode supplies the names a node number may
// have, and FindDropFile is then tried with those names in conflict, with and without signs of
// which BBS wrote them. Further cases cover the order of preference, a path to a single file, and
// DOS drive letters. Each case builds its own temporary directory, so files from one case cannot
// sway another.
TEST(DropFileSearchTest, NodeNamesAsTheBbsesWriteThem) {
  struct Case {
    int node;
    std::vector<std::string> names;
  };
  // Up to node 9 the numberings agree on one name. From 10 on there are three: ENiGMA's (10 is 0,
  // 11 is A, 36 is Z), Synchronet's hexadecimal (10 is A, 16 is 10, 36 is 24) and plain decimal.
  // Node 37 is past ENiGMA's Z, which leaves 25 and 37. Node 0 has no name at all.
  const Case kCases[] = {
      {1, {"DORINFO1.DEF"}},
      {9, {"DORINFO9.DEF"}},
      {10, {"DORINFO0.DEF", "DORINFOA.DEF", "DORINFO10.DEF"}},
      {11, {"DORINFOA.DEF", "DORINFOB.DEF", "DORINFO11.DEF"}},
      {15, {"DORINFOE.DEF", "DORINFOF.DEF", "DORINFO15.DEF"}},
      {16, {"DORINFOF.DEF", "DORINFO10.DEF", "DORINFO16.DEF"}},
      {36, {"DORINFOZ.DEF", "DORINFO24.DEF", "DORINFO36.DEF"}},
      {37, {"DORINFO25.DEF", "DORINFO37.DEF"}},
      {0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(DorinfoNamesForNode(c.node), c.names);
  }
}

TEST(DropFileSearchTest, ANodeFileIsTakenOnlyWhereItsNumberingIsKnown) {
  // Chosen to clash: A, B and 10 each belong to different nodes depending on the numbering.
  const std::vector<std::string> kNodeFiles = {"DORINFO1.DEF", "DORINFO2.DEF", "DORINFOA.DEF", "DORINFOB.DEF",
                                               "DORINFO10.DEF"};
  enum class Bbs { Unknown, SynchronetFiles, SynchronetDoor32, Enigma };
  struct Case {
    Bbs bbs;
    std::optional<int> node;
    std::string chosen;  // "" for a refusal
  };
  // Node 3 is refused even though DORINFO1.DEF is there, because other nodes' files lie beside it.
  // Node 11 shows the effect of knowing the BBS: B under Synchronet, A under ENiGMA, a refusal
  // otherwise.
  const Case kCases[] = {
      {Bbs::Unknown, {}, "DORINFO1.DEF"},
      {Bbs::Unknown, 1, "DORINFO1.DEF"},
      {Bbs::Unknown, 2, "DORINFO2.DEF"},
      {Bbs::Unknown, 10, ""},  // A is Synchronet's 10, 10 the decimal 10
      {Bbs::Unknown, 11, ""},  // A is ENiGMA's 11, B Synchronet's
      {Bbs::Unknown, 16, ""},  // 10 is Synchronet's 16
      {Bbs::Unknown, 3, ""},
      {Bbs::SynchronetFiles, 10, "DORINFOA.DEF"},
      {Bbs::SynchronetFiles, 11, "DORINFOB.DEF"},
      {Bbs::SynchronetFiles, 16, "DORINFO10.DEF"},
      {Bbs::SynchronetFiles, 2, "DORINFO2.DEF"},
      {Bbs::SynchronetDoor32, 11, "DORINFOB.DEF"},
      {Bbs::Enigma, 11, "DORINFOA.DEF"},
      {Bbs::Enigma, 12, "DORINFOB.DEF"},
      {Bbs::Enigma, 10, ""},  // ENiGMA's 10 is DORINFO0.DEF, not here
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("BBS " + std::to_string(static_cast<int>(c.bbs)) + ", node " +
                 (c.node ? std::to_string(*c.node) : std::string("none")));
    testing_support::TempDir dir;
    // The directory sits two levels below bbs because the marker files written below,
    // ctrl/main.ini and package.json, belong to the BBS's root and not to the node directory.
    const std::string node_dir = "bbs/drop/node";
    for (const std::string& name : kNodeFiles) dir.Write(node_dir + "/" + name, name + "\r\n");
    if (c.bbs == Bbs::SynchronetFiles) dir.Write("bbs/ctrl/main.ini", "name=Test\n");
    if (c.bbs == Bbs::Enigma) dir.Write("bbs/package.json", "{\n  \"name\": \"enigma-bbs\",\n}\n");
    // Here the only sign of the BBS is the fourth line of a DOOR32.SYS in the node directory
    // itself.
    if (c.bbs == Bbs::SynchronetDoor32) {
      dir.Write(node_dir + "/door32.sys", "0\n-1\n0\nSynchronet BBS for Linux  Version 3.22a\n1\nJ\nJ\n1\n1\n1\n11\n");
    }
    const DropFileSearch search = FindDropFile(platform::Files(), (dir.Path() / node_dir).string(), c.node);
    if (c.chosen.empty()) {
      EXPECT_FALSE(search.found);
      EXPECT_NE(search.refusal.find("--node"), std::string::npos) << search.refusal;
      EXPECT_NE(search.refusal.find("DORINFO10.DEF"), std::string::npos) << "the files named: " << search.refusal;
      continue;
    }
    ASSERT_TRUE(search.found) << search.refusal;
    EXPECT_EQ(search.found->path, (dir.Path() / node_dir / c.chosen).string());
  }
}

TEST(DropFileSearchTest, ChoosesAsASysopExpects) {
  const std::string kDoor32Node3 = "2\r\n5\r\n38400\r\nBBS\r\n1\r\nJohn\r\nJ\r\n10\r\n60\r\n1\r\n3\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in the node directory
    std::optional<int> node;
    std::string chosen;              // "" for none
    // Compared only when a file is chosen; in the rows with "" it is a filler.
    Format format;
    bool refused;
    // Also true when DOOR32.SYS is itself the file chosen.
    bool door32_beside;
  };
  // A lone DORINFO file is taken whatever its number, so DORINFO7.DEF serves node 4. With two
  // files and neither DORINFO1.DEF nor a match for the node, the search refuses instead of
  // guessing.
  const Case kCases[] = {
      {"the node's own before DORINFO1.DEF", {"DORINFO1.DEF", "DORINFO2.DEF", "DOOR32.SYS"}, 2, "DORINFO2.DEF",
       Format::Dorinfo, false, true},
      {"DORINFO1.DEF with no node", {"DORINFO1.DEF", "DORINFO2.DEF"}, {}, "DORINFO1.DEF", Format::Dorinfo,
       false, false},
      {"DORINFO1.DEF alone, for any node", {"dorinfo1.def"}, 5, "dorinfo1.def", Format::Dorinfo, false,
       false},
      {"lower case, by node", {"dorinfo2.def", "dorinfo3.def"}, 3, "dorinfo3.def", Format::Dorinfo, false,
       false},
      {"node from DOOR32.SYS", {"DORINFO2.DEF", "DORINFO3.DEF", "door32.sys"}, {}, "DORINFO3.DEF",
       Format::Dorinfo, false, true},
      {"the only one", {"DORINFO7.DEF", "CONFIG.RA"}, {}, "DORINFO7.DEF", Format::Dorinfo, false, false},
      {"the only one, other node", {"DORINFO7.DEF"}, 4, "DORINFO7.DEF", Format::Dorinfo, false, false},
      {"DOOR32.SYS alone", {"Door32.Sys"}, {}, "Door32.Sys", Format::Door32, false, true},
      {"several, no node", {"DORINFO2.DEF", "DORINFO3.DEF"}, {}, "", Format::Dorinfo, true, false},
      {"several, none for the node", {"DORINFO2.DEF", "DORINFO3.DEF"}, 4, "", Format::Dorinfo, true, false},
      {"nothing", {"CONFIG.RA"}, {}, "", Format::Dorinfo, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    for (const std::string& name : c.files) {
      // The digits are the same in any case, so this catches "Door32.Sys" as well; no DORINFO name
      // in the table contains 32.
      dir.Write("node/" + name, name.find("32") != std::string::npos ? kDoor32Node3 : "BBS\r\n");
    }
    const DropFileSearch search = FindDropFile(platform::Files(), (dir.Path() / "node").string(), c.node);
    // A refusal means there were candidates but no way to choose; an empty directory fills
    // not_found instead and leaves the refusal empty.
    EXPECT_EQ(!search.refusal.empty(), c.refused) << search.refusal;
    EXPECT_EQ(search.door32.has_value(), c.door32_beside);
    if (c.chosen.empty()) {
      EXPECT_FALSE(search.found);
      if (!c.refused) {
        EXPECT_NE(search.not_found.find("DOOR32.SYS"), std::string::npos) << search.not_found;
      } else {
        EXPECT_NE(search.refusal.find("DORINFO2.DEF and DORINFO3.DEF"), std::string::npos) << search.refusal;
        EXPECT_NE(search.refusal.find("--node"), std::string::npos) << search.refusal;
      }
      continue;
    }
    ASSERT_TRUE(search.found);
    EXPECT_EQ(search.found->path, (dir.Path() / "node" / c.chosen).string());
    EXPECT_EQ(search.found->format, c.format);
  }
}

TEST(DropFileSearchTest, AFileIsTakenAsGivenWithADoor32SysBesideIt) {
  testing_support::TempDir dir;
  dir.Write("n/odd.name", "x\r\n");
  dir.Write("n/DOOR32.SYS", "2\r\n");
  // A path to a file skips the choice by name: "odd.name" is read as DORINFO, and the directory is
  // still looked through for a DOOR32.SYS.
  DropFileSearch search = FindDropFile(platform::Files(), (dir.Path() / "n" / "odd.name").string(), {});
  ASSERT_TRUE(search.found);
  EXPECT_EQ(search.found->format, Format::Dorinfo);
  ASSERT_TRUE(search.door32);
  EXPECT_EQ(search.door32->name, (dir.Path() / "n" / "DOOR32.SYS").string());

  search = FindDropFile(platform::Files(), (dir.Path() / "n" / "missing").string(), {});
  EXPECT_FALSE(search.found);
  EXPECT_NE(search.not_found.find("does not exist"), std::string::npos);
}

TEST(DropFileSearchTest, DriveLettersAreMapped) {
  testing_support::TempDir dir;
  dir.Write("ra/dorinfo1.def", "x\r\n");
  platform::Files files;
  // The mapping must be in place before the search. "C:\\RA" then leads to the directory "ra"
  // under the temporary one, and the path found has the spelling on disk, not the one asked for.
  files.MapDrive('C', dir.Path().string());
  const DropFileSearch search = FindDropFile(files, "C:\\RA", {});
  ASSERT_TRUE(search.found);
  EXPECT_EQ(search.found->path, (dir.Path() / "ra" / "dorinfo1.def").string());
}

}  // namespace
}  // namespace drop
