// Tests of the RemoteAccess record decoding.
#include "app/ra_records.h"

#include <array>
#include <string>

#include "app/system_log.h"
#include "tests/app/app_fixture.h"

namespace app {
namespace {

// A record with a value in each field the tests read. Texts are stored as a length byte followed
// by a fixed field: the name's length is at 1 with 35 characters behind it, the handle's at 37,
// the location's at 73, and the two times' at 105 and 111. Numbers have their low byte first, and
// bytes not set here stay zero.
std::array<std::uint8_t, kLastCallRecordSize> RecordBytes() {
  std::array<std::uint8_t, kLastCallRecordSize> bytes{};
  bytes[0] = 12;
  const std::string name(35, 'N');
  // The name fills its field completely, so reading one character too few or too many would show.
  bytes[1] = 35;
  std::copy(name.begin(), name.end(), bytes.begin() + 2);
  bytes[37] = 3;
  bytes[38] = 'H';
  bytes[39] = 'n';
  bytes[40] = 'd';
  bytes[73] = 4;
  bytes[74] = 'R';
  bytes[75] = 'o';
  bytes[76] = 'm';
  bytes[77] = 'e';
  bytes[99] = 0x00;  // 38400, above the signed 16-bit range
  bytes[100] = 0x96;
  bytes[101] = 0x70;  // 70000 = 0x00011170
  bytes[102] = 0x11;
  bytes[103] = 0x01;
  bytes[104] = 0x00;
  bytes[105] = 5;
  std::copy_n("09:05", 5, bytes.begin() + 106);
  bytes[111] = 5;
  std::copy_n("23:59", 5, bytes.begin() + 112);
  bytes[117] = 0x01;
  return bytes;
}

// The fields hold different values, so a decoder that reads at a wrong offset fails on the field
// concerned.
TEST(RaRecordsTest, LastCallRecordFieldsComeFromTheirOffsets) {
  const LastCallRecord record = DecodeLastCall(RecordBytes());
  EXPECT_EQ(record.Node, 12);
  EXPECT_EQ(record.CallerName.View(), std::string(35, 'N'));
  EXPECT_EQ(record.CallerHandle.View(), "Hnd");
  EXPECT_EQ(record.Location.View(), "Rome");
  EXPECT_EQ(record.Baud, 38400);
  EXPECT_EQ(record.Times, 70000);
  EXPECT_EQ(record.LogOn.View(), "09:05");
  EXPECT_EQ(record.LogOff.View(), "23:59");
  EXPECT_TRUE(record.Hidden());
}

// A length byte larger than its field is cut to the field's size: 200 becomes 35 for the name, 255
// becomes 25 for the location, and 9 and 6 become 5 for the times. Without the cut, a text would
// take in bytes of the next field.
TEST(RaRecordsTest, DamagedLengthBytesAreCutToTheField) {
  auto bytes = RecordBytes();
  bytes[1] = 200;    // name
  bytes[73] = 255;   // location
  bytes[105] = 9;    // log-on
  bytes[111] = 6;    // log-off: would run into the attribute byte
  const LastCallRecord record = DecodeLastCall(bytes);
  EXPECT_EQ(record.CallerName.Length(), 35);
  EXPECT_EQ(record.CallerName.View(), std::string(35, 'N'));
  EXPECT_EQ(record.Location.Length(), 25);
  EXPECT_EQ(record.LogOn.View(), std::string("09:05"));
  EXPECT_EQ(record.LogOff.View(), "23:59");
}

// Four 0xFF bytes read as a signed 32-bit number give -1. Only the lowest attribute bit hides a
// caller, and 0xFE has all the others set.
TEST(RaRecordsTest, NegativeTimesAndHighBytesStayAsStored) {
  auto bytes = RecordBytes();
  bytes[101] = 0xFF;
  bytes[102] = 0xFF;
  bytes[103] = 0xFF;
  bytes[104] = 0xFF;
  bytes[117] = 0xFE;  // other attribute bits do not hide the caller
  const LastCallRecord record = DecodeLastCall(bytes);
  EXPECT_EQ(record.Times, -1);
  EXPECT_FALSE(record.Hidden());
}

// Compares the full arrays, so the encoder must also write zeros behind texts shorter than their
// fields, such as "Hnd".
TEST(RaRecordsTest, EncodeAndDecodeAgree) {
  const LastCallRecord record = DecodeLastCall(RecordBytes());
  EXPECT_EQ(EncodeLastCall(record), RecordBytes());
}

TEST(RaRecordsTest, ConfigRecordFields) {
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
  bytes[1258] = 5;
  std::copy_n("Board", 5, bytes.begin() + 1259);
  bytes[1374] = 3;
  std::copy_n("Sam", 3, bytes.begin() + 1375);
  bytes[1410] = 9;
  std::copy_n("RA\\RA.LOG", 9, bytes.begin() + 1411);
  ConfigRecord config = DecodeConfig(bytes);
  EXPECT_EQ(config.BoardName.View(), "Board");
  EXPECT_EQ(config.OperatorName.View(), "Sam");
  EXPECT_EQ(config.SystemLogPath.View(), "RA\\RA.LOG");

  bytes[1374] = 250;  // damaged: cut to 35
  config = DecodeConfig(bytes);
  EXPECT_EQ(config.OperatorName.Length(), 35);
  EXPECT_EQ(config.OperatorName.View().substr(0, 3), "Sam");
  // The damaged length was already cut when config was decoded, so the comparison is between two
  // encodings and not with bytes, which still holds 250. A further decode and encode must change
  // nothing.
  EXPECT_EQ(EncodeConfig(DecodeConfig(EncodeConfig(config))), EncodeConfig(config));
}

class ClockTextTest : public AppTest {};

// Hour 0 and hour 12 both show as 12, told apart by the letter, and from 13 on 12 is taken off:
// 14:30 gives "02:30p". The 42 seconds must not appear.
TEST_F(ClockTextTest, TwelveHourClock) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  const Case kCases[] = {{0, 7, "12:07a"}, {12, 59, "12:59p"}, {13, 0, "01:00p"},
                         {9, 5, "09:05a"}, {14, 30, "02:30p"}, {23, 59, "11:59p"},
                         {11, 0, "11:00a"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    sim_.clock.SetWallClock(2026, 3, 4, c.hour, c.minute, 42);
    EXPECT_EQ(ClockText12().View(), c.text);
  }
}

}  // namespace
}  // namespace app
