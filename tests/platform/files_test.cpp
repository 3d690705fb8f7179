// Tests of the DOS-style files.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/start_up.h"
#include "platform/process.h"
#include "platform/services.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A temporary directory mapped as drive C and made current, with the file
// layer installed as the door would find it.
class FilesTest : public ::testing::Test {
 protected:
  // The services are saved before the file pointer is replaced, so the destructor can put back
  // exactly what was installed. TextFile and RecordFile get no Files object from the tests; they
  // find this one through Installed().
  FilesTest() {
    files_.MapDrive('C', dir_.Path().string());
    fs::current_path(dir_.Path());
    saved_ = Installed();
    Installed().files = &files_;
  }
  // The body runs before the members are destroyed, so Installed() stops pointing at files_ while
  // files_ still exists.
  ~FilesTest() override { Installed() = saved_; }

  // All lines of a text file as ReadLine gives them, up to its end.
  std::vector<std::string> ReadAllLines(const std::string& dos_name) {
    // The checks in here are EXPECT and not ASSERT because a fatal assertion returns without a
    // value, which a function that returns the lines cannot do.
    TextFile file;
    EXPECT_EQ(file.OpenRead(dos_name), DosError::Ok);
    std::vector<std::string> lines;
    // The guard ends the loop after 1000 lines, so a reader that fails to reach the end gives a
    // failed comparison instead of a test that hangs.
    for (int guard = 0; !file.AtEnd() && guard < 1000; ++guard) {
      Text line;
      EXPECT_EQ(file.ReadLine(line), DosError::Ok);
      lines.push_back(line.String());
    }
    EXPECT_EQ(file.Close(), DosError::Ok);
    return lines;
  }

  // Declared first, so the directory is created before the file layer and removed after it.
  testing_support::TempDir dir_;
  Files files_;
  Services saved_;
};

