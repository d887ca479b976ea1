// CG full on real files through kernel32 under Wine: sizes, backups, names
// that are not files, attributes and other processes' sharing modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "cgdata/cgdata.h"
#include "cgdata/platform/codepage.h"
#include "cgdata/platform/win32/file_win32.h"
#include "tests/support/win32_test_support.h"
#include "ui/messages.h"

namespace {

using cgdata::WriteStatus;
using cgdata::testing::Entries;
using cgdata::testing::Exists;
using cgdata::testing::Image;
using cgdata::testing::Pattern;
using cgdata::testing::ReadWholeFile;
using cgdata::testing::RemoveTree;
using cgdata::testing::ScratchFolder;
using cgdata::testing::WideToUtf8;

// Windows finds names by itself: the file layer is told nothing.
const std::unique_ptr<cgdata::FileAccess> kFiles = cgdata::win32::OpenSystemFiles();
using cgdata::testing::WriteWholeFile;

// Takes the wide name as UTF-16 code units, which is what wchar_t holds on Windows, and turns it
// into the code page 932 bytes a CgFilePath is made of.
cgdata::CgFilePath PathOf(const std::wstring& name) {
  const std::optional<std::string> bytes =
      cgdata::Utf16ToCp932(std::u16string(name.begin(), name.end()));
  // EXPECT, since ASSERT needs a function that returns void. A name that cp932 cannot hold is
  // recorded as a failure and the test goes on with an empty path.
  EXPECT_TRUE(bytes.has_value());
  return cgdata::CgFilePath(bytes.value_or(""));
}

// gtest builds a new fixture for each test, so no test sees another's folder. File() and Backup()
// only give names; a test puts down the files it needs before it calls Write().
class WriterWin32 : public ::testing::Test {
 protected:
  std::wstring File() const { return folder_.cg_file(); }
  std::wstring Backup() const { return File() + L".bak"; }
  // The path goes in as cp932 bytes while the checks use the wide name, so a wrong conversion
  // would show as an untouched file.
  cgdata::WriteResult Write() { return cgdata::WriteCgFullImage(PathOf(File()), *kFiles); }

  ScratchFolder folder_;
};

TEST_F(WriterWin32, OverwritesTheHeadKeepsTheRestAndBacksUpOnce) {
  for (const std::size_t size : {0, 100, 225, 226, 1000}) {
    SCOPED_TRACE(size);
    const std::string before = Pattern(size);
    ASSERT_TRUE(WriteWholeFile(File(), before));
    DeleteFileW(Backup().c_str());

    const cgdata::WriteResult result = Write();
    ASSERT_TRUE(result.ok()) << ui::FailureReason(result);
    EXPECT_EQ(result.bytes_written, cgdata::kCgFullImageSize);
    EXPECT_EQ(result.location, WideToUtf8(File()));
    EXPECT_EQ(result.backup, WideToUtf8(Backup()));
    const std::string after = ReadWholeFile(File());
    const std::string expected =
        Image() + (size > cgdata::kCgFullImageSize ? before.substr(226) : "");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(ReadWholeFile(Backup()), before);

    // A second run gives the same file and keeps the first backup.
    ASSERT_TRUE(Write().ok());
    EXPECT_EQ(ReadWholeFile(File()), after);
    EXPECT_EQ(ReadWholeFile(Backup()), before);
    auto names = Entries(folder_.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"ネプリコCG.QRX", L"ネプリコCG.QRX.bak"}));
  }
}

TEST_F(WriterWin32, NeverReplacesABackupThatIsThere) {
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
  ASSERT_TRUE(WriteWholeFile(Backup(), "the player's own backup"));
  ASSERT_TRUE(Write().ok());
  EXPECT_EQ(ReadWholeFile(Backup()), "the player's own backup");
  EXPECT_EQ(ReadWholeFile(File()).substr(0, 226), Image());
}

