// The program's start-up: the application object, the main window and the
// message loop.
#pragma once

class QApplication;
class QWidget;

// Qt's own translations for the desktop's language (the boxes' buttons),
// the icon and the desktop entry; a file-size limit reported, not fatal.
void PrepareApplication(QApplication& app);

// Given the main window after it is created and before it is shown.
using MainWindowHook = void (*)(QWidget& main_window);

// The whole run: prepares the application, creates the main window (whose
// creation reports a registry error), shows it and runs the message loop
// until the window closes. Returns the program's exit code.
int RunApplication(int& argc, char** argv, MainWindowHook before_show = nullptr);