// Either slash, a mix of both and either case of the drive letter must lead to the same file. The
// last name has no slash after the colon; it works because the current directory is C's root. The
// comparison is by file identity, so the spelling of the host path does not matter.
TEST_F(FilesTest, DriveLettersMapToTheirDirectories) {
  dir_.Write("RA/CONFIG.RA", "x");
  const std::string expected = (dir_.Path() / "RA/CONFIG.RA").string();
  const struct {
    const char* name;
  } cases[] = {{"C:\\RA\\CONFIG.RA"}, {"c:/RA/CONFIG.RA"}, {"C:\\RA/CONFIG.RA"}, {"C:RA\\CONFIG.RA"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::string host;
    ASSERT_EQ(files_.Resolve(row.name, host), DosError::Ok);
    EXPECT_TRUE(fs::equivalent(host, expected)) << host;
    TextFile file;
    EXPECT_EQ(file.OpenRead(row.name), DosError::Ok);
  }
}

TEST_F(FilesTest, AnUnmappedDriveIsAnInvalidDrive) {
  std::string host;
  EXPECT_EQ(files_.Resolve("Q:\\RA\\CONFIG.RA", host), DosError::InvalidDrive);
  TextFile text;
  EXPECT_EQ(text.OpenRead("Q:\\FILE.TXT"), DosError::InvalidDrive);
  EXPECT_FALSE(text.IsOpen());
  // This name has a small drive letter and no slash, so the drive check must cover the
  // drive-relative form too.
  RecordFile records;
  EXPECT_EQ(records.Open("q:FILE.DAT", 1), DosError::InvalidDrive);
  EXPECT_EQ(files_.ChangeDirectory("Q:\\"), DosError::InvalidDrive);
}

// The two files share a name but not their contents, so the line read tells which directory the
// name led to. The move by fs::current_path goes around the file layer, which therefore does not
// take C as its current drive until ChangeDirectory is called.
TEST_F(FilesTest, DriveRelativeNameUsesTheRootOfADriveThatIsNotCurrent) {
  dir_.Write("ROOT.TXT", "root\r\n");
  dir_.Write("SUB/ROOT.TXT", "sub\r\n");
  fs::current_path(dir_.Path() / "SUB");
  // C is not the current drive yet: "C:ROOT.TXT" is on C's root.
  EXPECT_EQ(ReadAllLines("C:ROOT.TXT"), std::vector<std::string>{"root"});
  ASSERT_EQ(files_.ChangeDirectory("C:\\SUB"), DosError::Ok);
  // Now C is current: relative to the current directory.
  EXPECT_EQ(ReadAllLines("C:ROOT.TXT"), std::vector<std::string>{"sub"});
  EXPECT_EQ(ReadAllLines("C:\\ROOT.TXT"), std::vector<std::string>{"root"});
  // Moved off C's tree by a host name: "C:" names still stay on C.
  testing_support::TempDir elsewhere;
  elsewhere.Write("ROOT.TXT", "elsewhere\r\n");
  ASSERT_EQ(files_.ChangeDirectory(elsewhere.Path().string()), DosError::Ok);
  EXPECT_EQ(ReadAllLines("C:ROOT.TXT"), std::vector<std::string>{"root"});
  EXPECT_EQ(ReadAllLines("ROOT.TXT"), std::vector<std::string>{"elsewhere"});
}

// "DATA/" must be made absolute when the drive is mapped. If it were kept as given, the move to
// OTHER would make D: mean OTHER/DATA, which does not exist.
TEST_F(FilesTest, ADriveMappedByARelativeNameStaysPut) {
  dir_.Write("DATA/X.TXT", "x\r\n");
  files_.MapDrive('D', "DATA/");
  fs::create_directory(dir_.Path() / "OTHER");
  ASSERT_EQ(files_.ChangeDirectory("C:\\OTHER"), DosError::Ok);
  EXPECT_EQ(ReadAllLines("D:\\X.TXT"), std::vector<std::string>{"x"});
}

TEST_F(FilesTest, HostNamesAreAbsoluteOrRelativeToTheCurrentDirectory) {
  dir_.Write("A/B.TXT", "b\r\n");
  EXPECT_EQ(ReadAllLines((dir_.Path() / "A/B.TXT").string()), std::vector<std::string>{"b"});
  EXPECT_EQ(ReadAllLines("A\\B.TXT"), std::vector<std::string>{"b"});
  EXPECT_EQ(ReadAllLines("./A/../A/B.TXT"), std::vector<std::string>{"b"});
}

// Case is ignored in directories as well as in the file name, but the search stays in the
// directory named: "config.ra" is not found until RA is the current directory.
TEST_F(FilesTest, NamesMatchWithoutRegardToCaseOneComponentAtATime) {
  dir_.Write("RA/LastCall.BBS", "last\r\n");
  dir_.Write("RA/CONFIG.RA", "config\r\n");
  EXPECT_EQ(ReadAllLines("c:\\ra\\lastcall.bbs"), std::vector<std::string>{"last"});
  TextFile not_here;
  EXPECT_EQ(not_here.OpenRead("config.ra"), DosError::FileNotFound);  // it is in RA, not here
  fs::current_path(dir_.Path() / "RA");
  EXPECT_EQ(ReadAllLines("config.ra"), std::vector<std::string>{"config"});
  std::string host;
  ASSERT_EQ(files_.Resolve("C:\\RA\\LASTCALL.BBS", host), DosError::Ok);
  // Resolve gives the spelling found on disk, not the one asked for; a host file system that minds
  // case could not open the other.
  EXPECT_EQ(fs::path(host).filename(), "LastCall.BBS");
}

// An exact match wins even where another sorts before it. Without one the choice goes by byte
// order, in which capitals come before small letters: "DATA.TXT", "Data.txt", "data.txt". That
// makes the result independent of the order in which the directory lists its entries.
TEST_F(FilesTest, SeveralCaseMatchesPreferTheExactNameElseTheFirstInOrder) {
  dir_.Write("data.txt", "lower\r\n");
  dir_.Write("DATA.TXT", "upper\r\n");
  dir_.Write("Data.txt", "mixed\r\n");
  const struct {
    const char* name;
    const char* first_line;
  } cases[] = {
      {"data.txt", "lower"}, {"DATA.TXT", "upper"}, {"Data.txt", "mixed"},
      {"dAtA.TxT", "upper"},  // "DATA.TXT" sorts first
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadAllLines(row.name), std::vector<std::string>{row.first_line});
  }
}

// A missing last component is FileNotFound, while a missing or unusable directory before it is
// PathNotFound. Both file classes must agree on each row and stay closed after the failure.
TEST_F(FilesTest, MissingFilesAndPathsGiveTheirDosErrors) {
  dir_.Write("RA/PLAIN.TXT", "");
  const struct {
    const char* name;
    DosError error;
  } cases[] = {
      {"C:\\RA\\MISSING.TXT", DosError::FileNotFound},
      {"C:\\NOWHERE\\MISSING.TXT", DosError::PathNotFound},
      {"C:\\RA\\PLAIN.TXT\\INSIDE.TXT", DosError::PathNotFound},  // a file used as a directory
      {"C:\\RA", DosError::AccessDenied},                         // a directory opened as a file
      {"", DosError::FileNotFound},
  };
  dir_.Write("RA/PLAIN", "");
  TextFile cut;
  // The length of 16 takes in the NUL and the ".TXT" behind it. PLAIN exists, so a name cut at the
  // NUL would open that file; the expected error shows that such a name is refused instead.
  EXPECT_EQ(cut.OpenRead(std::string_view("C:\\RA\\PLAIN\0.TXT", 16)), DosError::FileNotFound);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TextFile text;
    EXPECT_EQ(text.OpenRead(row.name), row.error);
    EXPECT_FALSE(text.IsOpen());
    RecordFile records;
    EXPECT_EQ(records.Open(row.name, 128), row.error);
    EXPECT_FALSE(records.IsOpen());
  }
  TextFile append;
  EXPECT_EQ(append.OpenAppend("C:\\RA"), DosError::AccessDenied);
}

