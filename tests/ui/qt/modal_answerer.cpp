#include "tests/ui/qt/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

ModalAnswerer::Answer ModalAnswerer::Click(QMessageBox::StandardButton button) {
  return [button](QMessageBox& box) {
    QAbstractButton* target = box.button(button);
    QVERIFY2(target, "the box has no such button");
    QTest::mouseClick(target, Qt::LeftButton);
  };
}

ModalAnswerer::Answer ModalAnswerer::Press(Qt::Key key) {
  return [key](QMessageBox& box) { QTest::keyClick(&box, key); };
}

ModalAnswerer::Answer ModalAnswerer::CloseBox() {
  return [](QMessageBox& box) { box.close(); };
}

ModalAnswerer::ModalAnswerer(std::vector<Answer> answers) : answers_(std::move(answers)) {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::Poll);
  timer_.start();
}

void ModalAnswerer::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || box == current_ || !box->isVisible()) return;
  current_ = box;

  SeenBox seen;
  seen.title = box->windowTitle();
  seen.text = box->text();
  seen.icon = box->icon();
  if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    seen.text_font = label->font();
  }
  for (QAbstractButton* button : box->buttons()) {
    seen.buttons << box->standardButton(button);
    seen.button_texts << button->text();
  }
  if (QAbstractButton* button = box->defaultButton()) seen.default_button = box->standardButton(button);
  if (QAbstractButton* button = box->escapeButton()) seen.escape_button = box->standardButton(button);
  seen.has_parent = box->parentWidget() != nullptr;
  seen.modality = box->windowModality();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("TForm1") && widget->isVisible()) seen.main_window_shown = true;
  }
  seen_.push_back(seen);

  const std::size_t index = seen_.size() - 1;
  // Answered from the event loop the box runs, as a user would.
  QTimer::singleShot(0, box, [this, box, index] {
    if (index < answers_.size()) {
      answers_[index](*box);
    } else {
      QTest::keyClick(box, Qt::Key_Escape);
    }
  });
}
