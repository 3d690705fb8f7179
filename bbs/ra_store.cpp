// CONFIG.RA's names and log path, and LASTCALL.BBS record by record.
#include "bbs/ra_store.h"

#include <array>

#include "bbs/ra_records.h"
#include "bbs/store_files.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"

namespace bbs {

namespace {

// Presents one directory's configuration and caller list as a Store. The constructor does all the
// work that depends on the current directory: it decodes the configuration, opens the caller list
// and changes back. NextCall then moves a record index through the open file, asking
// HasWholeRecord before each read, until Close ends the use of it. Steps that can fail go through
// platform::Check with the operation's name.
constexpr std::string_view kConfigFileName = "CONFIG.RA";
constexpr std::string_view kLastCallFileName = "LASTCALL.BBS";

std::string InDirectory(const std::string& directory, std::string_view name) {
  return directory + "\\" + std::string(name);
}

using platform::Place;

class RaStore : public Store {
 public:
  explicit RaStore(const std::string& root) {
    platform::Files& files = *platform::Installed().files;
    // Must be taken before the change below, or there would be nothing to return to.
    const std::string start_directory = files.CurrentDirectory();
    platform::Check(files.ChangeDirectory(root), Place("ChDir", root));

    const std::string config_name = InDirectory(root, kConfigFileName);
    platform::RecordFile config;
    // Opened by its bare name, which resolves in the directory just entered; the full name serves
    // only the error text.
    platform::Check(config.Open(kConfigFileName, kConfigRecordSize), Place("Reset", config_name));
    std::array<std::uint8_t, kConfigRecordSize> bytes{};
    platform::Check(config.Read(bytes), Place("Read", config_name));
    platform::Check(config.Close(), Place("Close", config_name));
    config_ = DecodeConfig(bytes);

    // The file stays open after the change back, so later reads do not depend on the current
    // directory.
    platform::Check(last_calls_.Open(kLastCallFileName, kLastCallRecordSize),
                    Place("Reset", InDirectory(root, kLastCallFileName)));

    // A relative log path, and the header file, are the start directory's.
    platform::Check(files.ChangeDirectory(start_directory), Place("ChDir", start_directory));
  }

  Text BoardName() const override { return config_.BoardName; }
  Text SysopName() const override { return config_.OperatorName; }
  std::optional<std::string> SystemLogPath() const override { return std::string(config_.SystemLogPath.View()); }

  // Returns the next visible record in file order. At the end the index stays where it is, so a
  // later call can still pick up a record appended since.
  std::optional<Call> NextCall() override {
    while (true) {
      std::int64_t file_size = 0;
      platform::Check(last_calls_.SizeInBytes(file_size), "FileSize(LASTCALL.BBS)");
      // Only whole records: the BBS may be appending one right now.
      if (!HasWholeRecord(file_size, record_index_)) return std::nullopt;
      std::array<std::uint8_t, kLastCallRecordSize> bytes{};
      platform::Check(last_calls_.Seek(record_index_), "Seek(LASTCALL.BBS)");
      platform::Check(last_calls_.Read(bytes), "Read(LASTCALL.BBS)");
      // Advanced before the hidden test, so that `continue` goes on to the next record instead of
      // reading the same one for ever.
      ++record_index_;
      const LastCallRecord record = DecodeLastCall(bytes);
      if (record.Hidden()) continue;
      Call call;
      call.Node = record.Node;
      call.Name = record.CallerName;
      call.Handle = record.CallerHandle;
      call.Rate = record.Baud;
      call.LogOn = record.LogOn;
      call.LogOff = record.LogOff;
      call.Times = record.Times;
      call.FirstCall = record.Times == 1;
      call.Location = record.Location;
      return call;
    }
  }

  void Close() override {
    if (last_calls_.IsOpen()) platform::Check(last_calls_.Close(), "Close(LASTCALL.BBS)");
  }

 private:
  ConfigRecord config_;
  platform::RecordFile last_calls_;
  std::uint16_t record_index_ = 0;
};

}  // namespace

bool HasWholeRecord(std::int64_t file_size, std::uint16_t record_index) {
  // Index 65534 is the last accepted; the increment after it gives 65535, which is refused here
  // before it can wrap to 0.
  if (record_index >= kLastRecordIndex) return false;
  const std::int64_t record_end =
      static_cast<std::int64_t>(kLastCallRecordSize) * (static_cast<std::int64_t>(record_index) + 1);
  // Compares the record's end, not its start: index 1 ends at 2 * 118 = 236, so 235 bytes hold one
  // whole record and 236 hold two.
  return record_end <= file_size;
}

bool LooksLikeRa(const std::string& root) { return FindAnyCase(root, kConfigFileName).has_value(); }

std::unique_ptr<Store> OpenRaStore(const StoreContext& context) { return std::make_unique<RaStore>(context.root); }

}  // namespace bbs