// Several host errors share one DOS error, so the mapping cannot be turned back: EACCES, EPERM,
// EROFS and EISDIR all become AccessDenied. EINVAL is checked apart from the table, since what
// matters there is that an error without a row does not come out as Ok.
TEST(DosErrorFromErrnoTest, MapsHostErrorsToDosNumbers) {
  const struct {
    int host;
    DosError dos;
  } cases[] = {
      {0, DosError::Ok},
      {ENOENT, DosError::FileNotFound},
      {ENOTDIR, DosError::PathNotFound},
      {EACCES, DosError::AccessDenied},
      {EPERM, DosError::AccessDenied},
      {EROFS, DosError::AccessDenied},
      {EISDIR, DosError::AccessDenied},
      {EMFILE, DosError::TooManyOpenFiles},
      {ENFILE, DosError::TooManyOpenFiles},
      {EBADF, DosError::InvalidHandle},
      {EIO, DosError::DiskWriteError},
      {ENOSPC, DosError::DiskWriteError},
      {EDQUOT, DosError::DiskWriteError},
      {EFBIG, DosError::DiskWriteError},
      {ENOMEM, DosError::InsufficientMemory},
      {ENXIO, DosError::DriveNotReady},
      {ENODEV, DosError::DriveNotReady},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(DosErrorFromErrno(row.host), row.dos);
  }
  EXPECT_NE(DosErrorFromErrno(EINVAL), DosError::Ok);  // an unknown refusal is still a failure
}

// A CR takes a directly following LF with it, but an LF takes no CR, which is why LF CR gives an
// empty line between. A final line end does not start another line, so "one\rtwo\r" is two lines.
// Text holds 255 characters; the other 45 of the long line are dropped and must not turn up as a
// line of their own.
TEST_F(FilesTest, ReadLineEndsLinesAtCrCrLfAndLoneLf) {
  const std::string long_line(300, 'x');
  // The last row's length of 5 stops after the CR, so that file ends in a lone CR and the LF in
  // the literal is not written.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone LF", "one\ntwo\n", {"one", "two"}},
      {"LF CR: two line ends", "one\n\rtwo", {"one", "", "two"}},
      {"CR CR: an empty line", "one\r\rtwo", {"one", "", "two"}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"empty file", "", {}},
      {"Ctrl-Z ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z at a line start", "one\r\n\x1Atwo\r\n", {"one"}},
      {"300 characters: the rest is skipped", long_line + "\r\nnext\r\n",
       {std::string(255, 'x'), "next"}},
      {"NUL and CP437 bytes kept", std::string("a\0b\xC4\r\n", 5), {std::string("a\0b\xC4", 4)}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    dir_.Write("LINES.TXT", row.bytes);
    EXPECT_EQ(ReadAllLines("LINES.TXT"), row.lines);
  }
}

TEST_F(FilesTest, ReadingPastTheEndGivesEmptyLinesAndCtrlZWithoutError) {
  dir_.Write("SHORT.TXT", "only\r\n");
  TextFile file;
  ASSERT_EQ(file.OpenRead("SHORT.TXT"), DosError::Ok);
  Text line;
  ASSERT_EQ(file.ReadLine(line), DosError::Ok);
  EXPECT_EQ(line.View(), "only");
  for (int i = 0; i < 3; ++i) {
    // Old contents are put in first, so the test notices a ReadLine that returns Ok without
    // clearing the line. The character below is preset for the same reason.
    line = "stale";
    EXPECT_EQ(file.ReadLine(line), DosError::Ok);
    EXPECT_TRUE(line.Empty());
    char c = 'x';
    EXPECT_EQ(file.ReadChar(c), DosError::Ok);
    // 26 is Ctrl-Z, the DOS end-of-text mark. A caller that reads by characters sees the end as
    // this value, not as an error.
    EXPECT_EQ(c, 26);
  }
  EXPECT_TRUE(file.AtEnd());
}

// Unlike ReadLine, ReadChar hands out CR and LF one by one and joins no pairs. The literal is
// split after \x1A because the "a" and "f" of "after" are hex digits and would be taken into the
// escape.
TEST_F(FilesTest, ReadCharGivesEveryByteAsItIsUpToCtrlZ) {
  dir_.Write("CHARS.TXT", std::string("a\r\n\n\r\xFF\x1A" "after", 12));
  TextFile file;
  ASSERT_EQ(file.OpenRead("CHARS.TXT"), DosError::Ok);
  std::string got;
  while (!file.AtEnd()) {
    char c = 0;
    ASSERT_EQ(file.ReadChar(c), DosError::Ok);
    got += c;
  }
  EXPECT_EQ(got, "a\r\n\n\r\xFF");
  // The reads after the end keep giving Ctrl-Z; the bytes stored behind the mark stay out of
  // reach.
  char c = 0;
  EXPECT_EQ(file.ReadChar(c), DosError::Ok);
  EXPECT_EQ(c, 26);
}

