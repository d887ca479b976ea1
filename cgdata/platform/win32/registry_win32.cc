// The registry query through advapi32, read-only, and the one place the
// game can be registered in on Windows.
#include <windows.h>

#include "cgdata/platform/game_places.h"
#include "cgdata/platform/registry.h"
#include "cgdata/platform/win32/file_win32.h"
#include "cgdata/platform/win32/wide_text.h"

namespace cgdata {
namespace {

class OpenKey {
 public:
  explicit OpenKey(HKEY key) : key_(key) {}
  ~OpenKey() { RegCloseKey(key_); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

class WindowsRegistry final : public Registry {
 public:
  RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    RegistryQuery query;
    const std::wstring key_name = win32::Utf8ToWide(key_path);
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_name.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
      return query;
    }
    const OpenKey key(raw);

    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), L"", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return query;
    }
    query.outcome = RegistryQuery::Outcome::kValue;
    query.type = type;
    if (size == 0) return query;

    // Exactly the size just reported: a value that grew meanwhile is a
    // failed read, as it is for the form library.
    query.data.resize(size);
    DWORD read = size;
    if (RegQueryValueExW(key.get(), L"", nullptr, &type, query.data.data(), &read) !=
        ERROR_SUCCESS) {
      query.outcome = RegistryQuery::Outcome::kReadFailed;
      query.data.clear();
      return query;
    }
    query.type = type;
    query.data.resize(read);
    return query;
  }
};

// Windows itself keeps the current user's registry and resolves the files'
// names: one usual place, nothing to choose.
class WindowsPlaces final : public GamePlaces {
 public:
  Places List(Stage stage) override {
    Places places;
    if (stage == Stage::kDefault) places.usable.push_back(GamePlace{"", {PlaceSource::kSystem, "", ""}});
    return places;
  }
  std::unique_ptr<Registry> OpenRegistry(const GamePlace&) override {
    return std::make_unique<WindowsRegistry>();
  }
  std::optional<FileTime> ModificationTime(const GamePlace&, const CgFilePath& path) override {
    return win32::ModificationTime(path);
  }
  std::unique_ptr<FileAccess> OpenFiles(const GamePlace&) override { return win32::OpenSystemFiles(); }
  std::unique_ptr<FileAccess> OpenFiles(const RefusedPlace&) override {
    return win32::OpenSystemFiles();
  }
};

}  // namespace

std::unique_ptr<GamePlaces> OpenSystemPlaces() { return std::make_unique<WindowsPlaces>(); }

}  // namespace cgdata
