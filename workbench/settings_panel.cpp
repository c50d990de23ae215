/*
 * Builds the form of analysis settings and turns what its boxes say into one set of values.
 * Editing a widget starts a shared rest timer, whose timeout emits either changed() or
 * readingChanged(), depending on a flag set by edits to the reading options. Read() converts the
 * boxes only when it is called, so a half-typed value is not refused between keys. Apart from the
 * editable reference box, the combo boxes are read by index, which ties the order of their items
 * in the constructor to the tests in Read().
 */
#include "workbench/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "pipeline/analysis_request.h"
#include "report/report.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {

// The layout must exist before the first AddBox(), which appends a row to it. The order of the
// rows here is also the order of the lines Describe() returns.
SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent), rest_(new QTimer(this)) {
  setObjectName(QStringLiteral("Settings"));
  form_ = new QFormLayout(this);
  form_->setContentsMargins(4, 4, 4, 4);
  epsr_ = AddBox("Epsr", QStringLiteral("εr"), QStringLiteral("11.7"));
  area_ = AddBox("Area", tr("Area [m²]"), {}, tr("from the file"));
  model_ = new QComboBox(this);
  model_->setObjectName(QStringLiteral("Model"));
  // Read() sets no model for index 0, "series" for 1 and "parallel" for 2, so a new item belongs
  // at the end or needs a change there.
  model_->addItems(
      {tr("as the file gives it (series for Z)"), tr("series model"), tr("parallel model")});
  form_->addRow(tr("C from"), model_);
  spectra_ = new QComboBox(this);
  spectra_->setObjectName(QStringLiteral("SpectraCircuit"));
  // Index 0 fits no circuit; 1, 2 and 3 differ only in the capacitance taken from the same CPE
  // circuit, and 4 is the circuit with a plain capacitor.
  spectra_->addItems({tr("C at each frequency"), tr("C_eff of Rs–(Rp‖CPE), Brug"),
                      tr("C_eff of Rs–(Rp‖CPE), Hsu–Mansfeld"), tr("Q of Rs–(Rp‖CPE)"),
                      tr("C of Rs–(Rp‖C)")});
  spectra_->setToolTip(
      tr("For files of impedance spectra at many potentials: C at each frequency, or the "
         "effective capacitance of a circuit fitted to each spectrum"));
  form_->addRow(tr("Spectra"), spectra_);
  combine_ = new QCheckBox(tr("one data set of the files added together"), this);
  combine_->setObjectName(QStringLiteral("Combine"));
  combine_->setToolTip(
      tr("For one impedance spectrum per file: C-V curves across the files, the potential "
         "of each from its file"));
  form_->addRow(tr("Combine"), combine_);
  rs_ = AddBox("Rs", QStringLiteral("Rs [Ω]"), {}, QStringLiteral("0"));
  // A capacitance column without a unit: pF, nF, uF or F.
  c_unit_ = AddBox("CUnit", tr("C unit"), {}, tr("from the file"));
  reference_ = new QComboBox(this);
  reference_->setObjectName(QStringLiteral("Reference"));
  reference_->setEditable(true);
  // The empty first item stands for no reference electrode. Since the box is editable, its text
  // counts and not its index.
  reference_->addItems({QString(), QStringLiteral("Ag/AgCl"), QStringLiteral("Ag/AgCl 3M"),
                        QStringLiteral("SCE"), QStringLiteral("Hg/HgO"), QStringLiteral("SHE")});
  reference_->setToolTip(
      tr("The reference electrode (or volts vs SHE): potentials on the SHE scale"));
  form_->addRow(tr("Reference"), reference_);
  ph_ = AddBox("Ph", QStringLiteral("pH"), {}, tr("for the RHE scale"));
  temperature_ = AddBox("Temperature", QStringLiteral("T [K]"), {}, tr("from the file"));
  constants_ = new QComboBox(this);
  constants_->setObjectName(QStringLiteral("Constants"));
  constants_->addItems({tr("model (ε0 = 8.8454e-12, q = 1.6e-19)"), QStringLiteral("CODATA 2018")});
  form_->addRow(tr("Constants"), constants_);
  from_ = AddBox("From", tr("Fit from [V]"), {}, tr("automatic"));
  to_ = AddBox("To", tr("Fit to [V]"), {}, tr("automatic"));
  window_rule_ = new QComboBox(this);
  window_rule_->setObjectName(QStringLiteral("WindowRule"));
  window_rule_->addItems(
      {tr("widest straight run"), tr("5 points at the least N_CV (V ≥ −0.5 V)")});
  window_rule_->setToolTip(tr("How the fit window is chosen where none is typed"));
  form_->addRow(tr("Window rule"), window_rule_);
  power_ = new QCheckBox(tr("also C = C0/(1 − V/Vj)^m"), this);
  power_->setObjectName(QStringLiteral("PowerLaw"));
  form_->addRow(tr("Junction law"), power_);

  // Typing rests for 300 ms before anything is fitted again.
  rest_->setSingleShot(true);
  rest_->setInterval(300);
  // One rest gives one signal: if both kinds of setting were edited, only readingChanged() goes
  // out. The flag is cleared before the signal, so an edit made by a connected slot can set it
  // anew.
  connect(rest_, &QTimer::timeout, this, [this] {
    if (reading_dirty_) {
      reading_dirty_ = false;
      emit readingChanged();
    } else {
      emit changed();
    }
  });
  // Starting a running timer restarts it: keys at 0, 200 and 400 ms give a single signal at 700
  // ms.
  auto later = [this] { rest_->start(); };
  // The flag outlives later edits of the other kind: Rs typed at 0 ms and pH at 200 ms end in
  // readingChanged() at 500 ms.
  auto reread = [this] {
    reading_dirty_ = true;
    rest_->start();
  };
  for (QLineEdit* box : {epsr_, area_, ph_, temperature_, from_, to_})
    connect(box, &QLineEdit::textChanged, this, later);
  connect(rs_, &QLineEdit::textChanged, this, reread);
  connect(c_unit_, &QLineEdit::textChanged, this, reread);
  connect(model_, &QComboBox::currentIndexChanged, this, reread);
  connect(spectra_, &QComboBox::currentIndexChanged, this, reread);
  connect(combine_, &QCheckBox::toggled, this, reread);
  // Text typed into the editable box need not change its index, so the text is what is watched.
  connect(reference_, &QComboBox::currentTextChanged, this, later);
  connect(constants_, &QComboBox::currentIndexChanged, this, later);
  connect(power_, &QCheckBox::toggled, this, later);
  connect(window_rule_, &QComboBox::currentIndexChanged, this, later);
}