// With buffers this small a CR and its LF often fall into different refills, and the reader must
// still see one line end. Size 0 has to work as well, and 5000 is larger than the whole file.
TEST_F(FilesTest, ReadingWorksWithAnyBufferSize) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    expected.push_back("line " + std::to_string(i));
    // Even lines end in CR LF and odd ones in a lone LF, so both kinds meet the buffer's edge at
    // many places.
    bytes += expected.back() + (i % 2 == 0 ? "\r\n" : "\n");
  }
  dir_.Write("BIG.TXT", bytes);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7},
                                 std::size_t{128}, std::size_t{5000}}) {
    SCOPED_TRACE(size);
    TextFile file;
    ASSERT_EQ(file.OpenRead("BIG.TXT"), DosError::Ok);
    // The buffer is set after the open and before the first read, when no bytes have been taken in
    // yet.
    file.SetBuffer(size);
    std::vector<std::string> lines;
    while (!file.AtEnd()) {
      Text line;
      ASSERT_EQ(file.ReadLine(line), DosError::Ok);
      lines.push_back(line.String());
    }
    EXPECT_EQ(lines, expected);
  }
}

// The first ReadLine returns 255 characters and skips the other 745, so the reader stands near the
// second line. The file is then emptied under it. With a 16-byte buffer little can be left over,
// and the reader must come to the end without an error and without waiting for bytes that are
// gone.
TEST_F(FilesTest, AFileTruncatedWhileBeingReadJustEnds) {
  dir_.Write("GROW.TXT", std::string(1000, 'a') + "\r\n" + std::string(1000, 'b') + "\r\n");
  TextFile file;
  ASSERT_EQ(file.OpenRead("GROW.TXT"), DosError::Ok);
  file.SetBuffer(16);
  Text line;
  ASSERT_EQ(file.ReadLine(line), DosError::Ok);
  EXPECT_EQ(line.Length(), 255);
  fs::resize_file(dir_.Path() / "GROW.TXT", 0);
  int reads = 0;
  // The bound of 10 stops a reader that keeps missing the end; the checks below then fail.
  while (!file.AtEnd() && reads < 10) {
    EXPECT_EQ(file.ReadLine(line), DosError::Ok);
    ++reads;
  }
  EXPECT_TRUE(file.AtEnd());
  EXPECT_LE(reads, 1);  // what was buffered, at most
}

// WriteLine adds the CR LF itself, so an empty text writes just those two bytes. Bytes above 127
// go out unchanged.
TEST_F(FilesTest, WriteLineAppendsCrLfLines) {
  dir_.Write("RA/SYSTEM.LOG", "old\r\n");
  TextFile log;
  ASSERT_EQ(log.OpenAppend("c:\\ra\\system.log"), DosError::Ok);
  EXPECT_EQ(log.WriteLine("> first"), DosError::Ok);
  EXPECT_EQ(log.WriteLine(""), DosError::Ok);
  EXPECT_EQ(log.WriteLine("\xC4\xC4"), DosError::Ok);
  EXPECT_EQ(log.Close(), DosError::Ok);
  EXPECT_EQ(dir_.Read("RA/SYSTEM.LOG"), "old\r\n> first\r\n\r\n\xC4\xC4\r\n");
}

TEST_F(FilesTest, LinesFromTwoWritersNeverInterleave) {
  dir_.Write("SHARED.LOG", "");
  TextFile node1, node2;
  ASSERT_EQ(node1.OpenAppend("SHARED.LOG"), DosError::Ok);
  ASSERT_EQ(node2.OpenAppend("SHARED.LOG"), DosError::Ok);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    const std::string a = "node 1 line " + std::to_string(i);
    const std::string b = "node 2 line " + std::to_string(i) + std::string(static_cast<std::size_t>(i), '.');
    ASSERT_EQ(node1.WriteLine(a), DosError::Ok);
    ASSERT_EQ(node2.WriteLine(b), DosError::Ok);
    expected += a + "\r\n" + b + "\r\n";
  }
  EXPECT_EQ(node1.Close(), DosError::Ok);
  EXPECT_EQ(node2.Close(), DosError::Ok);
  // Each writer's lines land at the end as the other left it: no buffering
  // held a line back and no write overwrote the other's.
  EXPECT_EQ(dir_.Read("SHARED.LOG"), expected);
}

// While RA is missing the error is PathNotFound; once the directory exists it is FileNotFound. The
// last check makes sure that the failed opens created nothing.
TEST_F(FilesTest, OpenAppendNeedsAnExistingFile) {
  TextFile log;
  EXPECT_EQ(log.OpenAppend("C:\\RA\\SYSTEM.LOG"), DosError::PathNotFound);
  fs::create_directory(dir_.Path() / "RA");
  EXPECT_EQ(log.OpenAppend("C:\\RA\\SYSTEM.LOG"), DosError::FileNotFound);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(fs::exists(dir_.Path() / "RA/SYSTEM.LOG"));
}

