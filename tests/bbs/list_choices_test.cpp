/*
 * Checks how a day's calls are hidden, joined and cut to a list, and how the command-line options
 * that ask for this are read. A day starts as a table of CallSpec, MakeCall turns each entry into
 * a Call, ChooseRows picks the rows, and Listed writes them as numbered strings, so that a whole
 * list is compared as text. MakeCall derives rate and location from node and count, and RowText
 * works them out again to catch a row mixed from two calls. The option tests go through Parsed,
 * which takes options in order and stops at the first error.
 */
#include "bbs/list_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bbs {
namespace {

// Entries are filled by position, so the order of these fields is the order of the columns in the
// tables below. An empty handle stands for a caller without one.
struct CallSpec {
  const char* name;
  const char* handle;
  std::uint16_t node;
  const char* log_on;
  const char* log_off;  // "" with online: still on
  bool online;
  std::int32_t times;
  bool first_call;
};

// Rate and location tell which call they came from, for rows that join calls.
std::string LocationOf(std::uint16_t node, std::int32_t times) {
  // Gives a text that belongs to one node and count, such as "Node 2, call 10", so a location
  // shows its origin.
  return "Node " + std::to_string(node) + ", call " + std::to_string(times);
}

Call MakeCall(const CallSpec& spec) {
  Call call;
  call.Node = spec.node;
  call.Name = spec.name;
  call.Handle = spec.handle;
  // The rate is the node times 9600, so calls on different nodes have different rates: 19200 for
  // node 2, 38400 for node 4.
  call.Rate = std::uint32_t{spec.node} * 9600;
  call.LogOn = spec.log_on;
  call.LogOff = spec.log_off;
  call.Online = spec.online;
  call.Times = spec.times;
  call.FirstCall = spec.first_call;
  call.Location = LocationOf(spec.node, spec.times);
  return call;
}

// A row as the caller would read it: its number, then the columns the
// choices change; the rate and location must come from the same call as the
// node and the count.
std::string RowText(std::size_t number, const Call& row) {
  // Numbers below 10 get a leading zero. An online call shows "online" whatever its LogOff holds,
  // and a missing node or count reads as 0.
  std::string text = (number < 10 ? "0" : "") + std::to_string(number) + " " + row.Name.String() + "/" +
                     row.Handle.String() + " n" + std::to_string(row.Node.value_or(0)) + " " + row.LogOn.String() +
                     "-" + (row.Online ? "online" : row.LogOff.String()) + " x" + std::to_string(row.Times.value_or(0)) +
                     (row.FirstCall ? " New!" : "");
  // Node and count serve as the reference for the other two. Bob's joined row with n4 and x12 must
  // have rate 38400 and location "Node 4, call 12". A rate left over from his first call, 19200,
  // would add a remark to the text and fail the comparison.
  const std::uint16_t node = row.Node.value_or(0);
  if (row.Rate != std::uint32_t{node} * 9600u) text += " (rate of another call)";
  if (row.Location.String() != LocationOf(node, row.Times.value_or(0))) text += " (location of another call)";
  return text;
}

// Numbers come from a row's place in the chosen list, not in the day, so hidden calls leave no
// gaps.
std::vector<std::string> Listed(const std::vector<Call>& rows) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < rows.size(); ++i) texts.push_back(RowText(i + 1, rows[i]));
  return texts;
}

// The sysop's name as the store has it: Åsa Ödegård; their calls spell it in other cases.
const Text kSysop = "\x8Fsa \x99" "deg\x86rd";

// One day on a small board, in log-on order.
std::vector<Call> Day() {
  // Covers the cases that decide who is the same caller: Bob's three calls and Ann's two differ at
  // most in letter case, while Carol's two share a name but not a handle. The sysop turns up once
  // by name and once as a handle with spaces around it.
  const CallSpec specs[] = {
      {"\x86SA \x94" "DEG\x86RD", "Sysop", 1, "07:55", "08:10", false, 900, false},  // the sysop by name
      {"Bob Smith", "Bobby", 2, "08:30", "08:45", false, 10, false},
      {"J\x81rgen M\x81ller", "Juergen", 3, "09:00", "09:05", false, 4, false},  // Jürgen Müller
      {"Carol Co", "CoSysop", 1, "09:10", "09:20", false, 77, false},
      {"Carol Co", "Carol", 2, "09:15", "09:18", false, 78, false},  // the same name, another handle
      {"Bob Smith", "Bobby", 3, "09:25", "09:40", false, 11, false},
      {"Ann Other", "Ann", 2, "10:00", "10:20", false, 1, true},
      {"Test Account", " \x8FSA \x99" "DEG\x8FRD ", 1, "10:05", "10:07", false, 300, false},  // the sysop by handle
      {"Ann Other", "ann", 1, "10:30", "10:50", false, 2, false},
      {"BOB SMITH", "BOBBY", 4, "11:00", "", true, 12, false},  // still on
      {"Dave Wu", "", 2, "11:15", "11:30", false, 5, false},
  };
  std::vector<Call> calls;
  for (const CallSpec& spec : specs) calls.push_back(MakeCall(spec));
  return calls;
}

