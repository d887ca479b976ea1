// The floor: a plain QMainWindow whose menu bar comes from a Designer layout
// with the same items, nothing else.
#include <QApplication>
#include <QMainWindow>

#include "bench/startup/quit_on_first_paint.h"
#include "ui_bare_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  Ui::BareWindow layout;
  layout.setupUi(&window);
  QuitOnFirstPaint(window);
  window.show();
  return app.exec();
}
