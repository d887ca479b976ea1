// Answers the message boxes a test provokes, in order, and records what
// each box looked like when it came up.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;  // in the order they are laid out
  QStringList button_texts;
  QFont text_font;  // the font its text is drawn in
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  QMessageBox::StandardButton escape_button = QMessageBox::NoButton;
  bool has_parent = false;
  Qt::WindowModality modality = Qt::NonModal;
  bool main_window_shown = false;  // a TForm1 was visible behind the box
};

class ModalAnswerer : public QObject {
 public:
  using Answer = std::function<void(QMessageBox&)>;

  static Answer Click(QMessageBox::StandardButton button);
  static Answer Press(Qt::Key key);
  static Answer CloseBox();

  // Boxes beyond the answers given are recorded and closed with Esc.
  explicit ModalAnswerer(std::vector<Answer> answers = {});

  const std::vector<SeenBox>& seen() const { return seen_; }

 private:
  void Poll();

  std::vector<Answer> answers_;
  std::vector<SeenBox> seen_;
  QTimer timer_;
  QPointer<QMessageBox> current_;  // the box being answered
};
