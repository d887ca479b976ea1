// nepriedit: the application object, the main window, the message loop.
#include <QApplication>

#include "ui/main_form_logic.h"
#include "ui/qt/application.h"
#include "ui/qt/main.h"

#ifdef NEPRI_QUIT_ON_FIRST_PAINT
#include "bench/startup/quit_on_first_paint.h"
#endif

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  PrepareApplication(app);
  // The title the standard error box carries comes from the executable.
  TForm1 form(ui::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
#ifdef NEPRI_QUIT_ON_FIRST_PAINT
  QuitOnFirstPaint(form);
#endif
  form.show();
  return app.exec();
}
