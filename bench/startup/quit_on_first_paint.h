// Start-up benchmark hook: ends the program once the window has painted for
// the first time, so that a run measures start-up to the first shown window.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

class QuitOnFirstPaintFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !quitting_) {
      quitting_ = true;
      // After this paint has reached the window system.
      QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool quitting_ = false;
};

inline void QuitOnFirstPaint(QWidget& window) {
  window.installEventFilter(new QuitOnFirstPaintFilter(&window));
}