// A file open the wrong way and a file not open at all give different errors. The comparison at
// the end shows that the refused writes left the contents alone.
TEST_F(FilesTest, ReadingAndWritingNeedTheRightKindOfOpen) {
  dir_.Write("BOTH.TXT", "line\r\n");
  TextFile reader;
  ASSERT_EQ(reader.OpenRead("BOTH.TXT"), DosError::Ok);
  EXPECT_EQ(reader.WriteLine("no"), DosError::FileNotOpenForOutput);
  TextFile writer;
  ASSERT_EQ(writer.OpenAppend("BOTH.TXT"), DosError::Ok);
  Text line;
  EXPECT_EQ(writer.ReadLine(line), DosError::FileNotOpenForInput);
  TextFile closed;
  EXPECT_EQ(closed.ReadLine(line), DosError::FileNotOpen);
  EXPECT_EQ(closed.WriteLine("no"), DosError::FileNotOpen);
  EXPECT_EQ(closed.Close(), DosError::FileNotOpen);
  EXPECT_EQ(dir_.Read("BOTH.TXT"), "line\r\n");
}

// /dev/full opens normally and fails each write with ENOSPC. The error must come from WriteLine
// itself, which means the line has to reach the host there and not wait for Close.
TEST_F(FilesTest, WritingToAFullDiskIsAWriteFault) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this host";
  TextFile full;
  ASSERT_EQ(full.OpenAppend("/dev/full"), DosError::Ok);
  EXPECT_EQ(full.WriteLine("lost"), DosError::DiskWriteError);
}

TEST_F(FilesTest, ALineThatDoesNotFitIsNotWrittenAtAll) {
  // The file-size limit cuts a write short where the disk would; the line must
  // not be left half written for the next node's line to run on from.
  const std::string old_lines = "07:47p> Quorvane Door Finished!\r\n";
  const std::string line = "07:48p> Quorvane Door Excuted by Sam Sysop";
  struct Case {
    const char* what;
    // With 19 bytes of room the host would accept "07:48p> Quorvane Do" and refuse the rest, so
    // WriteLine has to take those bytes out again. With 0 nothing gets in at all.
    rlim_t room;  // bytes the limit leaves past the old end
  };
  const Case kCases[] = {{"room for a part of the line", 19}, {"no room at all", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    dir_.Write("SYSTEM.LOG", old_lines);
    // The limit holds for the whole process, so it is set in a child and leaves the test runner
    // alone. SIGXFSZ has to be ignored first: its default action ends the process, while with the
    // signal ignored the write fails with EFBIG. The results 120, 121 and 122 tell which step went
    // wrong.
    const int result = testing_support::RunInChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      // The old contents are 33 bytes, so the limit is 52 in the first case and 33 in the second.
      const rlimit limit{old_lines.size() + c.room, old_lines.size() + c.room};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 120;
      TextFile log;
      if (log.OpenAppend("SYSTEM.LOG") != DosError::Ok) return 121;
      return log.WriteLine(line) == DosError::DiskWriteError ? 0 : 122;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dir_.Read("SYSTEM.LOG"), old_lines);
  }
}

TEST_F(FilesTest, ALineThatDoesNotFitOnAFullFileSystemIsNotWrittenAtAll) {
  // Skipped, not failed, where the test lacks the rights or the host refuses the mount; neither
  // says anything about WriteLine.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path mount_point = dir_.Path() / "small";
  fs::create_directory(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=8k") != 0) GTEST_SKIP() << "no tmpfs mount here";
  // The destructor unmounts on every way out of the test, a failed ASSERT included, and before the
  // fixture removes the directory. MNT_DETACH lets the unmount go through even while something on
  // it is still open.
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  // Two pages: one for the log, one filled, so a line across the log's page end finds no room.
  const std::string old_lines = std::string(4000, 'x') + "\r\n" + std::string(88, 'y') + "\r\n";
  { std::ofstream(mount_point / "SYSTEM.LOG", std::ios::binary) << old_lines; }
  { std::ofstream(mount_point / "FILLER", std::ios::binary) << std::string(4096, 'f'); }
  // The old lines take 4000 + 2 + 88 + 2 = 4092 bytes, which leaves 4 in the log's page. The new
  // line needs 42 + 2 = 44 bytes, so a part of it could be stored before the file system runs out,
  // and that part must not stay.
  TextFile log;
  ASSERT_EQ(log.OpenAppend((mount_point / "SYSTEM.LOG").string()), DosError::Ok);
  EXPECT_EQ(log.WriteLine("07:48p> Quorvane Door Excuted by Sam Sysop"), DosError::DiskWriteError);
  // The failed write does not carry over into Close, which reports Ok.
  EXPECT_EQ(log.Close(), DosError::Ok);
  EXPECT_EQ(dir_.Read("small/SYSTEM.LOG"), old_lines);
}

// Each byte holds its own offset, so the first byte of a record tells where it was read. Records
// start at 0 and 10; the third would start at 20, where 5 bytes are left, and is reported as
// ReadPastEnd.
TEST_F(FilesTest, RecordFileReadsWholeRecordsAndReportsAShortOne) {
  std::string bytes;
  for (int i = 0; i < 25; ++i) bytes += static_cast<char>(i);
  dir_.Write("RECORDS.DAT", bytes);  // two records of 10 and 5 bytes over
  RecordFile file;
  ASSERT_EQ(file.Open("records.dat", 10), DosError::Ok);
  std::int64_t size = 0;
  ASSERT_EQ(file.SizeInBytes(size), DosError::Ok);
  EXPECT_EQ(size, 25);
  std::array<std::uint8_t, 10> record{};
  ASSERT_EQ(file.Read(record), DosError::Ok);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[9], 9);
  ASSERT_EQ(file.Read(record), DosError::Ok);  // the next one
  EXPECT_EQ(record[0], 10);
  EXPECT_EQ(file.Read(record), DosError::ReadPastEnd);
  // Seek counts records from 0, not bytes: with records of 10 bytes, Seek(1) leads to byte 10. It
  // also works after a read that failed.
  ASSERT_EQ(file.Seek(1), DosError::Ok);
  ASSERT_EQ(file.Read(record), DosError::Ok);
  EXPECT_EQ(record[0], 10);
  EXPECT_EQ(file.Seek(1000), DosError::Ok);  // seeking past the end is no error
  EXPECT_EQ(file.Read(record), DosError::ReadPastEnd);
  std::array<std::uint8_t, 4> too_small{};
  ASSERT_EQ(file.Seek(0), DosError::Ok);
  // The record size comes from Open, not from the buffer, so a buffer of 4 bytes cannot take a
  // record of 10 and the read is refused.
  EXPECT_EQ(file.Read(too_small), DosError::ReadPastEnd);  // never past the caller's buffer
  EXPECT_EQ(file.Close(), DosError::Ok);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Read(record), DosError::FileNotOpen);
}

