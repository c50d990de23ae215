#include "workbench/curve_list.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include "workbench/qt_text.h"

namespace cv {
namespace {

// Rows a few pixels taller than their text: the Japanese fonts draw "_"
// below their descent, where a row of the text's height clips it.
class RoomyRows : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() + option.fontMetrics.height() / 4);
    return size;
  }
};

}  // namespace

CurveList::CurveList(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("Curves"));
  setHeaderLabels({tr("File / curve"), tr("Points")});
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // A width for "1000 curves" set once: fitting the column to its contents
  // would measure every row each time a file arrives.
  header()->setSectionResizeMode(1, QHeaderView::Fixed);
  header()->resizeSection(
      1, fontMetrics().horizontalAdvance(QStringLiteral("10000 curves")) + 2 * indentation());
  // Every row is one line high: the view need not measure thousands of them.
  setUniformRowHeights(true);
  setItemDelegate(new RoomyRows(this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0 && item->parent()) emit checksChanged();
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item || signalsBlocked()) return;
    const auto [file, curve] = CurrentCurve();
    if (curve >= 0) emit curveChosen(file, curve);
  });
}

void CurveList::AddFile(const QString& path, const std::vector<MeasuredCurve>& curves,
                        const std::vector<CurveLook>& looks) {
  const QSignalBlocker block(this);
  auto* file = new QTreeWidgetItem(this, {QFileInfo(path).fileName()});
  QString about = path;
  if (!curves.empty()) {
    const MeasuredCurve& c = curves.front();
    about += QStringLiteral("\n%1, %2").arg(Q(c.layout), Q(c.encoding));
    if (c.area) about += tr("\narea %1 m²").arg(QString::number(*c.area, 'g', 6));
    if (c.temperature)
      about += QStringLiteral("\n%1 K").arg(QString::number(*c.temperature, 'g', 6));
    about += tr("\nC %1 from ").arg(Q(c.c_from));
    for (size_t i = 0; i < c.columns.size(); ++i)
      about += (i ? QStringLiteral(", ") : QString()) + Q(c.columns[i]);
    for (const std::string& note : c.notes) about += QLatin1Char('\n') + Q(note);
  }
  file->setToolTip(0, about);
  file->setText(1, curves.size() == 1 ? tr("1 curve") : tr("%1 curves").arg(curves.size()));
  for (size_t i = 0; i < curves.size(); ++i) {
    auto* row = new QTreeWidgetItem(
        file, {CurveLabel(curves[i]), QString::number(curves[i].voltage.size())});
    row->setIcon(0, Swatch(looks[i]));
    row->setToolTip(0, CurveTitle(curves[i]));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Checked);
  }
  file->setExpanded(curves.size() <= 12);
  std::vector<MeasuredCurve> kept;
  for (const MeasuredCurve& c : curves) {
    MeasuredCurve what;  // what tells it apart, not its points
    what.frequency = c.frequency;
    what.direction = c.direction;
    what.c_from = c.c_from;
    kept.push_back(std::move(what));
  }
  curves_.push_back(std::move(kept));
}

std::vector<int> CurveList::SelectedFiles() const {
  std::vector<int> files;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* file = topLevelItem(i);
    bool selected = file->isSelected();
    for (int k = 0; k < file->childCount() && !selected; ++k)
      selected = file->child(k)->isSelected();
    if (selected) files.push_back(i);
  }
  return files;
}

void CurveList::RemoveFile(int file) {
  delete takeTopLevelItem(file);
  curves_.erase(curves_.begin() + file);
}

bool CurveList::IsChecked(int file, int curve) const {
  const QTreeWidgetItem* f = topLevelItem(file);
  return f && curve < f->childCount() && f->child(curve)->checkState(0) == Qt::Checked;
}

void CurveList::SetChecked(int file, int curve, bool checked) {
  QTreeWidgetItem* f = topLevelItem(file);
  if (f && curve < f->childCount())
    f->child(curve)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CurveList::CheckAll(bool checked) {
  {
    const QSignalBlocker block(this);
    for (int f = 0; f < topLevelItemCount(); ++f)
      for (int c = 0; c < topLevelItem(f)->childCount(); ++c) SetChecked(f, c, checked);
  }
  emit checksChanged();
}

bool CurveList::CheckLikeCurrent(Like like) {
  const auto [file, curve] = CurrentCurve();
  if (curve < 0) return false;
  const MeasuredCurve& current = curves_[static_cast<size_t>(file)][static_cast<size_t>(curve)];
  {
    const QSignalBlocker block(this);
    for (int f = 0; f < topLevelItemCount(); ++f)
      for (int c = 0; c < topLevelItem(f)->childCount(); ++c) {
        const MeasuredCurve& x = curves_[static_cast<size_t>(f)][static_cast<size_t>(c)];
        const bool same = like == Like::File ? f == file
                          : like == Like::Direction
                              ? x.direction == current.direction
                              : x.frequency == current.frequency && x.c_from == current.c_from;
        SetChecked(f, c, same);
      }
  }
  emit checksChanged();
  return true;
}

std::pair<int, int> CurveList::CurrentCurve() const {
  QTreeWidgetItem* item = currentItem();
  if (!item || !item->parent()) return {-1, -1};
  return {indexOfTopLevelItem(item->parent()), item->parent()->indexOfChild(item)};
}

void CurveList::SetCurrentCurve(int file, int curve) {
  QTreeWidgetItem* f = topLevelItem(file);
  if (!f || curve < 0 || curve >= f->childCount()) return;
  const QSignalBlocker block(this);
  f->setExpanded(true);
  setCurrentItem(f->child(curve));
  scrollToItem(f->child(curve));
  viewport()->update();
}

}  // namespace cv