// Sets all four choices by position, to keep the case tables short. An empty most means no limit
// on the rows.
ListChoices Choices(bool hide_sysop, std::vector<CallerName> names, bool collapse, std::optional<std::uint16_t> most) {
  ListChoices choices;
  choices.hide_sysop = hide_sysop;
  choices.hidden_names = std::move(names);
  choices.collapse = collapse;
  choices.max_rows = most;
  return choices;
}

TEST(ChooseRows, EachChoiceAloneAndTogether) {
  // The first entry matches by name and the second by handle, so of Carol's two calls only the one
  // with handle CoSysop goes.
  const std::vector<CallerName> hidden = {"j\x9ARGEN m\x9ALLER", "cosysop"};  // jÜRGEN mÜLLER
  // The literal is split after \x94 because a hex escape takes in all hex digits that follow, and
  // the D and E of DEG are hex digits.
  const std::string sysop_by_name = "\x86SA \x94" "DEG\x86RD/Sysop";
  const std::string test_account = "Test Account/ \x8FSA \x99" "DEG\x8FRD ";
  const std::vector<std::string> every_call = {
      "01 " + sysop_by_name + " n1 07:55-08:10 x900",
      "02 Bob Smith/Bobby n2 08:30-08:45 x10",
      "03 J\x81rgen M\x81ller/Juergen n3 09:00-09:05 x4",
      "04 Carol Co/CoSysop n1 09:10-09:20 x77",
      "05 Carol Co/Carol n2 09:15-09:18 x78",
      "06 Bob Smith/Bobby n3 09:25-09:40 x11",
      "07 Ann Other/Ann n2 10:00-10:20 x1 New!",
      "08 " + test_account + " n1 10:05-10:07 x300",
      "09 Ann Other/ann n1 10:30-10:50 x2",
      "10 BOB SMITH/BOBBY n4 11:00-online x12",
      "11 Dave Wu/ n2 11:15-11:30 x5",
  };
  // Collapsing turns 11 calls into 8 rows: Bob's three become one and Ann's two become one. Bob's
  // row starts at 08:30, his first log-on, and takes everything else from the call on node 4. The
  // steps are hide, collapse, cut. With all four choices, hiding leaves 7 calls, collapsing leaves
  // Carol, Ann, Bob and Dave, and a limit of 2 keeps Bob and Dave. Cutting first would start Bob's
  // row at 11:00.
  struct Case {
    const char* what;
    ListChoices choices;
    std::vector<std::string> rows;
  } const cases[] = {
      {"no choices", {}, every_call},
      {"the sysop by name or handle",
       Choices(true, {}, false, {}),
       {"01 Bob Smith/Bobby n2 08:30-08:45 x10",
        "02 J\x81rgen M\x81ller/Juergen n3 09:00-09:05 x4",
        "03 Carol Co/CoSysop n1 09:10-09:20 x77",
        "04 Carol Co/Carol n2 09:15-09:18 x78",
        "05 Bob Smith/Bobby n3 09:25-09:40 x11",
        "06 Ann Other/Ann n2 10:00-10:20 x1 New!",
        "07 Ann Other/ann n1 10:30-10:50 x2",
        "08 BOB SMITH/BOBBY n4 11:00-online x12",
        "09 Dave Wu/ n2 11:15-11:30 x5"}},
      {"names in other cases, by name and by handle",
       Choices(false, hidden, false, {}),
       {"01 " + sysop_by_name + " n1 07:55-08:10 x900",
        "02 Bob Smith/Bobby n2 08:30-08:45 x10",
        "03 Carol Co/Carol n2 09:15-09:18 x78",
        "04 Bob Smith/Bobby n3 09:25-09:40 x11",
        "05 Ann Other/Ann n2 10:00-10:20 x1 New!",
        "06 " + test_account + " n1 10:05-10:07 x300",
        "07 Ann Other/ann n1 10:30-10:50 x2",
        "08 BOB SMITH/BOBBY n4 11:00-online x12",
        "09 Dave Wu/ n2 11:15-11:30 x5"}},
      {"collapsed: the first log-on, the rest from the latest call",
       Choices(false, {}, true, {}),
       {"01 " + sysop_by_name + " n1 07:55-08:10 x900",
        "02 J\x81rgen M\x81ller/Juergen n3 09:00-09:05 x4",
        "03 Carol Co/CoSysop n1 09:10-09:20 x77",
        "04 Carol Co/Carol n2 09:15-09:18 x78",
        "05 " + test_account + " n1 10:05-10:07 x300",
        "06 Ann Other/ann n1 10:00-10:50 x2",
        "07 BOB SMITH/BOBBY n4 08:30-online x12",
        "08 Dave Wu/ n2 11:15-11:30 x5"}},
      {"more rows allowed than there are calls", Choices(false, {}, false, 65535), every_call},
      {"the latest three", Choices(false, {}, false, 3),
       {"01 Ann Other/ann n1 10:30-10:50 x2", "02 BOB SMITH/BOBBY n4 11:00-online x12",
        "03 Dave Wu/ n2 11:15-11:30 x5"}},
      {"hidden calls do not count towards the most", Choices(true, {}, false, 4),
       {"01 Ann Other/Ann n2 10:00-10:20 x1 New!", "02 Ann Other/ann n1 10:30-10:50 x2",
        "03 BOB SMITH/BOBBY n4 11:00-online x12", "04 Dave Wu/ n2 11:15-11:30 x5"}},
      {"folded calls do not count towards the most", Choices(false, {}, true, 3),
       {"01 Ann Other/ann n1 10:00-10:50 x2", "02 BOB SMITH/BOBBY n4 08:30-online x12",
        "03 Dave Wu/ n2 11:15-11:30 x5"}},
      {"all four", Choices(true, hidden, true, 2),
       {"01 BOB SMITH/BOBBY n4 08:30-online x12", "02 Dave Wu/ n2 11:15-11:30 x5"}},
      {"one row", Choices(true, hidden, true, 1), {"01 Dave Wu/ n2 11:15-11:30 x5"}},
  };
  const std::vector<Call> day = Day();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same constant day, so no case depends on the one before it.
    EXPECT_EQ(Listed(ChooseRows(day, kSysop, c.choices)), c.rows);
  }
}