// The size has to be asked of the host on each call. A size remembered from Open would still say
// 118 after the file has grown to 236, and the second record would go unnoticed.
TEST_F(FilesTest, RecordFileSizeIsTakenAnew) {
  dir_.Write("GROWS.DAT", std::string(118, 'a'));
  RecordFile file;
  ASSERT_EQ(file.Open("GROWS.DAT", 118), DosError::Ok);
  std::int64_t size = 0;
  ASSERT_EQ(file.SizeInBytes(size), DosError::Ok);
  EXPECT_EQ(size, 118);
  dir_.Write("GROWS.DAT", std::string(236, 'b'));  // rewritten in place by another node
  ASSERT_EQ(file.SizeInBytes(size), DosError::Ok);
  EXPECT_EQ(size, 236);
}

// Root may open a file whatever its permission bits say, so the read runs in an unprivileged
// child; the directory is opened to others so that the child can reach the file. Mode 2 asks for
// writing too, which 0444 does not grant, and still the open must succeed.
TEST_F(FilesTest, RecordFilesTheDoorOnlyReadsOpenWhenReadOnly) {
  // Another user's file, mode 444: the door reads it whatever the DOS mode allows.
  dir_.Write("READONLY.DAT", std::string(4, 'r'));
  ::chmod((dir_.Path() / "READONLY.DAT").c_str(), 0444);
  ::chmod(dir_.Path().c_str(), 0755);
  const struct {
    const char* what;
    std::uint8_t mode;
  } cases[] = {{"mode 2, read/write", 2}, {"mode 48, read with deny-read sharing", 48}, {"mode 0, read", 0}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    files_.SetOpenMode(row.mode);
    // The child's result is the number of the DOS error, or 99 if the bytes are wrong, so a
    // failure shows its cause in the comparison below.
    const int result = testing_support::RunInChild(
        [] {
          RecordFile file;
          if (const DosError error = file.Open("READONLY.DAT", 4); error != DosError::Ok) return DosErrorNumber(error);
          std::array<std::uint8_t, 4> record{};
          if (const DosError error = file.Read(record); error != DosError::Ok) return DosErrorNumber(error);
          return record[3] == 'r' ? 0 : 99;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(result, 0);
  }
}

// The file exists and can be read, so the mode is the one thing that can make this open fail.
// SetOpenMode reports nothing; the error first shows at Open.
TEST_F(FilesTest, RecordFileOpenModeKeepsItsAccessCode) {
  dir_.Write("DATA.DAT", std::string(4, 'd'));
  files_.SetOpenMode(3);  // no DOS access code
  RecordFile file;
  EXPECT_EQ(file.Open("DATA.DAT", 4), DosError::InvalidAccessCode);
  EXPECT_FALSE(file.IsOpen());
}

// CurrentDirectory gives the drive letter and the path in capitals here although the change was
// asked for in small letters. The root keeps its backslash, since "C:" alone would be a
// drive-relative name.
TEST_F(FilesTest, ChangeDirectoryFollowsDrivesAndComesBack) {
  fs::create_directories(dir_.Path() / "RA/DOORS");
  ASSERT_EQ(files_.ChangeDirectory("c:\\ra\\doors"), DosError::Ok);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), dir_.Path() / "RA/DOORS"));
  EXPECT_EQ(files_.CurrentDirectory(), "C:\\RA\\DOORS");
  ASSERT_EQ(files_.ChangeDirectory("C:\\"), DosError::Ok);
  EXPECT_EQ(files_.CurrentDirectory(), "C:\\");
  ASSERT_EQ(files_.ChangeDirectory("RA"), DosError::Ok);
  EXPECT_EQ(files_.CurrentDirectory(), "C:\\RA");
}

