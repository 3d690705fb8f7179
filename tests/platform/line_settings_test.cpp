// The sysop's lines about a caller's line, word for word, and a setting's line made once.
#include "platform/host/line_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drop/drop_file.h"
#include "platform/fossil.h"
#include "platform/host/line.h"
#include "platform/host/start_up.h"
#include "platform/host/wait_set.h"
#include "tests/support/loopback.h"

namespace platform::host {
namespace {

// The list of line kinds that most of the expected notes repeat. The notes are compared whole, so
// a change to the driver's wording has to be made here too.
const std::string kForms = "socket:FD, raw:FD, stdio, serial:DEVICE, listen:ADDR:PORT or connect:HOST:PORT";

// What the driver notes when the kit opens `port`, once.
std::vector<std::string> NotesOnOpening(const LineSettings& settings, std::uint16_t port) {
  // Declared before the driver so that it is destroyed after it, since locals go in reverse order.
  WaitSet waits;
  auto fossil = HostFossil::WithSettings(settings, waits);
  // Every case must fail to open. The EXPECT form is needed because an ASSERT macro returns
  // without a value, which a function returning the notes cannot do.
  EXPECT_NE(fossil->Initialise(port), kFossilSignature);
  return fossil->TakeNotes();
}

TEST(LineSettingsTest, EachProblemIsOneLineForTheSysop) {
  drop::DropFile bad_handle;
  bad_handle.Comm = drop::kTelnet;
  bad_handle.CommHandleText = "abc";
  drop::DropFile serial;
  serial.Comm = drop::kSerial;
  serial.CommHandle = 5;
  // Nothing listens on this port, so the connection is refused at once instead of timing out.
  const int free_port = testing_support::FreeLoopbackPort();
  ASSERT_GT(free_port, 0);
  const std::string refused = "connect:127.0.0.1:" + std::to_string(free_port);

  LineSettings unusable_variable;
  // Ports count from 0, so index 1 is COM2. The source's name also picks the form of the note: a
  // variable shows its value in quotes, while --line shows it as it is typed.
  unusable_variable.ports[1] = MakeLineSetting("raw:x", "DOOR_COM2");
  LineSettings unusable_option;
  unusable_option.ports[0] = MakeLineSetting("raw:x", "--line");
  LineSettings not_opened;
  // The address is well formed, so making the setting finds no problem; the connection is tried,
  // and refused, only when the port is initialised.
  not_opened.ports[0] = MakeLineSetting(refused, "DOOR_COM1");
  struct Case {
    const char* what;
    LineSettings settings;
    std::uint16_t port;
    std::string note;
  };
  const Case kCases[] = {
      {"a variable's value in quotes", unusable_variable, 1,
       "quorva: DOOR_COM2=\"raw:x\" is not usable: \"raw:\" needs a descriptor number, e.g. raw:3; the lines are " +
           kForms + ", optionally with \",utf8\" or \",cp437\""},
      {"an option as it is typed", unusable_option, 0,
       "quorva: --line=raw:x is not usable: \"raw:\" needs a descriptor number, e.g. raw:3; the lines are " + kForms +
           ", optionally with \",utf8\" or \",cp437\""},
      {"DOOR32.SYS's handle", ChooseLines({}, bad_handle, nullptr), 0,
       "quorva: DOOR32.SYS's socket handle \"abc\" (line 2) is not usable: it is no descriptor number; a BBS that "
       "runs the door on standard I/O writes a handle the door was not given: then give --line=stdio"},
      {"no setting", {}, 2,
       "quorva: no caller line for COM3: give --line=SPEC or set DOOR_COM3=SPEC, SPEC being " + kForms},
      {"no setting, a serial DOOR32.SYS", ChooseLines({}, serial, nullptr), 0,
       "quorva: no caller line for COM1: DOOR32.SYS names serial handle 5, which is no device: give "
       "--line=serial:DEVICE; give --line=SPEC or set DOOR_COM1=SPEC, SPEC being " + kForms},
      {"past COM8", {}, 8, "quorva: no caller line for COM9: only COM1 to COM8 can be set (DOOR_COM1 ... DOOR_COM8)"},
      {"a line that does not open", not_opened, 0,
       "quorva: no caller line for COM1: cannot connect to 127.0.0.1:" + std::to_string(free_port) +
           ": Connection refused"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Comparing the whole vector shows that there is exactly one note. Each case gets a new
    // driver, so no note carries over from the case before.
    EXPECT_EQ(NotesOnOpening(c.settings, c.port), std::vector<std::string>{c.note});
  }
}

TEST(LineSettingsTest, ALineMadeAlreadyIsCheckedNotMadeAgain) {
  // The pair must stay in scope while the line is checked, as the check wants an open descriptor.
  const testing_support::SocketPair pair = testing_support::LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  const std::string value = "raw:" + std::to_string(pair.door.Fd());
  std::string error;
  const std::shared_ptr<Line> made = MakeLine(value, error);
  ASSERT_TRUE(made) << error;
  // The third argument is the line made above. The setting must hold that same object, which is
  // why the pointers are compared and not the descriptions.
  const LineSetting kept = MakeLineSetting(value, "--line", made);
  EXPECT_EQ(kept.line, made);
  EXPECT_EQ(kept.problem, "");

  // Made for a descriptor that is gone by the check: no line, and why.
  const std::shared_ptr<Line> stale = MakeLine("raw:987", error);
  // Making a line reads only the text of its setting, so descriptor 987 is accepted here though it
  // is not open; the check inside MakeLineSetting is what refuses it.
  ASSERT_TRUE(stale) << error;
  const LineSetting refused = MakeLineSetting("raw:987", "DOOR_COM1", stale);
  EXPECT_FALSE(refused.line);
  EXPECT_NE(refused.problem.find("DOOR_COM1=\"raw:987\" is not usable: descriptor 987 is not open"),
            std::string::npos)
      << refused.problem;
}

// A setting written by hand, with neither a line nor a problem, is made by the driver.
TEST(LineSettingsTest, ASettingWrittenByHandIsMadeByTheDriver) {
  const testing_support::SocketPair pair = testing_support::LocalPair();
  ASSERT_TRUE(pair.door.IsOpen());
  LineSettings settings;
  // The fields are value, source, line and problem. A null line with an empty problem marks a
  // setting that nobody has tried to make yet.
  settings.ports[0] = LineSetting{"raw:" + std::to_string(pair.door.Fd()), "DOOR_COM1", nullptr, {}};
  settings.ports[1] = LineSetting{"bogus", "DOOR_COM2", nullptr, {}};
  WaitSet waits;
  auto fossil = HostFossil::WithSettings(settings, waits);
  EXPECT_EQ(fossil->Initialise(0), kFossilSignature);
  EXPECT_EQ(fossil->Initialise(1), 0);
  // The notes are taken after both ports were tried, so a single note also shows that opening port
  // 0 left none.
  EXPECT_EQ(fossil->TakeNotes(), std::vector<std::string>{"quorva: DOOR_COM2=\"bogus\" is not usable: unknown line "
                                                          "kind \"bogus\"; the lines are " +
                                                          kForms + ", optionally with \",utf8\" or \",cp437\""});
}

}  // namespace
}  // namespace platform::host
