// What at NAME.bak counts as an earlier backup, through a file in memory:
// the rule itself, the same on every platform.
#include <gtest/gtest.h>

#include <string>

#include "cgdata/backup.h"

namespace {

using cgdata::FoundKind;
using cgdata::WriteStatus;
using cgdata::platform::FileOutcome;
using cgdata::platform::FoundName;
using Kind = FoundName::Kind;

// A file whose backup's name holds what the test says; counts the copies.
class MemoryFile final : public cgdata::platform::TargetFile {
 public:
  explicit MemoryFile(FoundName at_name) : at_name_(at_name) {}
  std::string BackupLocation() const override { return "/g/x.bak"; }
  FoundName InspectBackupName() override { return at_name_; }
  void RemoveLeftoverCopies(bool (*)(const FoundName&)) override {}
  FileOutcome MakeTempCopy() override {
    ++copies;
    return {};
  }
  FileOutcome PublishTempCopy(bool& name_taken) override {
    name_taken = false;
    return {};
  }
  void SyncBackupName() override {}
  FileOutcome WriteAt(std::uint64_t, std::span<const std::uint8_t>, std::size_t&) override {
    return {};
  }
  FileOutcome Flush() override { return {}; }
  FileOutcome Close() override { return {}; }

  int copies = 0;

 private:
  FoundName at_name_;
};

FoundName RegularFile(void (*change)(FoundName&)) {
  FoundName found;
  found.kind = Kind::kRegularFile;
  found.size = 1000;
  found.file_size = 1000;
  change(found);
  return found;
}

TEST(BackupRuleTest, OnlyTheOwnersWholeReadableCopyIsKept) {
  struct Case {
    const char* what;
    FoundName found;
    FoundKind refused;  // kNone: kept
  };
  const Case cases[] = {
      {"the player's copy", RegularFile([](FoundName&) {}), FoundKind::kNone},
      {"shorter than the file", RegularFile([](FoundName& f) { f.size = 0; }), FoundKind::kNone},
      {"read-only", RegularFile([](FoundName& f) { f.read_only = true; }), FoundKind::kNone},
      {"the data file", RegularFile([](FoundName& f) { f.same_file = true; }),
       FoundKind::kTheDataFile},
      {"another user's", RegularFile([](FoundName& f) { f.others = true; }),
       FoundKind::kOthersFile},
      {"with a second name", RegularFile([](FoundName& f) { f.names = 2; }),
       FoundKind::kOtherNames},
      {"unreadable", RegularFile([](FoundName& f) { f.unreadable = true; }),
       FoundKind::kUnreadable},
      {"longer than the file", RegularFile([](FoundName& f) { f.size = 1001; }),
       FoundKind::kLargerThanFile},
      // Another user's comes first: it says whose the name is.
      {"another user's, unreadable and longer", RegularFile([](FoundName& f) {
         f.others = true;
         f.unreadable = true;
         f.size = 5000;
       }),
       FoundKind::kOthersFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile file(c.found);
    std::string backup;
    const FileOutcome outcome = cgdata::EnsureBackup(file, backup);
    EXPECT_EQ(backup, "/g/x.bak");
    EXPECT_EQ(file.copies, 0);
    if (c.refused == FoundKind::kNone) {
      EXPECT_TRUE(outcome.ok());
    } else {
      EXPECT_EQ(outcome.status, WriteStatus::kBackupFailed);
      EXPECT_EQ(outcome.cause.step, cgdata::WriteStep::kBackupName);
      EXPECT_EQ(outcome.cause.found, c.refused);
    }
  }
  // Nothing there: a copy is made.
  MemoryFile empty{FoundName{}};
  std::string backup;
  EXPECT_TRUE(cgdata::EnsureBackup(empty, backup).ok());
  EXPECT_EQ(empty.copies, 1);
}

}  // namespace