// An empty name or handle must not count as equal to another empty one. Otherwise a store without
// a sysop's name would hide nameless calls, and collapsing would join the two calls on node 1.
TEST(ChooseRows, EmptyNamesAreNobodysAndLongNamesMatchAsCut) {
  const CallSpec specs[] = {
      {"", "", 1, "08:00", "08:10", false, 3, false},
      {"Eve Nohandle", "", 2, "08:20", "08:30", false, 4, false},
      {"", "", 1, "09:00", "09:10", false, 5, false},
      {"Maximilian Alexander von Habsburg-L", "Max", 2, "09:30", "09:40", false, 6, false},  // cut at 35
  };
  std::vector<Call> day;
  for (const CallSpec& spec : specs) day.push_back(MakeCall(spec));
  // Each case brings its own sysop's name. The long one matches only if its leading spaces go
  // before it is cut to 35 characters. Cut first, it would keep just 33 characters of the name and
  // differ from the stored call.
  struct Case {
    const char* what;
    Text sysop;
    ListChoices choices;
    std::vector<std::string> rows;
  } const cases[] = {
      {"a store without a sysop's name hides nobody", "", Choices(true, {}, false, {}),
       {"01 / n1 08:00-08:10 x3", "02 Eve Nohandle/ n2 08:20-08:30 x4", "03 / n1 09:00-09:10 x5",
        "04 Maximilian Alexander von Habsburg-L/Max n2 09:30-09:40 x6"}},
      {"two nameless calls are not one caller", "", Choices(false, {}, true, {}),
       {"01 / n1 08:00-08:10 x3", "02 Eve Nohandle/ n2 08:20-08:30 x4", "03 / n1 09:00-09:10 x5",
        "04 Maximilian Alexander von Habsburg-L/Max n2 09:30-09:40 x6"}},
      {"a sysop's name longer than a call keeps", "  maximilian alexander von habsburg-lothringen",
       Choices(true, {}, false, {}),
       {"01 / n1 08:00-08:10 x3", "02 Eve Nohandle/ n2 08:20-08:30 x4", "03 / n1 09:00-09:10 x5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Listed(ChooseRows(day, c.sysop, c.choices)), c.rows);
  }
}

TEST(IsHidden, EachPairedCp437CapitalMatchesItsSmallLetter) {
  // Each pair is the capital, then its small letter, as codes of the code page. ASCII case rules
  // do not cover these letters, so each pair needs its own check.
  const char pairs[][2] = {{'\x80', '\x87'}, {'\x9A', '\x81'}, {'\x90', '\x82'}, {'\x92', '\x91'},
                           {'\x8F', '\x86'}, {'\x8E', '\x84'}, {'\x99', '\x94'}, {'\xA5', '\xA4'}};
  const ListChoices hide_sysop = Choices(true, {}, false, {});
  for (const auto& pair : pairs) {
    // The step through unsigned char makes the trace show the code as a positive number, such as
    // 128 for \x80, also where char is signed.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(pair[0])));
    Call call;
    // The call has the small letter and the sysop's name the capital, while the plain letters
    // around them also differ in case, so both kinds of matching are needed for a hit.
    call.Name = std::string("N") + pair[1] + "x";
    EXPECT_TRUE(IsHidden(call, Text(std::string("n") + pair[0] + "X"), hide_sysop));
  }
  // Small letters without a capital in the code page are letters of their own.
  Call call;
  call.Name = "\x83" "a";  // âa
  // The accented letter must not be treated as a plain A, although the rest of the name matches.
  EXPECT_FALSE(IsHidden(call, "Aa", hide_sysop));
  EXPECT_FALSE(IsHidden(call, "\x83" "A", Choices(false, {}, false, {})));  // nothing asked, nothing hidden
}

// Hiding is decided from one call alone, so rows can be settled as calls are read. A later call
// can still change a collapsed row or push an early row out of the latest few, so those two
// choices need the whole day first.
TEST(NeedsWholeDay, OnlyWhenRowsDependOnLaterCalls) {
  EXPECT_FALSE(NeedsWholeDay(Choices(true, {"Ann"}, false, {})));
  EXPECT_TRUE(NeedsWholeDay(Choices(false, {}, true, {})));
  EXPECT_TRUE(NeedsWholeDay(Choices(false, {}, false, 5)));
}

// The choices after the options, or the first error line.
std::string Parsed(const std::vector<std::pair<std::string, std::optional<std::string>>>& options,
                   ListChoices& choices) {
  // Returns "" when all options were taken. Choices is changed in place, so options taken before
  // an error keep their effect. An option without a value is passed as an empty optional, which is
  // different from an empty string.
  std::string error;
  for (const auto& [name, value] : options) {
    const ListOption* option = FindListOption(name);
    if (option == nullptr) return "not an option: " + name;
    if (!TakeListOption(*option, value, choices, error)) return error;
  }
  return "";
}

// Names are split at commas and lose the blanks and tabs around them, while the two spaces inside
// "Co  Sysop" stay. UTF-8 letters become single code page bytes: C3 9C turns into 9A and C3 BC
// into 81. A repeated --hide adds its names behind the earlier ones, and a repeated --max replaces
// the value, so 65535 remains.
TEST(TakeListOption, TakesEachOptionAndAddsHiddenNames) {
  ListChoices choices;
  EXPECT_EQ(Parsed({{"--hide-sysop", {}},
                    {"--hide", "  Test User , J\xC3\x9CRGEN M\xC3\xBCLLER,Co  Sysop"},  // JÜRGEN Müller in UTF-8
                    {"--max", "20"},
                    {"--hide", "M\x81ller\t"},  // raw CP437 bytes stay as they are
                    {"--collapse", {}},
                    {"--max", "65535"}},
                   choices),
            "");
  EXPECT_TRUE(choices.hide_sysop);
  EXPECT_TRUE(choices.collapse);
  EXPECT_EQ(choices.max_rows, 65535);
  const std::vector<CallerName> names = {"Test User", "J\x9ARGEN M\x81LLER", "Co  Sysop", "M\x81ller"};
  EXPECT_EQ(choices.hidden_names, names);
}

// The number must be digits only, with no sign, space or trailing letter, and 65536 is one more
// than 16 bits hold. A missing value and an empty one are separate cases: --max gives a different
// message for each, and --collapse refuses even an empty value.
TEST(TakeListOption, BadValuesAreOneLineAndChangeNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::string error;
  } const cases[] = {
      {"--max", "0", "quorva: --max=0: the most rows to list is a number from 1 to 65535"},
      {"--max", "x", "quorva: --max=x: the most rows to list is a number from 1 to 65535"},
      {"--max", "", "quorva: --max=: the most rows to list is a number from 1 to 65535"},
      {"--max", "65536", "quorva: --max=65536: the most rows to list is a number from 1 to 65535"},
      {"--max", "-1", "quorva: --max=-1: the most rows to list is a number from 1 to 65535"},
      {"--max", "+5", "quorva: --max=+5: the most rows to list is a number from 1 to 65535"},
      {"--max", "20x", "quorva: --max=20x: the most rows to list is a number from 1 to 65535"},
      {"--max", " 20", "quorva: --max= 20: the most rows to list is a number from 1 to 65535"},
      {"--max", {}, "quorva: --max needs a value, e.g. --max=20"},
      {"--hide", {}, "quorva: --hide needs a value, e.g. --hide=\"Test User,Co Sysop\""},
      {"--hide", "",
       "quorva: --hide=: --hide=NAME[,NAME...] takes callers' names separated by commas, none of them "
       "empty, e.g. --hide=\"Test User,Co Sysop\""},
      {"--hide", "Ann,,Bob",
       "quorva: --hide=Ann,,Bob: --hide=NAME[,NAME...] takes callers' names separated by commas, none of "
       "them empty, e.g. --hide=\"Test User,Co Sysop\""},
      {"--hide", "Ann,",
       "quorva: --hide=Ann,: --hide=NAME[,NAME...] takes callers' names separated by commas, none of "
       "them empty, e.g. --hide=\"Test User,Co Sysop\""},
      {"--hide", " , ",
       "quorva: --hide= , : --hide=NAME[,NAME...] takes callers' names separated by commas, none of "
       "them empty, e.g. --hide=\"Test User,Co Sysop\""},
      {"--hide-sysop", "yes", "quorva: --hide-sysop takes no value"},
      {"--collapse", "", "quorva: --collapse takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value.value_or("(none)"));
    // Starts from choices that are already set, so that a partial change would show. With
    // "Ann,,Bob" the first name is good, but it must not be added when the empty one behind it is
    // refused.
    ListChoices choices = Choices(false, {"Kept"}, false, 7);
    EXPECT_EQ(Parsed({{c.name, c.value}}, choices), c.error);
    EXPECT_FALSE(choices.hide_sysop);
    EXPECT_FALSE(choices.collapse);
    EXPECT_EQ(choices.max_rows, 7);
    EXPECT_EQ(choices.hidden_names, std::vector<CallerName>{"Kept"});
  }
}

// The lookup takes the whole name, in exact case and without a value: "--max=5" is not found, so a
// caller has to split at the equals sign first.
TEST(ListOptions, OnlyTheFourByTheirBareNames) {
  for (const char* name : {"--hide-sysop", "--hide", "--collapse", "--max"}) {
    // Stops the test on a null result, which the next line would otherwise dereference.
    ASSERT_NE(FindListOption(name), nullptr) << name;
    EXPECT_EQ(FindListOption(name)->name, name);
  }
  for (const char* name : {"--max=5", "--hide-", "--Max", "-max", "max", "--bbs", ""}) {
    EXPECT_EQ(FindListOption(name), nullptr) << name;
  }
  EXPECT_EQ(ListOptionForms(), "--hide-sysop, --hide=NAME[,NAME...], --collapse, --max=N");
}

TEST(ListOptions, UsageNamesEachFormOnLinesOfAtMost80Columns) {
  const std::string usage = ListOptionsUsage();
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  std::size_t start = 0;
  while (start < usage.size()) {
    // Counts on the newline at the very end, checked above: with it, find has a hit for each start
    // inside the text, and start moves past one line at a time until it reaches the size.
    const std::size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
  // Each form is looked for with its two spaces of indent and the character after it. The long
  // --hide form has its line to itself and so ends in a newline, and the others are followed by a
  // space.
  for (const char* form : {"--hide-sysop ", "--hide=NAME[,NAME...]\n", "--collapse ", "--max=N "}) {
    EXPECT_NE(usage.find(std::string("  ") + form), std::string::npos) << form;
  }
}

}  // namespace
}  // namespace bbs
