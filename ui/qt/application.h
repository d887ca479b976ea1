// What the application object is given before the main window is created.
#pragma once

#include <QIcon>

class QApplication;

// The desktop entry and AppStream id.
inline constexpr char kDesktopFileName[] = "io.github.nepriedit.NepriEdit";

// The program's icon in the sizes a window carries; the window takes it
// from the application.
QIcon ApplicationIcon();

// Qt's own translations for the desktop's language (the boxes' buttons),
// the icon and the desktop entry; a file-size limit reported, not fatal.
void PrepareApplication(QApplication& app);