// What is at NAME.bak decides: a regular file that could hold the whole old
// content is an earlier backup and stays; anything else would leave the old
// content with no copy, so nothing is written and the box says why and what
// to do.
TEST_F(WriterWin32, OnlyARegularFileOfItsOwnCountsAsTheBackup) {
  struct Case {
    const char* what;
    // False when this system cannot make it.
    bool (*make)(const std::wstring& file, const std::wstring& bak);
    const char* why;  // empty: kept as the backup
  };
  const Case cases[] = {
      {"a regular file of other content",
       [](const std::wstring&, const std::wstring& bak) { return WriteWholeFile(bak, "older"); },
       ""},
      {"a folder",
       [](const std::wstring&, const std::wstring& bak) {
         return CreateDirectoryW(bak.c_str(), nullptr) != 0;
       },
       "フォルダです"},
      {"a hard link to the file itself",
       [](const std::wstring& file, const std::wstring& bak) {
         return CreateHardLinkW(bak.c_str(), file.c_str(), nullptr) != 0;
       },
       "ＣＧデータファイル自身へのハードリンクです"},
      {"a second name of another file",
       [](const std::wstring& file, const std::wstring& bak) {
         const std::wstring other = file.substr(0, file.rfind(L'\\') + 1) + L"other";
         return WriteWholeFile(other, "older") &&
                CreateHardLinkW(bak.c_str(), other.c_str(), nullptr) != 0;
       },
       "ほかの名前（ハードリンク）もあるファイルです"},
      {"a file longer than the CG data file",
       [](const std::wstring&, const std::wstring& bak) {
         return WriteWholeFile(bak, Pattern(1001));
       },
       "ＣＧデータファイルより大きいファイルです"},
      {"a symbolic link to the file itself",
       [](const std::wstring& file, const std::wstring& bak) {
         // Wine reports success and makes nothing.
         return CreateSymbolicLinkW(bak.c_str(), file.c_str(),
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
                Exists(bak);
       },
       "リンク（リパースポイント）です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(folder_.path());
    ASSERT_TRUE(CreateDirectoryW(folder_.path().c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(File(), Pattern(1000)));
    if (!c.make(File(), Backup())) {
      std::printf("skipped %s: this system cannot make one (error %lu)\n", c.what, GetLastError());
      continue;
    }
    auto names = Entries(folder_.path());
    const cgdata::WriteResult result = Write();
    if (!*c.why) {
      EXPECT_TRUE(result.ok()) << ui::FailureReason(result);
      EXPECT_EQ(ReadWholeFile(File()), Image() + Pattern(1000).substr(226));
      EXPECT_EQ(ReadWholeFile(Backup()), "older");
      continue;
    }
    EXPECT_EQ(result.status, WriteStatus::kBackupFailed);
    EXPECT_EQ(result.cause.step, cgdata::WriteStep::kBackupName);
    EXPECT_EQ(result.bytes_written, 0u);
    EXPECT_EQ(ReadWholeFile(File()), Pattern(1000));
    EXPECT_EQ(Entries(folder_.path()), names);
    EXPECT_EQ(ui::DescribeWriteResult(result), "バックアップを作れませんでした\n" +
                                                   WideToUtf8(File()) + "\n" +
                                                   WideToUtf8(Backup()) + " は" + c.why +
                                                   "\n中身を確かめてから、ほかの場所へ移動してください。"
                                                   "次のＣＧフルでバックアップを作ります。");
  }
}

TEST_F(WriterWin32, TheBackupKeepsTimesAndAttributes) {
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(5000)));
  // 2001-09-09 and 2008-01-14, with sub-second parts.
  const auto at = [](ULONGLONG ticks) {
    // A FILETIME is a 64-bit count of 100-nanosecond ticks in two halves: the first cast keeps the
    // low 32 bits, the shift brings down the high ones.
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  };
  // The last seven digits are the part below a second, here 0.1234567 s and 0.9876543 s for the
  // next one. A copy that rounded to seconds would fail the comparison.
  const FILETIME accessed = at(126454752001234567ull);
  const FILETIME written = at(128448864009876543ull);
  {
    HANDLE file =
        CreateFileW(File().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, &accessed, &written));
    // The handle was opened with share mode 0, so it has to be closed before Write() can open the
    // file.
    CloseHandle(file);
  }
  ASSERT_TRUE(SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_HIDDEN));

  ASSERT_TRUE(Write().ok());

  WIN32_FILE_ATTRIBUTE_DATA bak{};
  ASSERT_TRUE(GetFileAttributesExW(Backup().c_str(), GetFileExInfoStandard, &bak));
  EXPECT_EQ(CompareFileTime(&bak.ftLastWriteTime, &written), 0);
  EXPECT_EQ(CompareFileTime(&bak.ftLastAccessTime, &accessed), 0);
  EXPECT_TRUE(bak.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
  // Read last: reading the backup's content could move the access time that is compared above.
  EXPECT_EQ(ReadWholeFile(Backup()), Pattern(5000));
}

