// The program's two modal boxes: notices and the error box.
#pragma once

#include <QDialog>
#include <QString>

namespace cv {

class Exception;

// The caption of every box: the application title that the program file gives.
QString ApplicationTitleText();

// A modal box with a fixed frame, the application title as caption, an
// optional error icon, the text wrapped at half the screen's width at most,
// and one "OK" button that Enter and Esc press too. Centred on the screen.
class MessageBox : public QDialog {
  Q_OBJECT
 public:
  enum class Icon { None, Error };
  // Texts longer than this many characters are shown with their middle elided.
  static constexpr int kMaxShownLength = 1000;

  MessageBox(const QString& text, Icon icon, QWidget* parent = nullptr);
  // The text as shown (after eliding).
  QString Text() const { return text_; }
  bool HasErrorIcon() const { return icon_ == Icon::Error; }

 private:
  QString text_;
  Icon icon_;
};

// Shows `text` modally in a box without icon; returns when it is dismissed.
void ShowNoticeBox(const QString& text);

// The application-level error box: shows the exception's message with its
// final "." and an error icon; returns when it is dismissed.
void ShowException(const Exception& e);

}  // namespace cv