QLineEdit* SettingsPanel::AddBox(const char* name, const QString& label, const QString& text,
                                 const QString& placeholder) {
  auto* box = new QLineEdit(text, this);
  box->setObjectName(QString::fromLatin1(name));
  box->setPlaceholderText(placeholder);
  form_->addRow(label, box);
  return box;
}

// Stops at the first refusal and returns nothing, with the message in `error` unless that is null.
// The number boxes come first, then the unit, the check of εr and the choices, and FinishRequest()
// sees them all together.
std::optional<SettingsPanel::Values> SettingsPanel::Read(QString* error) const {
  // Each box through the settings' one rule; the first refusal names its box.
  AnalysisRequest request;
  auto fail = [&](const QString& label, const QString& why) {
    if (error) *error = label + QStringLiteral(": ") + why;
    return std::nullopt;
  };
  // The order of this table decides which box is named when several are wrong: a bad εr is
  // reported before a bad pH.
  struct {
    const QLineEdit* box;
    const char* setting;
    QString label;
  } numbers[] = {
      {epsr_, "epsr", QStringLiteral("εr")},
      {area_, "area", tr("Area")},
      {rs_, "rs", QStringLiteral("Rs")},
      {ph_, "ph", QStringLiteral("pH")},
      {temperature_, "temperature", QStringLiteral("T")},
      {from_, "from", tr("Fit from")},
      {to_, "to", tr("Fit to")},
  };
  for (const auto& n : numbers) {
    const QString text = n.box->text().trimmed();
    // An empty or blank box leaves the request's own default in place.
    if (text.isEmpty()) continue;
    double value;
    try {
      value = TextToDouble(text.toStdString(), ".");
    } catch (const Exception&) {
      return fail(n.label, tr("'%1' is not a number").arg(text));
    }
    try {
      // Text that is a number can still be refused as a setting, hence the second handler with the
      // reason given by the setting itself. The option's name must be one FindOption() knows, as
      // its result is dereferenced unchecked.
      SetNumber(request, *FindOption(n.setting), value);
    } catch (const SettingError& e) {
      return fail(n.label, QString::fromStdString(e.what()));
    }
  }
  if (const QString unit = c_unit_->text().trimmed(); !unit.isEmpty()) {
    try {
      SetText(request, *FindOption("c_unit"), unit.toStdString());
    } catch (const SettingError& e) {
      return fail(tr("C unit"), QString::fromStdString(e.what()));
    }
  }
  // Tested after the loop, because an empty εr box is skipped there without complaint.
  if (request.settings.relative_permittivity == 0) {
    if (error) *error = tr("εr is needed");
    return std::nullopt;
  }
  try {
    const char* model = model_->currentIndex() == 1   ? "series"
                        : model_->currentIndex() == 2 ? "parallel"
                                                      : nullptr;
    if (model) SetText(request, *FindOption("model"), model);
    SetText(request, *FindOption("constants"),
            constants_->currentIndex() == 1 ? "codata" : "model");
    SetText(request, *FindOption("law"), power_->isChecked() ? "power" : "abrupt");
    // Choice 2 sets the circuit "rq" and ceff "hsu"; choice 4 sets "rc" and no ceff; choice 0 sets
    // neither.
    const int spectra = spectra_->currentIndex();
    if (spectra > 0) {
      SetText(request, *FindOption("circuit"), spectra == 4 ? "rc" : "rq");
      if (spectra < 4)
        SetText(request, *FindOption("ceff"), spectra == 1 ? "brug" : spectra == 2 ? "hsu" : "q");
    }
    // The rule chooses only where no window is typed.
    if (!request.settings.from && !request.settings.to)
      SetText(request, *FindOption("window"), window_rule_->currentIndex() == 1 ? "min" : "auto");
    const QString reference = reference_->currentText().trimmed();
    if (!reference.isEmpty()) SetText(request, *FindOption("reference"), reference.toStdString());
    // Comes after every SetText() so that it works on the complete request. An error caught from
    // this block carries no box label, unlike those from the number boxes.
    FinishRequest(request);
  } catch (const SettingError& e) {
    if (error) *error = QString::fromStdString(e.what());
    return std::nullopt;
  }
  // Without a typed temperature, each file's own (where it states one) for kT/q.
  request.settings.temperature_if_stated = true;
  Values v;
  v.read = request.read;
  v.circuit = request.circuit;
  v.ceff = request.ceff;
  v.combine = combine_->isChecked();
  v.analysis = request.settings;
  v.reference = request.reference;
  v.ph = request.ph;
  return v;
}

