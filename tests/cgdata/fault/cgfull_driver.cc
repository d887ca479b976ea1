// Runs one CG full on a Windows path with the preload library armed, and
// prints what came back: status, bytes written, the calls made, the message.
#include <dlfcn.h>

#include <cstdio>

#include "cgdata/cgdata.h"
#include "cgdata/find_game.h"
#include "cgdata/platform/game_places.h"
#include "ui/messages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WINDOWS-PATH (code page 932)\n", argv[0]);
    return 2;
  }
  auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "fault_arm"));
  auto disarm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "fault_disarm"));
  auto log = reinterpret_cast<const char* (*)()>(dlsym(RTLD_DEFAULT, "fault_log"));
  if (!arm || !disarm || !log) {
    std::fprintf(stderr, "the fault library is not preloaded\n");
    return 2;
  }
  const cgdata::CgFilePath path{std::string(argv[1])};
  // The prefix is chosen before the faults start: only the write is tried.
  cgdata::FoundGame game = cgdata::FindGame(*cgdata::OpenSystemPlaces());
  const cgdata::FileAccess& files = game.files();
  arm();
  const cgdata::WriteResult result = cgdata::WriteCgFullImage(path, files);
  disarm();
  std::printf("%d %zu\n%s\n%s\n", static_cast<int>(result.status), result.bytes_written, log(),
              ui::DescribeWriteResult(result).value_or("").c_str());
  return 0;
}