// A run killed mid-copy leaves NAME.bak.PID-N.tmp; the next one removes
// such files and nothing else, and never one that a running copy holds.
TEST_F(WriterWin32, LeftoversOfAKilledRunAreRemovedAndNothingElse) {
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
  const std::wstring prefix = Backup() + L".";
  // 4294967295 is the largest 32-bit number, so a process number has to be accepted over its full
  // range.
  const std::vector<std::wstring> ours = {L"123-0.tmp", L"4294967295-99.tmp"};
  // Each name breaks the pattern in one place: a letter in the first number, no second number, an
  // empty first or second one, or something after ".tmp".
  const std::vector<std::wstring> others = {
      L"12a-0.tmp", L"123.tmp", L"-0.tmp", L"123-.tmp", L"123-0.tmp.txt", L"123-0.TMPX",
  };
  for (const std::wstring& name : ours) {
    ASSERT_TRUE(WriteWholeFile(prefix + name, "left by a kill"));
  }
  for (const std::wstring& name : others) ASSERT_TRUE(WriteWholeFile(prefix + name, "not ours"));
  // The number part fits, but the name in front belongs to another file's backup.
  ASSERT_TRUE(WriteWholeFile(folder_.path() + L"\\other.bak.1-0.tmp", "not ours"));
  // The name fits in full, but it is a folder and has to stay.
  ASSERT_TRUE(CreateDirectoryW((prefix + L"5-5.tmp").c_str(), nullptr));
  // One that another running copy is still writing: held without sharing.
  ASSERT_TRUE(WriteWholeFile(prefix + L"7-0.tmp", "being written"));
  HANDLE held = CreateFileW((prefix + L"7-0.tmp").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const cgdata::WriteResult result = Write();
  // Closed before the assertion, which would leave the test at once on failure and keep the file
  // locked while the folder is cleaned up.
  CloseHandle(held);
  ASSERT_TRUE(result.ok()) << ui::FailureReason(result);
  // The names in ours are missing here on purpose; these five and the six in others are all that
  // may be left.
  std::vector<std::wstring> expected = {L"ネプリコCG.QRX", L"ネプリコCG.QRX.bak",
                                        L"other.bak.1-0.tmp", L"ネプリコCG.QRX.bak.5-5.tmp",
                                        L"ネプリコCG.QRX.bak.7-0.tmp"};
  for (const std::wstring& name : others) expected.push_back(L"ネプリコCG.QRX.bak." + name);
  std::sort(expected.begin(), expected.end());
  auto names = Entries(folder_.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(ReadWholeFile(Backup()), Pattern(300));
}

TEST_F(WriterWin32, NamesThatAreNoFileAreLeftAlone) {
  struct Case {
    const char* what;
    std::wstring name;
    WriteStatus status;
    bool make_folder;
  };
  const Case cases[] = {
      {"missing file", File(), WriteStatus::kNotFound, false},
      {"missing folder", folder_.path() + L"\\ない\\ネプリコCG.QRX", WriteStatus::kNotFound, false},
      {"folder", File(), WriteStatus::kNotRegularFile, true},
      {"pipe that is not there", L"\\\\.\\pipe\\ネプリコCG.QRX", WriteStatus::kNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.make_folder) {
      // Only the folder case puts anything on disk. The others must find nothing under their name,
      // and Write must not create it.
      ASSERT_TRUE(CreateDirectoryW(c.name.c_str(), nullptr));
    }
    const cgdata::WriteResult result = cgdata::WriteCgFullImage(PathOf(c.name), *kFiles);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(ui::FailureReason(result).empty());
    if (c.make_folder) {
      // As on Linux: not the words Windows has for a read-only file.
      EXPECT_EQ(ui::FailureReason(result), "フォルダです");
    }
    EXPECT_EQ(result.bytes_written, 0u);
    EXPECT_EQ(Exists(c.name), c.make_folder);
    EXPECT_EQ(Entries(folder_.path()).size(), c.make_folder ? 1u : 0u);
    // The pipe case that follows expects the scratch folder to be empty, so the folder made here
    // has to go.
    if (c.make_folder) RemoveDirectoryW(c.name.c_str());
  }
}

TEST_F(WriterWin32, APipeOfThatNameIsNotTheFile) {
  const std::wstring name = L"\\\\.\\pipe\\ネプリコCG.QRX";
  // The same name as the pipe case above, but now a pipe really exists, so the answer changes from
  // not found to not a regular file.
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const cgdata::WriteResult result = cgdata::WriteCgFullImage(PathOf(name), *kFiles);
  CloseHandle(pipe);
  EXPECT_EQ(result.status, WriteStatus::kNotRegularFile);
  EXPECT_EQ(result.bytes_written, 0u);
}

TEST_F(WriterWin32, ReadOnlyFileIsNotWritten) {
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
  ASSERT_TRUE(SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_READONLY));
  const cgdata::WriteResult result = Write();
  // Windows does not delete a read-only file, so the attribute is taken off before the checks and
  // before the folder is cleaned up.
  SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(result.status, WriteStatus::kAccessDenied);
  EXPECT_FALSE(ui::FailureReason(result).empty());
  EXPECT_EQ(ReadWholeFile(File()), Pattern(300));
  // The refusal has to come before the backup step, or a failed run would leave a copy behind.
  EXPECT_FALSE(Exists(Backup()));
}

// The game may hold the file open; what it lets others do decides.
TEST_F(WriterWin32, AnotherHandleSharingModeDecides) {
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
    WriteStatus status;
  };
  const Case cases[] = {
      {"readers only", GENERIC_READ, FILE_SHARE_READ, WriteStatus::kAccessDenied},
      {"no one", GENERIC_READ, 0, WriteStatus::kAccessDenied},
      {"readers and writers", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
       WriteStatus::kWritten},
      // The write would be let in, but not the read that keeps the backup.
      {"writers only", GENERIC_WRITE, FILE_SHARE_WRITE, WriteStatus::kBackupFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
    DeleteFileW(Backup().c_str());
    HANDLE held = CreateFileW(File().c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const cgdata::WriteResult result = Write();
    EXPECT_EQ(result.status, c.status) << ui::FailureReason(result);
    if (c.status == WriteStatus::kWritten) {
      // The holder sees the image through its own handle.
      std::string seen(226, '\0');
      DWORD got = 0;
      ASSERT_TRUE(ReadFile(held, seen.data(), 226, &got, nullptr));
      EXPECT_EQ(seen, Image());
    } else {
      EXPECT_FALSE(ui::FailureReason(result).empty());
      EXPECT_EQ(result.bytes_written, 0u);
    }
    CloseHandle(held);
    if (c.status != WriteStatus::kWritten) {
      EXPECT_EQ(ReadWholeFile(File()), Pattern(300));
      // No backup, and no half-made one left behind.
      EXPECT_EQ(Entries(folder_.path()), std::vector<std::wstring>{L"ネプリコCG.QRX"});
    }
  }
}

// A bare file name is relative to the current folder; the message shows
// where that was.
TEST_F(WriterWin32, BareNameIsTheFileInTheCurrentFolder) {
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(10)));
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(folder_.path().c_str()));
  const cgdata::WriteResult result =
      cgdata::WriteCgFullImage(cgdata::CgFilePath(std::string(cgdata::kCgFileNameCp932)), *kFiles);
  SetCurrentDirectoryW(previous);
  ASSERT_TRUE(result.ok()) << ui::FailureReason(result);
  EXPECT_EQ(result.location, WideToUtf8(File()));
  EXPECT_EQ(ReadWholeFile(File()), Image());
  EXPECT_EQ(ReadWholeFile(Backup()), Pattern(10));
}

