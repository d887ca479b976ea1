// The program as players start it, ending after its first paint: for tests
// of what a whole run leaves behind.
#include "bench/startup/quit_on_first_paint.h"
#include "ui/qt/application.h"

int main(int argc, char* argv[]) { return RunApplication(argc, argv, QuitOnFirstPaint); }
