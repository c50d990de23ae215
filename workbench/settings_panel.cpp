#include "workbench/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "report/report.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// A box's number; empty: absent. Sets `error` naming the box otherwise.
std::optional<double> Number(const QLineEdit* box, const QString& label, bool& ok, QString* error) {
  const QString text = box->text().trimmed();
  if (text.isEmpty()) return std::nullopt;
  try {
    return TextToDouble(text.toStdString(), ".");
  } catch (const Exception&) {
    if (ok && error) *error = QStringLiteral("%1: '%2' is not a number").arg(label, text);
    ok = false;
    return std::nullopt;
  }
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent), rest_(new QTimer(this)) {
  setObjectName(QStringLiteral("Settings"));
  form_ = new QFormLayout(this);
  form_->setContentsMargins(4, 4, 4, 4);
  epsr_ = AddBox("Epsr", QStringLiteral("εr"), QStringLiteral("11.7"));
  area_ = AddBox("Area", QStringLiteral("Area [m²]"), {}, QStringLiteral("from the file"));
  model_ = new QComboBox(this);
  model_->setObjectName(QStringLiteral("Model"));
  model_->addItems({QStringLiteral("as the file gives it (series for Z)"),
                    QStringLiteral("series model"), QStringLiteral("parallel model")});
  form_->addRow(QStringLiteral("C from"), model_);
  rs_ = AddBox("Rs", QStringLiteral("Rs [Ω]"), {}, QStringLiteral("0"));
  reference_ = new QComboBox(this);
  reference_->setObjectName(QStringLiteral("Reference"));
  reference_->setEditable(true);
  reference_->addItems({QString(), QStringLiteral("Ag/AgCl"), QStringLiteral("Ag/AgCl 3M"),
                        QStringLiteral("SCE"), QStringLiteral("Hg/HgO"), QStringLiteral("SHE")});
  reference_->setToolTip(
      QStringLiteral("The reference electrode (or volts vs SHE): potentials on the SHE scale"));
  form_->addRow(QStringLiteral("Reference"), reference_);
  ph_ = AddBox("Ph", QStringLiteral("pH"), {}, QStringLiteral("for the RHE scale"));
  temperature_ =
      AddBox("Temperature", QStringLiteral("T [K]"), {}, QStringLiteral("from the file"));
  constants_ = new QComboBox(this);
  constants_->setObjectName(QStringLiteral("Constants"));
  constants_->addItems(
      {QStringLiteral("model (ε0 = 8.8454e-12, q = 1.6e-19)"), QStringLiteral("CODATA 2018")});
  form_->addRow(QStringLiteral("Constants"), constants_);
  from_ = AddBox("From", QStringLiteral("Fit from [V]"), {}, QStringLiteral("automatic"));
  to_ = AddBox("To", QStringLiteral("Fit to [V]"), {}, QStringLiteral("automatic"));
  power_ = new QCheckBox(QStringLiteral("also C = C0/(1 − V/Vj)^m"), this);
  power_->setObjectName(QStringLiteral("PowerLaw"));
  form_->addRow(QStringLiteral("Junction law"), power_);

  // Typing rests for 300 ms before anything is fitted again.
  rest_->setSingleShot(true);
  rest_->setInterval(300);
  connect(rest_, &QTimer::timeout, this, [this] {
    if (reading_dirty_) {
      reading_dirty_ = false;
      emit readingChanged();
    } else {
      emit changed();
    }
  });
  auto later = [this] { rest_->start(); };
  auto reread = [this] {
    reading_dirty_ = true;
    rest_->start();
  };
  for (QLineEdit* box : {epsr_, area_, ph_, temperature_, from_, to_})
    connect(box, &QLineEdit::textChanged, this, later);
  connect(rs_, &QLineEdit::textChanged, this, reread);
  connect(model_, &QComboBox::currentIndexChanged, this, reread);
  connect(reference_, &QComboBox::currentTextChanged, this, later);
  connect(constants_, &QComboBox::currentIndexChanged, this, later);
  connect(power_, &QCheckBox::toggled, this, later);
}

QLineEdit* SettingsPanel::AddBox(const char* name, const QString& label, const QString& text,
                                 const QString& placeholder) {
  auto* box = new QLineEdit(text, this);
  box->setObjectName(QString::fromLatin1(name));
  box->setPlaceholderText(placeholder);
  form_->addRow(label, box);
  return box;
}

std::optional<SettingsPanel::Values> SettingsPanel::Read(QString* error) const {
  Values v;
  bool ok = true;
  const auto epsr = Number(epsr_, QStringLiteral("εr"), ok, error);
  v.analysis.area = Number(area_, QStringLiteral("Area"), ok, error);
  const auto rs = Number(rs_, QStringLiteral("Rs"), ok, error);
  v.ph = Number(ph_, QStringLiteral("pH"), ok, error);
  v.analysis.temperature = Number(temperature_, QStringLiteral("T"), ok, error);
  v.analysis.from = Number(from_, QStringLiteral("Fit from"), ok, error);
  v.analysis.to = Number(to_, QStringLiteral("Fit to"), ok, error);
  if (!ok) return std::nullopt;
  if (!epsr) {
    if (error) *error = QStringLiteral("εr is needed");
    return std::nullopt;
  }
  v.analysis.relative_permittivity = *epsr;
  v.analysis.constants = constants_->currentIndex() == 1 ? kCodataConstants : kModelConstants;
  v.analysis.power_law = power_->isChecked();
  // Without a typed temperature, each file's own (where it states one) for kT/q.
  if (rs) v.read.series_resistance = *rs;
  if (model_->currentIndex() == 1) v.read.model = CapacitanceModel::Series;
  if (model_->currentIndex() == 2) v.read.model = CapacitanceModel::Parallel;
  const QString reference = reference_->currentText().trimmed();
  if (!reference.isEmpty()) v.reference = reference.toStdString();
  try {
    v.analysis.scale =
        MakePotentialScale(v.reference, v.ph, v.analysis.temperature, v.analysis.constants);
  } catch (const Exception& e) {
    if (error) *error = QString::fromStdString(e.Message());
    return std::nullopt;
  }
  return v;
}

void SettingsPanel::SetWindow(double from, double to) {
  const QSignalBlocker a(from_), b(to_);
  from_->setText(QString::fromStdString(ResultText(std::min(from, to))));
  to_->setText(QString::fromStdString(ResultText(std::max(from, to))));
  emit changed();
}

void SettingsPanel::ClearWindow() {
  from_->clear();
  to_->clear();
}

QString SettingsPanel::EpsrText() const {
  return epsr_->text();
}

QStringList SettingsPanel::Describe() const {
  QStringList lines;
  for (int row = 0; row < form_->rowCount(); ++row) {
    auto* label = form_->itemAt(row, QFormLayout::LabelRole);
    auto* field = form_->itemAt(row, QFormLayout::FieldRole);
    if (!label || !field) continue;
    QString value;
    if (auto* box = qobject_cast<QLineEdit*>(field->widget()))
      value = box->text().isEmpty() ? box->placeholderText() : box->text();
    else if (auto* combo = qobject_cast<QComboBox*>(field->widget()))
      value = combo->currentText();
    else if (auto* check = qobject_cast<QCheckBox*>(field->widget()))
      value = check->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
    auto* text = qobject_cast<QLabel*>(label->widget());
    lines << (text ? text->text() : QString()) + QStringLiteral(": ") + value;
  }
  return lines;
}

}  // namespace cv