// 255 bytes is the longest path; its backup's temporary name is longer
// than MAX_PATH.
TEST_F(WriterWin32, LongestPathIsWrittenAndBackedUp) {
  std::wstring folder = folder_.path() + L"\\";
  const std::size_t used = cgdata::Utf16ToCp932(std::u16string(folder.begin(), folder.end()))->size();
  ASSERT_LT(used, 120u);
  const std::size_t fill = 255 - 14 - used - 1;
  folder += std::wstring(fill / 2, L'a') + L"\\" + std::wstring(fill - fill / 2 - 1, L'b');
  ASSERT_TRUE(CreateDirectoryW(folder.substr(0, folder.rfind(L'\\')).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring name = folder + L"\\ネプリコCG.QRX";
  const cgdata::CgFilePath path = PathOf(name);
  ASSERT_EQ(path.bytes().size(), cgdata::CgFilePath::kMaxBytes);
  ASSERT_TRUE(WriteWholeFile(name, Pattern(500)));

  const cgdata::WriteResult result = cgdata::WriteCgFullImage(path, *kFiles);
  ASSERT_TRUE(result.ok()) << ui::FailureReason(result);
  EXPECT_EQ(ReadWholeFile(name).substr(0, 226), Image());
  EXPECT_EQ(ReadWholeFile(L"\\\\?\\" + name + L".bak"), Pattern(500));
  EXPECT_EQ(Entries(folder).size(), 2u);
}

}  // namespace
