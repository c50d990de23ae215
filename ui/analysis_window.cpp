/*
 * Fits a Mott–Schottky line to one measured curve, shows the result, and lets the user copy it
 * into the input boxes or save it. Refit is the centre: new data, a new range, the constants box
 * and edits of the permittivity or area boxes all lead there, and it rebuilds fit_, the texts and
 * the buttons' state together. UseFit and the two save methods read the stored fit_ and do nothing
 * while it is empty. The four input boxes are passed in by the caller, and this window both reads
 * and writes them.
 */
#include "ui/analysis_window.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "fitting/doping_profile.h"
#include "charts/chart_export.h"
#include "charts/file_dialogs.h"
#include "charts/message_box.h"
#include "charts/number_text.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// "1.2345e+22 ± 3.1e+19": the value exactly, its error to three digits.
QString WithError(double value, double error) {
  return ShortestQText(value) + QStringLiteral(" ± ") + QString::number(error, 'g', 3);
}

// Runs `save` and shows a failure in the error box.
template <class F>
void Saving(F save) {
  // The save methods let an Exception through to their caller; for a button click this is where it
  // stops, before it can reach Qt's event loop.
  try {
    save();
  } catch (const Exception& e) {
    ShowException(e);
  }
}

}  // namespace

AnalysisWindow::AnalysisWindow(QLineEdit* n_box, QLineEdit* epsr_box, QLineEdit* vbi_box,
                               QLineEdit* area_box, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      n_box_(n_box),
      epsr_box_(epsr_box),
      vbi_box_(vbi_box),
      area_box_(area_box) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  setWindowTitle(QStringLiteral("Mott–Schottky fit"));
  from_ = new QLineEdit(this);
  from_->setObjectName(QStringLiteral("FromEdit"));
  to_ = new QLineEdit(this);
  to_->setObjectName(QStringLiteral("ToEdit"));
  for (QLineEdit* e : {from_, to_}) e->setPlaceholderText(QStringLiteral("automatic"));
  codata_ = new QCheckBox(QStringLiteral("CODATA 2018 constants"), this);
  codata_->setObjectName(QStringLiteral("CodataCheck"));
  result_ = new QLabel(this);
  result_->setObjectName(QStringLiteral("ResultText"));
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("StatusText"));
  status_->setWordWrap(true);
  use_ = new QPushButton(QStringLiteral("Use N and Vbi"), this);
  use_->setObjectName(QStringLiteral("UseButton"));
  save_results_ = new QPushButton(QStringLiteral("Save results…"), this);
  save_results_->setObjectName(QStringLiteral("SaveResultsButton"));
  save_profile_ = new QPushButton(QStringLiteral("Save doping profile…"), this);
  save_profile_->setObjectName(QStringLiteral("SaveProfileButton"));

  auto* window = new QHBoxLayout;
  window->addWidget(from_);
  window->addWidget(new QLabel(QStringLiteral("to"), this));
  window->addWidget(to_);
  window->addWidget(new QLabel(QStringLiteral("V"), this));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fit from"), window);
  form->addRow(QString(), codata_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(use_);
  buttons->addWidget(save_results_);
  buttons->addWidget(save_profile_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(
      new QLabel(QStringLiteral("Shift+drag across the lower chart sets the window."), this));
  column->addWidget(result_);
  column->addWidget(status_);
  column->addLayout(buttons);

  // editingFinished waits for Enter or loss of focus, so a half-typed bound is not fitted. It is
  // not emitted by setText, which is why SetData and SetRange call Refit themselves.
  for (QLineEdit* e : {from_, to_})
    connect(e, &QLineEdit::editingFinished, this, &AnalysisWindow::Refit);
  connect(codata_, &QCheckBox::toggled, this, &AnalysisWindow::Refit);
  // textChanged also fires when code sets the text, so a permittivity or area written by the
  // program refits as well. The N and Vbi boxes are not connected, since the fit takes nothing
  // from them.
  for (QLineEdit* e : {epsr_box_, area_box_})
    connect(e, &QLineEdit::textChanged, this, &AnalysisWindow::Refit);
  connect(use_, &QPushButton::clicked, this, &AnalysisWindow::UseFit);
  connect(save_results_, &QPushButton::clicked, this, [this] {
    // completeBaseName drops only the last suffix: "a.b.csv" suggests "a.b-fit.json".
    const QString path = AskSaveFile(
        this, QStringLiteral("Save results"), QFileInfo(file_).completeBaseName() + "-fit.json",
        {QStringLiteral("JSON (*.json)"), QStringLiteral("CSV (*.csv)")});
    if (!path.isEmpty()) Saving([&] { SaveResults(path); });
  });
  connect(save_profile_, &QPushButton::clicked, this, [this] {
    const QString path = AskSaveFile(this, QStringLiteral("Save doping profile"),
                                     QFileInfo(file_).completeBaseName() + "-profile.csv",
                                     {QStringLiteral("CSV (*.csv)")});
    if (!path.isEmpty()) Saving([&] { SaveProfile(path); });
  });
}

void AnalysisWindow::SetData(const MeasuredCurve& data, const QString& file) {
  data_ = data;
  file_ = file;
  // A range chosen for the previous curve must not limit the new one; empty boxes mean automatic
  // bounds.
  from_->clear();
  to_->clear();
  Refit();
}

void AnalysisWindow::SetRange(double from, double to) {
  // The ends may come in either order, as from a drag to the left: SetRange(0.5, -2) gives from -2
  // and to 0.5.
  from_->setText(ShortestQText(std::min(from, to)));
  to_->setText(ShortestQText(std::max(from, to)));
  Refit();
}

// Empty after a successful fit, otherwise the message of the exception that stopped it.
QString AnalysisWindow::Status() const {
  return status_->text();
}

void AnalysisWindow::Refit() {
  // Dropped before anything can throw, so a failed refit leaves no earlier result to be shown,
  // used or saved.
  fit_.reset();
  result_->clear();
  status_->clear();
  try {
    FitOptions options;
    options.relative_permittivity = TextToDouble(epsr_box_->text().toStdString());
    file_area_used_ = data_.area.has_value() || data_.per_area;
    // Per-area data count as an area of 1, ahead of any area the file gives; the box comes last.
    // Its text is converted only in that last case, so an unreadable area there does not stop the
    // fit of a file that brings its own.
    options.area = data_.per_area ? 1
                   : data_.area   ? *data_.area
                                  : TextToDouble(area_box_->text().toStdString());
    options.constants = codata_->isChecked() ? kCodataConstants : kModelConstants;
    // A blank box leaves the option at its default, which is the automatic bound.
    if (!from_->text().trimmed().isEmpty())
      options.from = TextToDouble(from_->text().toStdString());
    if (!to_->text().trimmed().isEmpty()) options.to = TextToDouble(to_->text().toStdString());
    FitReport report;
    report.file = file_.toStdString();
    report.result = FitMottSchottky(data_.voltage, data_.capacitance, options);
    report.relative_permittivity = options.relative_permittivity;
    report.area = options.area;
    report.constants = options.constants.name;
    fit_ = report;
    const FitResult& r = report.result;
    // The first arg call fills %1 to %9 in a single pass and leaves %10, the name of the
    // constants, to the second.
    result_->setText(
        QStringLiteral("N = %1 m⁻³\nVbi = %2 V\nR² = %3\n%4 points, %5 V to %6 V\n"
                       "εr = %7 (Edit2), A = %8 m² (%9)\nconstants: %10")
            .arg(WithError(r.doping, r.doping_stderr), WithError(r.built_in, r.built_in_stderr),
                 ShortestQText(r.r2), QString::number(r.points_used), ShortestQText(r.from),
                 ShortestQText(r.to), ShortestQText(report.relative_permittivity),
                 ShortestQText(report.area),
                 file_area_used_ ? QStringLiteral("the file's own") : QStringLiteral("Edit4"))
            .arg(QString::fromUtf8(report.constants)));
  } catch (const Exception& e) {
    status_->setText(QString::fromStdString(e.Message()));
  }
  // Reached after success and failure alike, so the buttons always match fit_ and listeners to
  // fitted() also hear of a fit that went away.
  for (QPushButton* b : {use_, save_results_, save_profile_}) b->setEnabled(fit_.has_value());
  emit fitted();
}

void AnalysisWindow::UseFit() {
  if (!fit_) return;
  n_box_->setText(ShortestQText(fit_->result.doping));
  vbi_box_->setText(ShortestQText(fit_->result.built_in));
  // The model then draws the fitted junction: with the area the fit used.
  if (file_area_used_) area_box_->setText(ShortestQText(fit_->area));
}

void AnalysisWindow::SaveResults(const QString& path) const {
  if (!fit_) return;
  // Only the suffix decides, in any letter case: "run.CSV" is written as CSV, while "run.txt" or a
  // name without a suffix gets JSON.
  const bool csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
  const std::string text =
      csv ? FitCsvHeader(false, false) + FitCsvRow(*fit_, false, false) : FitJsonLine(*fit_);
  SaveBytes(path, QByteArray::fromStdString(text));
}

void AnalysisWindow::SaveProfile(const QString& path) const {
  if (!fit_) return;
  // The report keeps just the name of the constants, so the set is chosen again from the check
  // box. It agrees with the fit because each toggle refits.
  const Constants constants = codata_->isChecked() ? kCodataConstants : kModelConstants;
  // The whole measured curve goes in, not just the fitted range; permittivity and area are those
  // the fit used.
  const auto rows = DopingProfile(data_.voltage, data_.capacitance, fit_->relative_permittivity,
                                  fit_->area, constants);
  SaveBytes(path, QByteArray::fromStdString(ProfileCsv(rows)));
}

}  // namespace cv
