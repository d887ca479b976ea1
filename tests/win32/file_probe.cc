// Prints which file each Windows name of a table opens, one line each: the
// Windows program's way (CreateFileW on the name as given, under Wine) or
// the Linux program's (the name mapped inside WINEPREFIX), so that the two
// can be compared on one prefix (same_file_both_sides.sh lays it out). Each
// file holds the name of its folder; "-" where nothing opens.
#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include "cgdata/platform/win32/wide_text.h"
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "cgdata/platform/linux/descriptor.h"
#include "cgdata/platform/linux/wine_path.h"
#endif

namespace {

// The names a registry value can give, around the folder "Game" and its
// neighbours that differ in dots and spaces at the end.
constexpr std::string_view kNames[] = {
    "C:\\Game\\ネプリコCG.QRX",
    "C:\\Game.\\ネプリコCG.QRX",
    "C:\\gAME.\\ネプリコcg.qrx",
    "C:\\Game \\ネプリコCG.QRX",
    "C:\\Game..\\ネプリコCG.QRX",
    "C:\\Game...\\ネプリコCG.QRX",
    "C:\\Game. \\ネプリコCG.QRX",
    "C:\\Game .\\ネプリコCG.QRX",
    "C:\\Game. .\\ネプリコCG.QRX",
    "C:\\Game.\\.\\ネプリコCG.QRX",
    "C:\\Game\\x.\\..\\ネプリコCG.QRX",
    "C:\\Game\\x \\..\\ネプリコCG.QRX",
    "C:/Game./ネプリコCG.QRX",
    "C:\\Game\\ネプリコCG.QRX.",
    "C:\\Game\\ネプリコCG.QRX. .",
    "C:\\...\\ネプリコCG.QRX",
    "C:\\G*\\ネプリコCG.QRX",
    "C:\\G\"\\ネプリコCG.QRX",
    "C:\\G|\\ネプリコCG.QRX",
    "C:\\G:x\\ネプリコCG.QRX",
    "C:\\ Game\\ネプリコCG.QRX",
    "C:\\.Game\\ネプリコCG.QRX",
};

// The first bytes of the file name opens, or "-".
std::string Contents(std::string_view name) {
  char buffer[64];
  std::size_t size = 0;
#ifdef _WIN32
  const std::wstring wide = cgdata::win32::Utf8ToWide(std::string(name));
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "-";
  DWORD read = 0;
  if (ReadFile(file, buffer, sizeof buffer, &read, nullptr)) size = read;
  CloseHandle(file);
#else
  const char* prefix = ::getenv("WINEPREFIX");
  if (!prefix) return "-";
  const cgdata::wine::MappedPath mapped = cgdata::wine::MapWindowsPath(
      name, cgdata::wine::HoldFolder(prefix), cgdata::wine::HoldCurrentFolder());
  if (mapped.status != cgdata::wine::MappedPath::Status::kFound || !S_ISREG(mapped.st.st_mode)) return "-";
  const cgdata::wine::Descriptor file(
      cgdata::wine::ReopenRegularFile(mapped.target.get(), mapped.folder.get(), mapped.name, mapped.st, O_RDONLY));
  if (!file) return "-";
  const ssize_t read = ::read(file.get(), buffer, sizeof buffer);
  if (read > 0) size = static_cast<std::size_t>(read);
#endif
  return size == 0 ? "(empty)" : std::string(buffer, size);
}

}  // namespace

int main() {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    std::printf("%zu %s\n", i, Contents(kNames[i]).c_str());
  }
  return 0;
}
