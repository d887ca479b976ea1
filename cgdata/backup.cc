#include "cgdata/backup.h"

namespace cgdata {
namespace {

using platform::FileOutcome;
using platform::FoundName;
using Kind = FoundName::Kind;

// What is at the backup's name before a run.
enum class BackupName {
  kFree,   // nothing: a backup is to be made
  kKept,   // an earlier backup, a regular file of its own, kept as it is
  kTaken,  // something that is no backup; nothing may be written
};

// Only a regular file that is not the data file under a second name holds
// an earlier state; a link, a folder or a device there would leave the old
// content with no copy at all.
BackupName Judge(const FoundName& found, FileOutcome& why) {
  FoundKind what = FoundKind::kNotRegularFile;
  switch (found.kind) {
    case Kind::kNothing:
      return BackupName::kFree;
    case Kind::kUnknown:
      why = found.failure;
      return BackupName::kTaken;
    case Kind::kRegularFile:
      if (!found.same_file) return BackupName::kKept;
      what = FoundKind::kTheDataFile;
      break;
    case Kind::kFolder:
      what = FoundKind::kFolder;
      break;
    case Kind::kSymbolicLink:
      what = FoundKind::kSymbolicLink;
      break;
    case Kind::kReparsePoint:
      what = FoundKind::kReparsePoint;
      break;
    case Kind::kOther:
      break;
  }
  why = FileOutcome{WriteStatus::kBackupFailed, {}};
  why.cause.step = WriteStep::kBackupName;
  why.cause.found = what;
  return BackupName::kTaken;
}

// A run's copies are plain files of this user's that it can write: what
// else bears their names was put there by someone, and stays.
bool IsOwnLeftover(const FoundName& found) {
  return found.kind == Kind::kRegularFile && !found.others && !found.read_only;
}

}  // namespace

FileOutcome EnsureBackup(platform::TargetFile& file, std::string& backup) {
  backup = file.BackupLocation();
  file.RemoveLeftoverCopies(IsOwnLeftover);

  FileOutcome taken;
  switch (Judge(file.InspectBackupName(), taken)) {
    case BackupName::kFree:
      break;
    case BackupName::kKept:
      return {};  // the oldest state stays
    case BackupName::kTaken:
      return taken;
  }

  if (FileOutcome made = file.MakeTempCopy(); !made.ok()) return made;
  bool name_taken = false;
  if (FileOutcome published = file.PublishTempCopy(name_taken); !published.ok()) {
    if (!name_taken) return published;
    // Another run got there first: what it put there decides, as above.
    if (Judge(file.InspectBackupName(), taken) != BackupName::kKept) {
      return taken.ok() ? published : taken;
    }
  }
  file.SyncBackupName();
  return {};
}

}  // namespace cgdata
