// nepriedit started as users start it, ending after its first paint.
#include "bench/startup/quit_on_first_paint.h"
#include "ui/qt/application.h"

int main(int argc, char* argv[]) { return RunApplication(argc, argv, QuitOnFirstPaint); }
