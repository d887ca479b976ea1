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

// Only a whole, readable copy of the file can be the earlier state: a link,
// a folder or a device there, or a file that cannot be such a copy, would
// leave the old content with none at all. A copy is the player's own
// regular file with this one name, that its owner may read, and no longer
// than the file, which a CG full never shortens. Anyone else's file may
// have been planted before the first CG full; a second name may be another
// file of the player's that someone linked there. Permission bits that let
// others write are no test: disks without Unix permissions (exFAT, FAT,
// NTFS) show every file so.
FoundKind Unfit(const FoundName& found) {
  if (found.same_file) return FoundKind::kTheDataFile;
  if (found.others) return FoundKind::kOthersFile;
  if (found.names > 1) return FoundKind::kOtherNames;
  if (found.unreadable) return FoundKind::kUnreadable;
  if (found.size > found.file_size) return FoundKind::kLargerThanFile;
  return FoundKind::kNone;
}

BackupName Judge(const FoundName& found, FileOutcome& why) {
  FoundKind what = FoundKind::kNotRegularFile;
  switch (found.kind) {
    case Kind::kNothing:
      return BackupName::kFree;
    case Kind::kUnknown:
      why = found.failure;
      return BackupName::kTaken;
    case Kind::kRegularFile:
      what = Unfit(found);
      if (what == FoundKind::kNone) return BackupName::kKept;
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
