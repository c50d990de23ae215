// The loaded files and their curves (what each is: frequency, direction,
// block, circuit), each curve with a check box and its colour and marker; a
// file's tooltip says what was read. Checks by many at once: all, none, or
// those like the current curve (its frequency, direction or file). GUI
// thread only.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "measured/measured_data.h"
#include "workbench/curve_look.h"

namespace cv {

class CurveList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CurveList(QWidget* parent = nullptr);

  // Adds a file's row and one checkable row per curve, checked.
  void AddFile(const QString& path, const std::vector<MeasuredCurve>& curves,
               const std::vector<CurveLook>& looks);
  // The file rows selected (or holding a selected curve), top-level order.
  std::vector<int> SelectedFiles() const;
  void RemoveFile(int file);
  // Whether curve `curve` of file `file` is checked.
  bool IsChecked(int file, int curve) const;
  void SetChecked(int file, int curve, bool checked);

  // Checks every curve, or none; one checksChanged for them all.
  void CheckAll(bool checked);
  enum class Like { Frequency, Direction, File };
  // Checks the curves that share the current curve's frequency, direction or
  // file, and unchecks the others. False where there is no current curve.
  bool CheckLikeCurrent(Like like);

  // The current curve as (file, curve), or (-1, -1).
  std::pair<int, int> CurrentCurve() const;
  // Makes the curve the current one (and shows it), without signals.
  void SetCurrentCurve(int file, int curve);

 signals:
  void checksChanged();
  // The user made another curve the current one.
  void curveChosen(int file, int curve);

 private:
  std::vector<std::vector<MeasuredCurve>> curves_;  // what each row shows, for CheckLike
};

}  // namespace cv