// The ends may come in either order: 0.3 and −0.2 are shown as −0.2 and 0.3. With the boxes'
// signals blocked, the two edits start no timer, and a single changed() follows at once.
void SettingsPanel::SetWindow(double from, double to) {
  const QSignalBlocker a(from_), b(to_);
  from_->setText(QString::fromStdString(ResultText(std::min(from, to))));
  to_->setText(QString::fromStdString(ResultText(std::max(from, to))));
  emit changed();
}

// Nothing is blocked here: clearing a filled box starts the rest timer, so one changed() follows
// 300 ms later. Boxes already empty send nothing.
void SettingsPanel::ClearWindow() {
  from_->clear();
  to_->clear();
}

QString SettingsPanel::EpsrText() const {
  return epsr_->text();
}

// Walks the form's rows instead of a list of members, so a row added in the constructor is
// described too. An empty area box gives "Area [m²]: empty (from the file)".
QStringList SettingsPanel::Describe() const {
  QStringList lines;
  for (int row = 0; row < form_->rowCount(); ++row) {
    auto* label = form_->itemAt(row, QFormLayout::LabelRole);
    auto* field = form_->itemAt(row, QFormLayout::FieldRole);
    if (!label || !field) continue;
    QString value;
    if (auto* box = qobject_cast<QLineEdit*>(field->widget()))
      // An empty box's placeholder is a hint, not a value: said as such.
      value = box->text().isEmpty() ? tr("empty (%1)").arg(box->placeholderText()) : box->text();
    else if (auto* combo = qobject_cast<QComboBox*>(field->widget()))
      value = combo->currentText();
    else if (auto* check = qobject_cast<QCheckBox*>(field->widget()))
      value = check->isChecked() ? tr("yes") : tr("no");
    auto* text = qobject_cast<QLabel*>(label->widget());
    lines << (text ? text->text() : QString()) + QStringLiteral(": ") + value;
  }
  return lines;
}

}  // namespace cv
