// Tests of the whole host platform in a child process.
#include "platform/host/host_platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/host_probes.h"
#include "platform/host/screen_dump.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

namespace platform::host {
namespace {

// Checks the screen dump and the argument list on their own, then the whole host platform in a
// forked child. A dump is raw screen memory: 80 by 25 cells of two bytes, character then
// attribute, 4000 bytes in all. The child puts pipes in place of its standard streams, builds the
// platform, uses the services it installs and exits with the code Finish returns. The parent
// judges it by exit status, standard error text and dump file, which ReadFile reads in binary so
// that no byte is changed.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenDumpTest, DumpIsTheScreenMemoryExactly) {
  testing_support::TempDir dir;
  Console console;
  console.SetAttribute(0x1E);
  console.PlaceCursor(1, 25);
  console.Write("bottom row \xc4");
  const std::string path = (dir.Path() / "screen.bin").string();
  // Being longer than 4000 bytes, the old file would fail the size check if its tail were left in
  // place.
  dir.Write("screen.bin", std::string(5000, 'x'));  // an older, longer dump is replaced

  EXPECT_EQ(WriteScreenDump(console, path), 0);
  const std::string dump = ReadFile(path);
  ASSERT_EQ(dump.size(), 4000u);
  // Row 25 starts at byte 24 * 80 * 2 = 3840.
  EXPECT_EQ(dump.substr(3840, 4), std::string("b\x1eo\x1e"));
  // The 11 characters before this one take two bytes each, hence the 22.
  EXPECT_EQ(static_cast<std::uint8_t>(dump[3840 + 22]), 0xC4);
  // A cell nobody wrote to holds a space with attribute 7; SetAttribute colours only what is
  // written after it.
  EXPECT_EQ(dump.substr(0, 2), std::string(" \x07"));
}

TEST(ScreenDumpTest, FailureIsReportedNotFatal) {
  testing_support::TempDir dir;
  Console console;
  EXPECT_NE(WriteScreenDump(console, (dir.Path() / "missing" / "screen.bin").string()), 0);
  // A directory cannot be written.
  const std::string note = WriteScreenDumpIfAsked(console, dir.Path().string());
  EXPECT_NE(note.find("could not write the screen dump to"), std::string::npos) << note;
  EXPECT_EQ(WriteScreenDumpIfAsked(console, std::nullopt), "") << "no variable, no dump, no note";
}

TEST(HostProcessTest, ArgumentsStartAfterTheProgramName) {
  char program[] = "quorva";
  char directory[] = "C:\\RA";
  char alias[] = "-ALIAS";
  char* argv[] = {program, directory, alias, nullptr};
  const HostProcess process(3, argv);
  EXPECT_EQ(process.Arguments(), (std::vector<std::string>{"C:\\RA", "-ALIAS"}));
}

// The whole host platform in a child process, with pipes for standard input,
// output and error: what main does, end to end.
TEST(HostPlatformTest, FinishFlushesRestoresDumpsAndReportsTheEnd) {
  testing_support::TempDir dir;
  const std::string dump_path = (dir.Path() / "dump.bin").string();
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int in_pipe[2], out_pipe[2];
    // Each failure in the child has an exit code of its own, from 101 up, so the status the parent
    // sees names the step that failed.
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) ::_exit(101);
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (::write(in_pipe[1], "q", 1) != 1) ::_exit(102);
    for (int port = 1; port <= 8; ++port) ::unsetenv(("DOOR_COM" + std::to_string(port)).c_str());
    int code = 100;
    {
      CommandLine command_line;
      command_line.arguments = {"C:\\RA"};
      const StartUp start{command_line,         Files(ChooseDrives(ProcessEnvironment)),
                          ChooseLines({}, std::nullopt, ProcessEnvironment), std::nullopt, {}, dump_path};
      // The block ends the platform's life before the exit below, since _exit runs no destructors.
      HostPlatform host(start);
      const Services& services = Installed();
      if (services.console == nullptr || services.keyboard == nullptr || services.clock == nullptr ||
          services.speaker == nullptr || services.files == nullptr || services.probes == nullptr ||
          services.fossil == nullptr || services.process == nullptr) {
        ::_exit(103);
      }
      if (services.process->Arguments() != std::vector<std::string>{"C:\\RA"}) ::_exit(104);
      if (services.probes->DosMajorVersion() >= 10 || services.probes->DesqviewProbe() != 0xFF ||
          services.probes->WindowsProbe() != 0 || services.probes->ShareProbe() != 0 ||
          services.keyboard->ShiftState() != 0 || services.console->VideoMode() != 3) {
        ::_exit(105);
      }
      if (services.keyboard->ReadKey() != 'q') ::_exit(106);
      services.console->Write("Goodbye");
      code = host.Finish({7, "Runtime error 7 at test."});
    }
    ::_exit(code);
  }
  ::close(err_pipe[1]);
  int status = 0;
  // Waiting before reading relies on the child's error text fitting in the pipe's buffer; a longer
  // one would block the child and this wait with it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string err;
  char buffer[512];
  // The loop ends when read returns 0, which happens only once every write end is closed: the
  // child's went with it, the parent's was closed above.
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(err, "Runtime error 7 at test.\n");
  const std::string dump = ReadFile(dump_path);
  ASSERT_EQ(dump.size(), 4000u);
  EXPECT_EQ(dump.substr(0, 4), std::string("G\x07o\x07"));
}

}  // namespace
}  // namespace platform::host
