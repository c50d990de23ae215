#include "workbench/curve_list.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPixmap>

namespace cv {
namespace {

QIcon Swatch(QColor colour) {
  QPixmap pixmap(12, 12);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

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
      1, fontMetrics().horizontalAdvance(QStringLiteral("10000000 curves")) + 2 * indentation());
  // Every row is one line high: the view need not measure thousands of them.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0 && item->parent()) emit checksChanged();
  });
}

void CurveList::AddFile(const QString& path, const std::vector<MeasuredCurve>& curves,
                        const std::vector<QColor>& colours) {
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
  }
  file->setToolTip(0, about);
  file->setText(1, curves.size() == 1 ? tr("1 curve") : tr("%1 curves").arg(curves.size()));
  for (size_t i = 0; i < curves.size(); ++i) {
    const std::string label = curves[i].Label();
    auto* row = new QTreeWidgetItem(
        file, {QString::number(curves[i].index) +
                   (label.empty() ? QString() : QStringLiteral(": ") + Q(label)),
               QString::number(curves[i].voltage.size())});
    row->setIcon(0, Swatch(colours[i]));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Checked);
  }
  file->setExpanded(curves.size() <= 12);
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

}  // namespace cv