// For a directory change even a missing last component is PathNotFound, where opening a file would
// give FileNotFound. A refused change must leave the process where it was.
TEST_F(FilesTest, ChangeDirectoryErrors) {
  dir_.Write("FILE.TXT", "");
  const struct {
    const char* name;
    DosError error;
  } cases[] = {
      {"C:\\MISSING", DosError::PathNotFound}, {"C:\\MISSING\\DEEPER", DosError::PathNotFound},
      {"C:\\FILE.TXT", DosError::PathNotFound}, {"Z:\\", DosError::InvalidDrive}, {"", DosError::PathNotFound},
  };
  const fs::path before = fs::current_path();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(files_.ChangeDirectory(row.name), row.error);
    EXPECT_EQ(fs::current_path(), before);
  }
}

TEST_F(FilesTest, CurrentDirectoryIsNeverCutShort) {
  // Deeper than DOS's 67 characters: the door must still find its way back.
  std::string relative = "RA";
  // Each turn adds 19 characters, so the DOS name comes to 3 + 2 + 8 * 19 = 157, well past 67.
  for (int i = 0; i < 8; ++i) relative += "/DIRECTORY_NUMBER_" + std::to_string(i);
  fs::create_directories(dir_.Path() / relative);
  std::string dos_name = "C:\\" + relative;
  for (char& c : dos_name) {
    if (c == '/') c = '\\';
  }
  ASSERT_GT(dos_name.size(), 67u);
  ASSERT_EQ(files_.ChangeDirectory(dos_name), DosError::Ok);
  const std::string here = files_.CurrentDirectory();
  EXPECT_EQ(here, dos_name);
  ASSERT_EQ(files_.ChangeDirectory("C:\\"), DosError::Ok);
  // The name returned is used to go back, which a shortened one could not do.
  ASSERT_EQ(files_.ChangeDirectory(here), DosError::Ok);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), dir_.Path() / relative));
}

// Outside the mapped drives there is no DOS name to give, so the host path is returned.
// ChangeDirectory must accept that path too, so that a caller can save the current directory and
// return to it without asking which kind it is.
TEST_F(FilesTest, CurrentDirectoryOffTheDrivesIsTheHostPath) {
  testing_support::TempDir elsewhere;
  ASSERT_EQ(files_.ChangeDirectory(elsewhere.Path().string()), DosError::Ok);
  const std::string here = files_.CurrentDirectory();
  EXPECT_TRUE(fs::equivalent(here, elsewhere.Path()));
  ASSERT_EQ(files_.ChangeDirectory("C:\\"), DosError::Ok);
  ASSERT_EQ(files_.ChangeDirectory(here), DosError::Ok);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), elsewhere.Path()));
}

// DOOR_DRIVE_E is removed first so that a value in the tester's own environment cannot map E.
// DOOR_DRIVE_D is removed again before the first Resolve, which shows that the drives are fixed
// when Files is built and not looked up later.
TEST(FilesEnvironmentTest, DrivesComeFromTheEnvironment) {
  testing_support::TempDir dir;
  dir.Write("BBS/FILE.TXT", "");
  ::setenv("DOOR_DRIVE_D", (dir.Path() / "BBS").c_str(), 1);
  ::unsetenv("DOOR_DRIVE_E");
  Files files(platform::host::ChooseDrives(platform::host::ProcessEnvironment));
  ::unsetenv("DOOR_DRIVE_D");
  std::string host;
  ASSERT_EQ(files.Resolve("d:\\file.txt", host), DosError::Ok);
  EXPECT_TRUE(fs::equivalent(host, dir.Path() / "BBS/FILE.TXT"));
  EXPECT_EQ(files.Resolve("E:\\FILE.TXT", host), DosError::InvalidDrive);
}

// The sysop's line after the I/O error exit: the hint that the failure of `error`
// left, or empty when the exit has none.
std::string HintOfExit(DosError error) {
  // IoErrorExit ends here by throwing ProcessEnded, so the test can look at the message and the
  // hint without losing the process.
  try {
    IoErrorExit(error, "Op(NAME)");
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.message, "Runtime error " + std::to_string(DosErrorNumber(error)) + " at Op(NAME).")
        << "the door's own line stays as it is";
    return ended.hint;
  }
  // Reached when IoErrorExit returns normally; the empty result then also fails a comparison with
  // an expected hint.
  ADD_FAILURE() << "the I/O error exit did not end the process";
  return {};
}

