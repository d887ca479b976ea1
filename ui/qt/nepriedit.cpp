// nepriedit's entry point; the start-up itself is RunApplication's.
#include "ui/qt/application.h"

int main(int argc, char* argv[]) { return RunApplication(argc, argv); }
