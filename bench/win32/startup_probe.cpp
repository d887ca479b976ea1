// Starts programs one after another and measures, each time, from
// CreateProcess to the first visible top-level window of the new process
// that has a size; then closes it.
//   startup_probe.exe RUNS PROGRAM.exe [BASELINE.exe]
// Prints min, median and mean in milliseconds for each program. With a
// baseline the two run in pairs, one right after the other, so that a slow
// moment of the machine falls on both; the median of the pairs' ratios
// follows.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  RECT rect;
  // A window of no size (NepriEdit's application window, which only
  // carries the taskbar button) is not what the user waits for.
  if (process == search->process && IsWindowVisible(window) && GetWindowRect(window, &rect) &&
      !IsRectEmpty(&rect)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Milliseconds to the shown window, or a negative number if it did not start.
double TimeToWindow(const std::wstring& program) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER start, now;
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  Search search{process.dwProcessId, nullptr};
  for (;;) {
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    Sleep(0);
  }
  QueryPerformanceCounter(&now);
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Report(const wchar_t* name, const std::vector<double>& times) {
  const double mean = std::accumulate(times.begin(), times.end(), 0.0) / times.size();
  std::printf("%-24ls min %.1f ms  median %.1f ms  mean %.1f ms  (%zu runs)\n", name,
              *std::min_element(times.begin(), times.end()), Median(times), mean, times.size());
}

const wchar_t* BaseName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) return 2;
  const int runs = _wtoi(argv[1]);
  if (runs < 1) return 2;
  const std::wstring program = argv[2];
  const std::wstring baseline = argc == 4 ? argv[3] : L"";
  std::vector<double> times, baseline_times, ratios;
  for (int i = 0; i < runs; ++i) {
    // Alternate which one goes first, so neither always starts warm.
    const bool program_first = i % 2 == 0;
    double base = 0;
    if (!baseline.empty() && !program_first) base = TimeToWindow(baseline);
    const double time = TimeToWindow(program);
    if (!baseline.empty() && program_first) base = TimeToWindow(baseline);
    if (time < 0 || base < 0) {
      std::fprintf(stderr, "cannot start\n");
      return 1;
    }
    times.push_back(time);
    if (!baseline.empty()) {
      baseline_times.push_back(base);
      ratios.push_back(time / base);
    }
  }
  Report(BaseName(program), times);
  if (!baseline.empty()) {
    Report(BaseName(baseline), baseline_times);
    std::printf("median of the paired ratios: %.3f\n", Median(ratios));
  }
  return 0;
}
