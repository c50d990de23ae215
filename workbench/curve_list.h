// The loaded files and their curves (frequency, direction, block), each curve
// with a check box and its colour; a file's tooltip says what was read.
#pragma once

#include <QColor>
#include <QTreeWidget>
#include <vector>

#include "measured/measured_data.h"

namespace cv {

class CurveList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CurveList(QWidget* parent = nullptr);

  // Adds a file's row and one checkable row per curve, checked.
  void AddFile(const QString& path, const std::vector<MeasuredCurve>& curves,
               const std::vector<QColor>& colours);
  // The file rows selected (or holding a selected curve), top-level order.
  std::vector<int> SelectedFiles() const;
  void RemoveFile(int file);
  // Whether curve `curve` of file `file` is checked.
  bool IsChecked(int file, int curve) const;
  void SetChecked(int file, int curve, bool checked);

 signals:
  void checksChanged();
};

}  // namespace cv