TEST_F(FilesTest, EachFailureLeavesAHintWithTheHostNameTheReasonAndWhatToDo) {
  // The hints hold full host names, so the root is made canonical: a symbolic link in the
  // temporary path would otherwise make the expected text differ from the real one.
  const std::string root = fs::canonical(dir_.Path()).string();
  fs::create_directories(dir_.Path() / "BBS");
  fs::current_path(dir_.Path());
  Files started_here;  // the door was started in the temporary directory
  started_here.MapDrive('C', root);
  Installed().files = &started_here;
  dir_.Write("BBS/SHORT.DAT", "abc");

  struct Case {
    const char* what;
    // Makes the failure and returns its error. The file objects are local to the call, so the hint
    // must outlive the file that caused it.
    std::function<DosError()> fail;
    DosError error;
    std::string hint;
  };
  // The rows run in order on one file layer. The row that works in C:\BBS moves back to the root
  // before it returns, and the successful change must neither wipe out the failure of CONFIG.RA
  // nor alter the directory its hint names.
  const std::vector<Case> kCases = {
      {"a missing file, named in full",
       [&] {
         TextFile log;
         return log.OpenAppend(root + "/BBS/RA.LOG");
       },
       DosError::FileNotFound,
       "quorva: " + root +
           "/BBS/RA.LOG: No such file or directory; check the name and that the file is there (the "
           "door makes no file)"},
      {"a drive no DOOR_DRIVE_x maps",
       [&] {
         TextFile log;
         return log.OpenAppend("D:\\RA\\RA.LOG");
       },
       DosError::InvalidDrive,
       "quorva: D:\\RA\\RA.LOG names drive D:, which no DOOR_DRIVE_D maps: set DOOR_DRIVE_D in the "
       "door's environment to the host directory that is D: to the BBS"},
      {"a relative name, from the start directory",
       [&] {
         TextFile log;
         return log.OpenAppend("RA\\RA.LOG");
       },
       DosError::PathNotFound,
       "quorva: RA/RA.LOG (from " + root +
           ", where the door was started): No such file or directory; have the BBS's door setting "
           "start the door in the directory this name is meant from (ENiGMA\xC2\xBD: cwd:), or give "
           "the name in full"},
      {"a relative name, from another directory",
       [&] {
         EXPECT_EQ(started_here.ChangeDirectory("C:\\BBS"), DosError::Ok);
         RecordFile config;
         const DosError error = config.Open("CONFIG.RA", 6331);
         EXPECT_EQ(started_here.ChangeDirectory(root), DosError::Ok);
         return error;
       },
       DosError::FileNotFound,
       "quorva: CONFIG.RA (from " + root +
           "/BBS): No such file or directory; check the name and that the file is there (the door "
           "makes no file)"},
      {"a record cut short: no host error, the door's own reason",
       [&] {
         RecordFile data;
         EXPECT_EQ(data.Open(root + "/BBS/SHORT.DAT", 8), DosError::Ok);
         std::array<std::uint8_t, 8> record{};
         return data.Read(record);
       },
       DosError::ReadPastEnd,
       "quorva: " + root +
           "/BBS/SHORT.DAT: the file ends before the record does; the file is damaged or no BBS file "
           "of this kind: check it"},
      {"a directory where a file should be",
       [&] {
         TextFile log;
         return log.OpenRead(root + "/BBS");
       },
       DosError::AccessDenied, "quorva: " + root + "/BBS: Is a directory; name the file, not a directory"},
      {"an empty name, as an empty log path in CONFIG.RA gives",
       [&] {
         TextFile log;
         return log.OpenAppend("");
       },
       DosError::FileNotFound,
       "quorva: an empty name: no file is named (the name is empty or holds a NUL byte); check the name "
       "and that the file is there (the door makes no file)"},
      {"a directory to change to that is missing",
       [&] { return started_here.ChangeDirectory(root + "/NONE"); },
       DosError::PathNotFound,
       "quorva: " + root + "/NONE: No such file or directory; check that the directory is there"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // This must come first, as HintOfExit reports on the most recent failure. It is fatal because
    // a hint for some other error would say nothing about the row.
    ASSERT_EQ(c.fail(), c.error);
    EXPECT_EQ(HintOfExit(c.error), c.hint);
  }
}

// A failure's hint is used when the exit is for the same error. Otherwise the sysop would be sent
// to look for a missing file when the disk is full. The last check also shows that an exit without
// a hint does not use up the remembered failure.
TEST_F(FilesTest, AnExitForAnotherErrorThanTheLastFailureHasNoHint) {
  TextFile log;
  ASSERT_EQ(log.OpenAppend((dir_.Path() / "NONE.LOG").string()), DosError::FileNotFound);
  EXPECT_EQ(HintOfExit(DosError::DiskWriteError), "") << "the file's failure is not this one";
  EXPECT_NE(HintOfExit(DosError::FileNotFound), "");
}

}  // namespace
}  // namespace platform
