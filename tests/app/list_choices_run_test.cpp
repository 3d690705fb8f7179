// --hide-sysop, --hide, --collapse and --max in a whole remote run: the rows a
// caller receives, their numbers and the totals line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/options.h"
#include "app/ra_records.h"
#include "tests/app/app_fixture.h"
#include "tests/app/fresh_remote_run.h"

namespace app {
namespace {

// Builds one stored call. Baud is 2400 for each record, the same rate that ListRow prints, and the
// attribute byte keeps its default, so hiding in these tests comes from the options alone.
LastCallRecord Call(const std::string& name, const std::string& handle, std::uint8_t node, std::int32_t times,
                    const std::string& log_on, const std::string& log_off, const std::string& location) {
  LastCallRecord record;
  record.Node = node;
  record.CallerName = name;
  record.CallerHandle = handle;
  record.Location = location;
  record.Baud = 2400;
  record.Times = times;
  record.LogOn = log_on;
  record.LogOff = log_off;
  return record;
}

// The day of a sysop who tries the door between callers: their own calls
// under two spellings, a test account and a co-sysop to keep off the list,
// and a caller with three calls.
std::vector<LastCallRecord> Day() {
  // The calls stand in log-on order, and "latest" in the cases below means last in this order.
  // Bob's last call differs from his first two in node and location, so a joined row shows which
  // call it was taken from. Cat's count of 1 is the one the list draws as "New!".
  return {
      Call("Sam Sysop", "Sammy", 1, 900, "07:00", "07:05", "Home"),
      Call("Ann Archer", "Archer", 2, 12, "07:10", "07:30", "Anchorage"),
      Call("SAM SYSOP", "sammy", 1, 901, "07:40", "07:45", "Home"),
      Call("Bob Baker", "Bobby", 3, 3, "07:50", "08:00", "Boston"),
      Call("Tess Test", "TestAcct", 4, 40, "08:05", "08:10", "Lab"),
      Call("Bob Baker", "Bobby", 3, 4, "08:20", "08:30", "Boston"),
      Call("Cat Cole", "Kitty", 2, 1, "08:40", "08:50", "Cairo"),
      Call("Cody Cosysop", "CoSys", 5, 50, "09:00", "09:10", "Calgary"),
      Call("Bob Baker", "Bobby", 6, 5, "09:20", "09:40", "Bristol"),
      Call("Dee Dunn", "Dee", 1, 7, "09:45", "09:50", "Denver"),
  };
}

// A row as the list draws it: number and name, node, rate, log-on, log-off,
// times called, location.
std::string ListRow(int number, const std::string& name, int node, const std::string& log_on,
                    const std::string& log_off, const std::string& times, const std::string& location) {
  // The format comes to exactly 80 columns when each text fits its field, which is what RowText
  // returns, so a row is compared whole, trailing spaces included. A longer text is cut by
  // snprintf at 95 characters instead of running past the buffer, and the comparison then fails.
  char text[96];
  std::snprintf(text, sizeof text, "%02d %-18s  %02d   2400      %s  %s   %-6s %-20s", number, name.c_str(), node,
                log_on.c_str(), log_off.c_str(), times.c_str(), location.c_str());
  return text;
}

class ListChoicesRunTest : public AppTest {};

// Runs the whole door once per case, then checks the same rows twice: on the local screen as it
// stood at the prompt, and in the bytes sent down the caller's line.
TEST_F(ListChoicesRunTest, EachChoiceAloneAndTogether) {
  using Given = std::vector<std::pair<std::string, std::string>>;
  // The options are a list of pairs and not a map, because --hide may be given twice and must add
  // up. An option that takes no value is paired with "". The number of expected rows is also the
  // number expected in the totals line.
  struct Case {
    const char* what;
    Given options;
    std::vector<std::string> rows;
  };
  const std::string ann = "Ann Archer", bob = "Bob Baker", cat = "Cat Cole", dee = "Dee Dunn";
  // Collapsing puts a row where the latest call stood: Bob's calls of 07:50, 08:20 and 09:20
  // become one row from 07:50 to 09:40 with node 6, count 5 and Bristol. The last case fixes the
  // order of steps. Hiding leaves Ann, Bob, Bob, Cat, Bob and Dee, collapsing makes that Ann, Cat,
  // Bob and Dee, and the latest three are Cat, Bob and Dee. Cutting before collapsing would give
  // Bob a log-on of 09:20.
  const Case kCases[] = {
      {"none",
       {},
       {ListRow(1, "Sam Sysop", 1, "07:00", "07:05", "900", "Home"),
        ListRow(2, ann, 2, "07:10", "07:30", "12", "Anchorage"),
        ListRow(3, "SAM SYSOP", 1, "07:40", "07:45", "901", "Home"),
        ListRow(4, bob, 3, "07:50", "08:00", "3", "Boston"),
        ListRow(5, "Tess Test", 4, "08:05", "08:10", "40", "Lab"),
        ListRow(6, bob, 3, "08:20", "08:30", "4", "Boston"),
        ListRow(7, cat, 2, "08:40", "08:50", "New!", "Cairo"),
        ListRow(8, "Cody Cosysop", 5, "09:00", "09:10", "50", "Calgary"),
        ListRow(9, bob, 6, "09:20", "09:40", "5", "Bristol"),
        ListRow(10, dee, 1, "09:45", "09:50", "7", "Denver")}},
      {"the sysop by name and handle, any case",
       {{"--hide-sysop", ""}},
       {ListRow(1, ann, 2, "07:10", "07:30", "12", "Anchorage"), ListRow(2, bob, 3, "07:50", "08:00", "3", "Boston"),
        ListRow(3, "Tess Test", 4, "08:05", "08:10", "40", "Lab"), ListRow(4, bob, 3, "08:20", "08:30", "4", "Boston"),
        ListRow(5, cat, 2, "08:40", "08:50", "New!", "Cairo"),
        ListRow(6, "Cody Cosysop", 5, "09:00", "09:10", "50", "Calgary"),
        ListRow(7, bob, 6, "09:20", "09:40", "5", "Bristol"), ListRow(8, dee, 1, "09:45", "09:50", "7", "Denver")}},
      {"a handle and a name in mixed case, over two options",
       {{"--hide", "tESTaCCT"}, {"--hide", " cody COSYSOP "}},
       {ListRow(1, "Sam Sysop", 1, "07:00", "07:05", "900", "Home"),
        ListRow(2, ann, 2, "07:10", "07:30", "12", "Anchorage"),
        ListRow(3, "SAM SYSOP", 1, "07:40", "07:45", "901", "Home"),
        ListRow(4, bob, 3, "07:50", "08:00", "3", "Boston"), ListRow(5, bob, 3, "08:20", "08:30", "4", "Boston"),
        ListRow(6, cat, 2, "08:40", "08:50", "New!", "Cairo"), ListRow(7, bob, 6, "09:20", "09:40", "5", "Bristol"),
        ListRow(8, dee, 1, "09:45", "09:50", "7", "Denver")}},
      {"one row a caller, at their latest call, from their first log-on",
       {{"--collapse", ""}},
       {ListRow(1, ann, 2, "07:10", "07:30", "12", "Anchorage"),
        ListRow(2, "SAM SYSOP", 1, "07:00", "07:45", "901", "Home"),
        ListRow(3, "Tess Test", 4, "08:05", "08:10", "40", "Lab"),
        ListRow(4, cat, 2, "08:40", "08:50", "New!", "Cairo"),
        ListRow(5, "Cody Cosysop", 5, "09:00", "09:10", "50", "Calgary"),
        ListRow(6, bob, 6, "07:50", "09:40", "5", "Bristol"), ListRow(7, dee, 1, "09:45", "09:50", "7", "Denver")}},
      {"the latest three",
       {{"--max", "3"}},
       {ListRow(1, "Cody Cosysop", 5, "09:00", "09:10", "50", "Calgary"),
        ListRow(2, bob, 6, "09:20", "09:40", "5", "Bristol"), ListRow(3, dee, 1, "09:45", "09:50", "7", "Denver")}},
      {"more than there are",
       {{"--max", "25"}, {"--hide-sysop", ""}, {"--hide", "Dee,tess test,Kitty"}},
       {ListRow(1, ann, 2, "07:10", "07:30", "12", "Anchorage"), ListRow(2, bob, 3, "07:50", "08:00", "3", "Boston"),
        ListRow(3, bob, 3, "08:20", "08:30", "4", "Boston"),
        ListRow(4, "Cody Cosysop", 5, "09:00", "09:10", "50", "Calgary"),
        ListRow(5, bob, 6, "09:20", "09:40", "5", "Bristol")}},
      {"all four: hide, then collapse, then the latest three",
       {{"--max", "3"}, {"--collapse", ""}, {"--hide", "testacct,CODY cosysop"}, {"--hide-sysop", ""}},
       {ListRow(1, cat, 2, "08:40", "08:50", "New!", "Cairo"), ListRow(2, bob, 6, "07:50", "09:40", "5", "Bristol"),
        ListRow(3, dee, 1, "09:45", "09:50", "7", "Denver")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    // The door is started with the relative path "BBS", so the current directory has to be this
    // case's own before it runs.
    std::filesystem::current_path(dir.Path());
    dir.Write("BBS/DORINFO1.DEF", DropFile(2400));
    dir.Write("BBS/CONFIG.RA", ConfigBytes());
    dir.Write("BBS/LASTCALL.BBS", LastCallBytes(Day()));
    dir.Write("RA.LOG", "");
    // Must come before ApplyOptions: the constructor resets State, and options applied earlier
    // would be lost. Declared after dir, it is also destroyed first.
    FreshRemoteRun run;
    std::string error;
    ASSERT_TRUE(ApplyOptions(c.options, error)) << error;
    EXPECT_EQ(run.Run(), 0);
    // A failed assertion inside ExpectPage leaves that function only, so the checks of the sent
    // text below still run.
    run.ExpectPage(c.rows, "Test Board");
    // What the caller's line carried: the same totals, and no row of a call
    // left off ("Sam Sysop" is on the closing screen whatever the list shows).
    const std::string sent = run.sim.fossil.Sent();
    EXPECT_NE(sent.find("Total of " + std::to_string(c.rows.size()) + " Callers to Test Board"), std::string::npos);
    for (const char* name : {"SAM SYSOP", "Tess Test", "Cody Cosysop", "Cat Cole", "Dee Dunn"}) {
      // The expected rows decide what the line may carry, so the check works both ways. With --max
      // 3, Cody Cosysop and Dee Dunn must be found in the sent text, and the other three names
      // must be missing from it.
      const bool listed = std::any_of(c.rows.begin(), c.rows.end(),
                                      [&](const std::string& row) { return row.find(name) != std::string::npos; });
      EXPECT_EQ(sent.find(name) != std::string::npos, listed) << name;
    }
  }
  // Moves the process back to the fixture's directory, since the last case's TempDir is gone by
  // now.
  std::filesystem::current_path(dir_.Path());
}

}  // namespace
}  // namespace app
