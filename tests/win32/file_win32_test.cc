// CG full on real files through kernel32 under Wine: sizes, backups, names
// that are not files, attributes and other processes' sharing modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "cgdata/cgdata.h"
#include "cgdata/codepage.h"
#include "cgdata/platform.h"
#include "tests/win32/win32_test_support.h"

namespace {

using cgdata::WriteStatus;
using cgdata::testing::Entries;
using cgdata::testing::Exists;
using cgdata::testing::ImageBytes;
using cgdata::testing::Pattern;
using cgdata::testing::ReadWholeFile;
using cgdata::testing::ScratchFolder;
using cgdata::testing::WideToUtf8;

// Windows finds names by itself: the file layer is told nothing.
const cgdata::FileAccess kFiles;
using cgdata::testing::WriteWholeFile;

cgdata::CgFilePath PathOf(const std::wstring& name) {
  const std::optional<std::string> bytes =
      cgdata::Utf16ToCp932(std::u16string(name.begin(), name.end()));
  EXPECT_TRUE(bytes.has_value());
  return cgdata::CgFilePath(bytes.value_or(""));
}

class WriterWin32 : public ::testing::Test {
 protected:
  std::wstring File() const { return folder_.cg_file(); }
  std::wstring Backup() const { return File() + L".bak"; }
  cgdata::WriteResult Write() { return cgdata::WriteCgFullImage(PathOf(File()), kFiles); }

  ScratchFolder folder_;
};

TEST_F(WriterWin32, OverwritesTheHeadKeepsTheRestAndBacksUpOnce) {
  for (const std::size_t size : {0, 100, 225, 226, 1000}) {
    SCOPED_TRACE(size);
    const std::string before = Pattern(size);
    ASSERT_TRUE(WriteWholeFile(File(), before));
    DeleteFileW(Backup().c_str());

    const cgdata::WriteResult result = Write();
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(result.bytes_written, cgdata::kCgFullImageSize);
    EXPECT_EQ(result.location, WideToUtf8(File()));
    EXPECT_EQ(result.backup, WideToUtf8(Backup()));
    const std::string after = ReadWholeFile(File());
    const std::string expected =
        ImageBytes() + (size > cgdata::kCgFullImageSize ? before.substr(226) : "");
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
  EXPECT_EQ(ReadWholeFile(File()).substr(0, 226), ImageBytes());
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
      ASSERT_TRUE(CreateDirectoryW(c.name.c_str(), nullptr));
    }
    const cgdata::WriteResult result = cgdata::WriteCgFullImage(PathOf(c.name), kFiles);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(result.bytes_written, 0u);
    EXPECT_EQ(Exists(c.name), c.make_folder);
    EXPECT_EQ(Entries(folder_.path()).size(), c.make_folder ? 1u : 0u);
    if (c.make_folder) RemoveDirectoryW(c.name.c_str());
  }
}

TEST_F(WriterWin32, APipeOfThatNameIsNotTheFile) {
  const std::wstring name = L"\\\\.\\pipe\\ネプリコCG.QRX";
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const cgdata::WriteResult result = cgdata::WriteCgFullImage(PathOf(name), kFiles);
  CloseHandle(pipe);
  EXPECT_EQ(result.status, WriteStatus::kNotRegularFile);
  EXPECT_EQ(result.bytes_written, 0u);
}

TEST_F(WriterWin32, ReadOnlyFileIsNotWritten) {
  ASSERT_TRUE(WriteWholeFile(File(), Pattern(300)));
  ASSERT_TRUE(SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_READONLY));
  const cgdata::WriteResult result = Write();
  SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(result.status, WriteStatus::kAccessDenied);
  EXPECT_FALSE(result.reason.empty());
  EXPECT_EQ(ReadWholeFile(File()), Pattern(300));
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
    EXPECT_EQ(result.status, c.status) << result.reason;
    if (c.status == WriteStatus::kWritten) {
      // The holder sees the image through its own handle.
      std::string seen(226, '\0');
      DWORD got = 0;
      ASSERT_TRUE(ReadFile(held, seen.data(), 226, &got, nullptr));
      EXPECT_EQ(seen, ImageBytes());
    } else {
      EXPECT_FALSE(result.reason.empty());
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
      cgdata::WriteCgFullImage(cgdata::CgFilePath(std::string(cgdata::kCgFileNameCp932)), kFiles);
  SetCurrentDirectoryW(previous);
  ASSERT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(result.location, WideToUtf8(File()));
  EXPECT_EQ(ReadWholeFile(File()), ImageBytes());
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

  const cgdata::WriteResult result = cgdata::WriteCgFullImage(path, kFiles);
  ASSERT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(ReadWholeFile(name).substr(0, 226), ImageBytes());
  EXPECT_EQ(ReadWholeFile(L"\\\\?\\" + name + L".bak"), Pattern(500));
  EXPECT_EQ(Entries(folder).size(), 2u);
}

}  // namespace
