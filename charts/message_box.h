// The program's two modal boxes: notices and the error box.
#pragma once

#include <QDialog>
#include <QString>

namespace cv {

class Exception;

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
  // What Ctrl+C puts on the clipboard: the caption and the full, unelided
  // text between dashed rules, as such boxes give it on the system this
  // program comes from.
  QString CopyText() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  // Places the box so that a window `outer` large is centred on the screen.
  void MoveToCentre(QSize outer);

  QString full_text_;
  QString text_;
  Icon icon_;
  bool centred_ = false;
};

// Shows `text` modally in a box without icon; returns when it is dismissed.
void ShowNoticeBox(const QString& text);

// The application-level error box: shows the exception's message with its
// final "." and an error icon; returns when it is dismissed.
void ShowException(const Exception& e);

}  // namespace cv
