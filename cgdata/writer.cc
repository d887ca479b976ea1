/*
 * Writes the fixed CG image over the start of the data file once a backup is in place. The path is
 * checked, then the file is opened, backed up, written, flushed and closed, and the first failing
 * step ends the run. One WriteResult gathers what each step reports.
 */
#include <span>

#include "cgdata/backup.h"
#include "cgdata/cgdata.h"
#include "cgdata/platform/file.h"

namespace cgdata {
namespace {

// Keeps what result already holds, such as location and bytes_written, and replaces only status
// and cause.
WriteResult Fail(WriteResult result, platform::FileOutcome outcome) {
  result.status = outcome.status;
  result.cause = std::move(outcome.cause);
  return result;
}

}  // namespace

WriteResult WriteCgFullImage(const CgFilePath& path, const FileAccess& files) {
  WriteResult result;
  if (!path.usable()) {
    result.status = WriteStatus::kPathUnusable;
    result.location = path.shown();
    result.cause.step = WriteStep::kName;
    result.cause.path_problem = path.problem();
    return result;
  }

  platform::OpenedFile opened = files.Open(path);
  result.location = opened.location.empty() ? path.shown() : opened.location;
  if (!opened.outcome.ok()) return Fail(std::move(result), std::move(opened.outcome));
  platform::TargetFile& file = *opened.file;

  platform::FileOutcome outcome = EnsureBackup(file, result.backup);
  if (!outcome.ok()) {
    result.status = WriteStatus::kBackupFailed;
    result.cause = std::move(outcome.cause);
    return result;
  }

  // Later bytes must never land at a shifted offset, so the first failed or
  // empty write ends the run; a short one is continued where it stopped.
  const std::span<const std::uint8_t> image(CgFullImageBytes());
  while (result.bytes_written < image.size()) {
    std::size_t written = 0;
    outcome = file.WriteAt(result.bytes_written, image.subspan(result.bytes_written), written);
    // Counted before the outcome is checked, so a write that fails after some bytes still reports
    // how far the file was changed.
    result.bytes_written += written;
    if (!outcome.ok()) return Fail(std::move(result), std::move(outcome));
    if (written == 0) {
      result.status = WriteStatus::kWriteFailed;
      result.cause.step = WriteStep::kNoProgress;
      return result;
    }
  }

  outcome = file.Flush();
  if (!outcome.ok()) return Fail(std::move(result), std::move(outcome));
  outcome = file.Close();
  if (!outcome.ok()) return Fail(std::move(result), std::move(outcome));
  return result;
}

}  // namespace cgdata
