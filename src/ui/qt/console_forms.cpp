#include "ui/qt/console_forms.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "ui/qt/form_fields.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

namespace {

// The console's integer fields without a range of their own.
QSpinBox* Unlimited(QWidget* parent) {
  auto* s = Spin(-999999, 999999, parent);
  s->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return s;
}

QComboBox* Speeds(QWidget* parent) {
  auto* c = new QComboBox(parent);
  for (const char* s : console::PlotDialog::kSpeeds) c->addItem(s);
  return c;
}

// The resolution list as a radio group; the buttons are numbered 0..6.
QButtonGroup* ResolutionGroup(const QString& title, QBoxLayout* layout, QWidget* parent, std::array<QRadioButton*, 7>* buttons = nullptr) {
  auto* box = new QGroupBox(title, parent);
  auto* l = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < 7; ++i) {
    auto* b = new QRadioButton(console::PlotDialog::kResolutionCaptions[static_cast<std::size_t>(i)], box);
    group->addButton(b, i);
    l->addWidget(b);
    if (buttons) (*buttons)[static_cast<std::size_t>(i)] = b;
  }
  layout->addWidget(box);
  return group;
}

void Select(QButtonGroup* group, int id) {
  if (QAbstractButton* b = group->button(id)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = group->checkedButton()) {
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
  }
}

QLabel* Label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// The three action buttons every console plot dialog ends with, and Cancel.
void ActionButtons(QBoxLayout* layout, QWidget* parent, QPushButton** device, QPushButton** direct, QPushButton** key,
                   QPushButton** cancel) {
  auto* row = new QHBoxLayout;
  *device = new QPushButton("Upload to photoplotter, start on device", parent);
  *direct = new QPushButton("Upload to photoplotter,start direct", parent);
  *key = new QPushButton("Generate USB key file", parent);
  *cancel = new QPushButton("Cancel", parent);
  for (QPushButton* b : {*device, *direct, *key, *cancel}) row->addWidget(b);
  layout->addLayout(row);
  QObject::connect(*cancel, &QPushButton::clicked, parent, [parent] { static_cast<QDialog*>(parent)->reject(); });
}

const QString kRefusedStyle = "background-color: #ff8080; color: white";

}  // namespace

QImage PictureOf(const platform::Bitmap& b) {
  if (b.Empty()) return {};
  switch (b.Format()) {
    case platform::PixelFormat::Mono1: {
      QImage image(b.Width(), b.Height(), QImage::Format_Mono);
      image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
      const std::size_t bytes = std::min<std::size_t>(b.Stride(), static_cast<std::size_t>(image.bytesPerLine()));
      for (int y = 0; y < b.Height(); ++y) std::memcpy(image.scanLine(y), b.Row(y), bytes);
      return image;
    }
    case platform::PixelFormat::Rgb32: {
      QImage image(b.Width(), b.Height(), QImage::Format_RGB32);
      for (int y = 0; y < b.Height(); ++y) {
        const auto* src = reinterpret_cast<const platform::Colour*>(b.Row(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < b.Width(); ++x) out[x] = qRgb(platform::RedOf(src[x]), platform::GreenOf(src[x]), platform::BlueOf(src[x]));
      }
      return image;
    }
    case platform::PixelFormat::Indexed8: {
      QImage image(b.Width(), b.Height(), QImage::Format_RGB32);
      for (int y = 0; y < b.Height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < b.Width(); ++x) {
          const platform::Colour c = b.ColourOf(b.GetPixel(x, y));
          out[x] = qRgb(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
        }
      }
      return image;
    }
  }
  return {};
}

ConsoleForm::ConsoleForm(std::string_view caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(caption));
  setModal(true);
}

QPushButton* ConsoleForm::AddButton(QBoxLayout* layout, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  layout->addWidget(b);
  return b;
}

// --- "Plotting parameters settings" ----------------------------------------------------------

PlotForm::PlotForm(console::ConsoleWindow& root, QWidget* parent)
    : ConsoleForm(root.plotDialog.Caption(), parent), root_(root), model_(root.plotDialog) {
  auto* outer = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  resolutionGroup_ = ResolutionGroup("Output resolution [Dpi]", left, this, &resolution);
  auto* fields = new QGridLayout;
  intensity = Unlimited(this);
  updateProfile = new QPushButton("Update selected profile", this);
  profile = new QComboBox(this);
  speed = Speeds(this);
  leftBorder = Unlimited(this);
  fields->addWidget(Label("Laser intensity", this), 0, 0);
  fields->addWidget(intensity, 0, 1);
  fields->addWidget(updateProfile, 0, 2);
  fields->addWidget(Label("Intensity profile", this), 1, 0);
  fields->addWidget(profile, 1, 1, 1, 2);
  fields->addWidget(Label("Plot speed", this), 2, 0);
  fields->addWidget(speed, 2, 1);
  fields->addWidget(Label("Left border", this), 3, 0);
  fields->addWidget(leftBorder, 3, 1);
  fields->addWidget(Label("[mm]", this), 3, 2);
  left->addLayout(fields);
  negative = new QCheckBox("Negative", this);
  mirror = new QCheckBox("Mirror", this);
  rotation = new QCheckBox("Rotation", this);
  for (QCheckBox* c : {negative, mirror, rotation}) left->addWidget(c);
  timePlot = Label("", this);
  left->addWidget(timePlot);
  resolutionNote = Label("", this);
  resolutionNote->setWordWrap(true);
  left->addWidget(resolutionNote);
  left->addStretch();
  columns->addLayout(left);

  auto* right = new QVBoxLayout;
  right->addWidget(Label("Drum circumference", this), 0, Qt::AlignHCenter);
  auto* pictureRow = new QHBoxLayout;
  auto* axis = Label("Drum axis: ", this);
  pictureRow->addWidget(axis);
  preview = new QLabel(this);
  preview->setFixedSize(458, 457);
  preview->setFrameShape(QFrame::Box);
  pictureRow->addWidget(preview);
  right->addLayout(pictureRow);
  columns->addLayout(right);
  outer->addLayout(columns);
  ActionButtons(outer, this, &startOnDevice, &startDirect, &usbKey, &cancel);

  connect(resolutionGroup_, &QButtonGroup::idClicked, this, [this](int id) {
    if (loading_) return;
    Take();
    model_.resolutionItem = id;
    model_.ResolutionChanged();
    Refresh();
  });
  connect(profile, &QComboBox::activated, this, [this](int item) {
    Take();
    model_.ChooseProfile(item);
    Refresh();
  });
  connect(speed, &QComboBox::activated, this, [this](int item) {
    Take();
    model_.speedItem = item;
    model_.UpdateEstimate();
    Refresh();
  });
  connect(rotation, &QCheckBox::clicked, this, [this] {
    Take();
    model_.UpdateEstimate();
    Refresh();
    RedrawPreview();
  });
  for (QCheckBox* c : {negative, mirror}) {
    connect(c, &QCheckBox::clicked, this, [this] {
      Take();
      RedrawPreview();
    });
  }
  connect(updateProfile, &QPushButton::clicked, this, [this] {
    Take();
    model_.UpdateSelectedProfile();
  });
  connect(startOnDevice, &QPushButton::clicked, this, [this] { Action(console::PlotAction::StartOnDevice); });
  connect(startDirect, &QPushButton::clicked, this, [this] { Action(console::PlotAction::StartDirect); });
  connect(usbKey, &QPushButton::clicked, this, [this] { Action(console::PlotAction::UsbStick); });
}

void PlotForm::Load() {
  loading_ = true;
  profile->clear();
  for (const std::string& name : model_.profileNames) profile->addItem(Q(name));
  negative->setChecked(model_.negative);
  mirror->setChecked(model_.mirror);
  rotation->setChecked(model_.rotation);
  leftBorder->setValue(model_.leftBorder);
  loading_ = false;
  Refresh();
  RedrawPreview();
}

void PlotForm::Refresh() {
  loading_ = true;
  Select(resolutionGroup_, model_.resolutionItem);
  intensity->setValue(model_.intensity[0]);
  profile->setCurrentIndex(model_.profileItem);
  speed->setCurrentIndex(model_.speedItem);
  timePlot->setText(Q(model_.timeText));
  resolutionNote->setText(Q(model_.resolutionNote));
  resolutionNote->setVisible(!model_.resolutionNote.empty());
  loading_ = false;
}

void PlotForm::RedrawPreview() {
  previewImage_ = PictureOf(model_.Preview(root_.previewRaster, root_.previewWidth, root_.previewHeight, root_.gridSizeText));
  preview->setPixmap(QPixmap::fromImage(previewImage_.scaled(preview->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void PlotForm::Take() {
  model_.intensity[0] = intensity->value();
  model_.leftBorder = leftBorder->value();
  model_.negative = negative->isChecked();
  model_.mirror = mirror->isChecked();
  model_.rotation = rotation->isChecked();
}

void PlotForm::Action(console::PlotAction action) {
  Take();
  if (model_.Accept(action)) accept();
}

// --- "Export parameters" ----------------------------------------------------------------------

StickFileForm::StickFileForm(console::StickFileDialog& model, platform::Interaction& ui, QWidget* parent)
    : ConsoleForm(model.Caption(), parent), model_(model), ui_(ui) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label("File name", this));
  fileName = new QPushButton(this);
  fileName->setMinimumWidth(420);
  layout->addWidget(fileName);
  auto* grid = new QGridLayout;
  description1 = new QLineEdit(this);
  description2 = new QLineEdit(this);
  for (QLineEdit* e : {description1, description2}) e->setMaxLength(29);
  grid->addWidget(Label("Description 1", this), 0, 0);
  grid->addWidget(description1, 0, 1);
  grid->addWidget(Label("Description 2", this), 1, 0);
  grid->addWidget(description2, 1, 1);
  layout->addLayout(grid);
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = AddButton(row, "OK");
  cancel = AddButton(row, "Cancel");
  ok->setDefault(true);
  layout->addLayout(row);
  connect(fileName, &QPushButton::clicked, this, [this] {
    platform::FileChoice choice;
    choice.title = "Save as";
    choice.filter = "Export photoplotter file(*.Ljb)|*.ljb";
    choice.defaultExtension = "ljb";
    choice.save = true;
    choice.overwritePrompt = true;
    if (const auto chosen = ui_.ChooseFile(choice)) {
      model_.FileChosen(*chosen);
      fileName->setText(Q(model_.buttonCaption));
      description1->setText(Q(model_.description1));
      setWindowTitle(Q(model_.path));
    }
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    model_.description1 = S(description1->text());
    model_.description2 = S(description2->text());
    if (model_.Accept()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    model_.Cancel();
    reject();
  });
}

void StickFileForm::Load() {
  setWindowTitle(Q(model_.Caption()));
  fileName->setText(Q(model_.buttonCaption));
  description1->setText(Q(model_.description1));
  description2->setText(Q(model_.description2));
}

// --- UploadStartDialog ---------------------------------------------------------------------------------

UploadStartForm::UploadStartForm(console::UploadStartDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent) {
  auto* layout = new QVBoxLayout(this);
  onDevice = AddButton(layout, Q(console::UploadStartDialog::kDeviceButton));
  direct = AddButton(layout, Q(console::UploadStartDialog::kDirectButton));
  cancel = AddButton(layout, "Cancel");
  connect(onDevice, &QPushButton::clicked, this, [this, &model] {
    model.StartOnDevice();
    accept();
  });
  connect(direct, &QPushButton::clicked, this, [this, &model] {
    model.StartDirect();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// --- "Photoplotter parameter" -----------------------------------------------------------------

namespace {

std::string Indexed(const char* prefix, int i, const char* suffix = "") {
  return std::string(prefix) + "[" + std::to_string(i) + "]" + suffix;
}

// The check-box cells of the tables.
bool IsCheck(const std::string& name) { return name.size() > 6 && name.compare(name.size() - 6, 6, ".check") == 0; }

QString PositionText(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%10.2f", mm);
  return QString::fromLatin1(text).trimmed();
}

}  // namespace

QTableWidget* SetupTableForm::Table(const QStringList& headings, int rows, QWidget* parent) {
  auto* t = new QTableWidget(rows, static_cast<int>(headings.size()), parent);
  t->setHorizontalHeaderLabels(headings);
  // The row marker without heading; rows and columns keep their size.
  t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(t, &QTableWidget::cellChanged, this, [this, t](int row, int column) { CellChanged(t, row, column); });
  return t;
}

void SetupTableForm::Bind(QTableWidget* table, int row, int column, std::string name, bool editable) {
  auto* item = new QTableWidgetItem;
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  table->setItem(row, column, item);
  cells_.push_back({table, row, column, std::move(name)});
}

void SetupTableForm::BindField(QLineEdit* field, std::string name) {
  fields_.emplace_back(field, name);
  connect(field, &QLineEdit::editingFinished, this, [this, field, name] {
    if (!loading_) CommitField(field, name);
  });
}

bool SetupTableForm::CommitField(QLineEdit* field, const std::string& name) {
  const std::string text = S(field->text().trimmed());
  if (text == model_.Shown(name)) return true;
  const console::Entry entry = model_.Enter(name, text);
  if (!entry) {
    field->setStyleSheet(kRefusedStyle);
    QTimer::singleShot(1500, field, [field] { field->setStyleSheet({}); });
    Refused(entry.message);
  } else {
    field->setStyleSheet({});
    problem->clear();
  }
  loading_ = true;
  field->setText(Q(model_.Shown(name)));
  loading_ = false;
  return static_cast<bool>(entry);
}

SetupTableForm::SetupTableForm(console::SetupTableEditor& model, QWidget* parent)
    : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  pages = new QTabWidget(this);
  layout->addWidget(pages);

  // "Mechanical"
  auto* mechanical = new QWidget(pages);
  auto* ml = new QHBoxLayout(mechanical);
  auto linearity = [&](const QString& title, const QString& positionHeading, const char* prefix) {
    auto* box = new QGroupBox(title, mechanical);
    auto* bl = new QVBoxLayout(box);
    QTableWidget* t = Table({positionHeading, "Delta[mm]"}, 69, box);
    for (int row = 0; row < 69; ++row) {
      Bind(t, row, 0, "", false);
      t->item(row, 0)->setText(QString::number(10 * (row + 1)));
      t->item(row, 0)->setBackground(palette().window());
      Bind(t, row, 1, Indexed(prefix, row + 1));
    }
    t->setMinimumWidth(260);
    bl->addWidget(t);
    ml->addWidget(box);
    return t;
  };
  drumTable = linearity("Drum linearity", "Pos.[mm]", "drum-linearity");
  screwTable = linearity("Screw linearity", "Pos[mm]", "screw-linearity");
  auto* side = new QVBoxLayout;
  auto* diameters = new QGroupBox("Drum diameter   [mm] ", mechanical);
  auto* dl = new QVBoxLayout(diameters);
  diameterTable = Table({"", "Name", "Dia[mm]"}, 4, diameters);
  diameterTable->setToolTip("Value is positiv (if plotted film >  original data)");
  diameterTable->setColumnWidth(0, 24);
  diameterTable->setColumnWidth(1, 200);
  for (int row = 0; row < 4; ++row) {
    Bind(diameterTable, row, 0, Indexed("diameter", row + 1, ".check"));
    diameterTable->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    Bind(diameterTable, row, 1, Indexed("diameter", row + 1, ".name"));
    Bind(diameterTable, row, 2, Indexed("diameter", row + 1));
  }
  diameterTable->setMinimumWidth(420);
  diameterTable->setFixedHeight(diameterTable->horizontalHeader()->height() + 4 * diameterTable->rowHeight(0) + 4);
  connect(diameterTable, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    model_.DiameterCellChanged(row + 1, column + 1);
    RebuildActiveDiameterNames();
  });
  dl->addWidget(diameterTable);
  side->addWidget(diameters);
  auto* active = new QHBoxLayout;
  active->addWidget(Label("Active drum diameter", mechanical));
  activeDiameter = new QComboBox(mechanical);
  activeDiameter->setMinimumWidth(200);
  active->addWidget(activeDiameter);
  side->addLayout(active);
  connect(activeDiameter, &QComboBox::activated, this, [this](int item) { model_.ChooseActiveDiameter(item); });
  auto* errors = new QGridLayout;
  auto errorField = [&](int row, const QString& caption, const QString& unit, const char* name) {
    auto* e = new QLineEdit(mechanical);
    e->setMaximumWidth(100);
    errors->addWidget(Label(caption, mechanical), row, 0);
    errors->addWidget(e, row, 1);
    errors->addWidget(Label(unit, mechanical), row, 2);
    BindField(e, name);
    return e;
  };
  angleError = errorField(0, "Angle error", "[mm]", "angle-error");
  screwError = errorField(1, "Screw error", "for 300 mm [mm]", "screw-error");
  rightSideDifference = errorField(2, "Right side dif", "[mm]", "right-side-difference");
  guideCurve = errorField(3, "Guide curve", "[mm]", "guide-curve");
  side->addLayout(errors);
  side->addStretch();
  ml->addLayout(side);
  pages->addTab(mechanical, "Mechanical");

  // "Laser intensity"
  auto* light = new QWidget(pages);
  auto* ll = new QHBoxLayout(light);
  QStringList lightHeadings;
  for (const std::string& h : model_.LightTableHeadings()) lightHeadings << Q(h);
  lightHeadings.removeFirst();  // the row number is the row marker
  lightTable = Table(lightHeadings, 20, light);
  lightTable->setColumnWidth(0, 240);
  for (int row = 0; row < 20; ++row) {
    Bind(lightTable, row, 0, Indexed("profile", row + 1, ".name"));
    Bind(lightTable, row, 1, Indexed("profile", row + 1, ".intensity"));
    if (lightHeadings.size() > 2) Bind(lightTable, row, 2, Indexed("profile", row + 1, ".intensity2"));
  }
  lightTable->setMinimumWidth(420);
  ll->addWidget(lightTable);
  auto* alignment = Label("Laser alignment", light);
  alignment->setAlignment(Qt::AlignTop);
  ll->addWidget(alignment);
  pages->addTab(light, "Laser intensity");

  // "Special": the service values, locked until "Make editable".
  auto* special = new QWidget(pages);
  auto* sl = new QGridLayout(special);
  auto* displacement = new QGroupBox("Horizontal laser  displacement", special);
  auto* pl = new QVBoxLayout(displacement);
  displacementTable = Table({"Position [mm]", "Align [ x 0.0025mm]"}, 8, displacement);
  for (int row = 0; row < 8; ++row) {
    Bind(displacementTable, row, 0, "", false);
    displacementTable->item(row, 0)->setText(PositionText(130 + 32.5 * row));
    Bind(displacementTable, row, 1, Indexed("laser-displacement", row + 1));
  }
  pl->addWidget(displacementTable);
  sl->addWidget(displacement, 0, 0, 2, 1);
  auto* alignBox = new QGroupBox("Laser allignment", special);
  auto* al = new QVBoxLayout(alignBox);
  alignmentTable = Table({"Position", "Hor.", "Vert-A", "Vert-B", "Vert-C"}, 3, alignBox);
  const std::vector<std::string> rowNames = model_.AlignmentRowNames();
  for (int row = 0; row < 3; ++row) {
    Bind(alignmentTable, row, 0, "", false);
    alignmentTable->item(row, 0)->setText(Q(rowNames[static_cast<std::size_t>(row)]));
    Bind(alignmentTable, row, 1, Indexed("align-hor", row + 1));
    Bind(alignmentTable, row, 2, Indexed("align-vert-a", row + 1));
    Bind(alignmentTable, row, 3, Indexed("align-vert-b", row + 1));
    Bind(alignmentTable, row, 4, Indexed("align-vert-c", row + 1));
  }
  alignmentTable->setColumnWidth(0, 120);
  al->addWidget(alignmentTable);
  sl->addWidget(alignBox, 0, 1);
  auto* values = new QGridLayout;
  auto serviceField = [&](int row, int column, const QString& caption, const std::string& name) {
    auto* e = new QLineEdit(special);
    e->setMaximumWidth(80);
    values->addWidget(Label(caption, special), row, column);
    values->addWidget(e, row, column + 1);
    BindField(e, name);
    service_.push_back(e);
    return e;
  };
  carriageError1 = serviceField(0, 0, "Cariage error", "carriage-error[1]");
  carriageError2 = serviceField(1, 0, "[x0.001 mm]", "carriage-error[2]");
  values->addWidget(Label("Correction laser light diference", special), 0, 2, 1, 2);
  lightCorrection2 = serviceField(1, 2, "Laser 2 -  ligth correction", "light-correction[2]");
  lightCorrection3 = serviceField(2, 2, "Laser 3 -  ligth correction", "light-correction[3]");
  lightCorrection4 = serviceField(3, 2, "Laser 4 -  ligth correction", "light-correction[4]");
  linearEncoder = new QCheckBox("Use linear encoder", special);
  values->addWidget(linearEncoder, 2, 0, 1, 2);
  service_.push_back(linearEncoder);
  connect(linearEncoder, &QCheckBox::clicked, this, [this](bool checked) {
    if (const console::Entry e = model_.Enter("use-linear-encoder", checked ? "1" : "0"); !e) Refused(e.message);
  });
  sl->addLayout(values, 1, 1);
  makeEditable = new QPushButton("Make editable", special);
  sl->addWidget(makeEditable, 2, 1, Qt::AlignRight);
  connect(makeEditable, &QPushButton::clicked, this, [this] {
    model_.MakeEditable();
    SetServiceEnabled(true);
  });
  service_.push_back(displacementTable);
  service_.push_back(alignmentTable);
  pages->addTab(special, "Special");

  problem = Label("", this);
  problem->setStyleSheet("color: #b00000");
  layout->addWidget(problem);
  auto* row = new QHBoxLayout;
  ok = AddButton(row, "OK");
  cancel = AddButton(row, "Cancel");
  clear = AddButton(row, "Clear tables");
  print = AddButton(row, "Print");
  ok->setDefault(true);
  ok->setAutoDefault(true);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, [this] {
    // A cell or field still being edited is stored first.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    ok->setFocus();
    // A refused value keeps the editor open, with the field showing why.
    bool taken = true;
    for (auto& [field, name] : fields_) {
      if (field->isEnabled()) taken = CommitField(field, name) && taken;
    }
    if (taken && model_.Accept()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    model_.Cancel();
    reject();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    if (model_.ClearTables()) Load();
  });
  connect(print, &QPushButton::clicked, this, [this] {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    model_.Print();
  });
  resize(1000, 640);
}

const SetupTableForm::Cell* SetupTableForm::Find(QTableWidget* table, int row, int column) const {
  for (const Cell& c : cells_) {
    if (c.table == table && c.row == row && c.column == column) return &c;
  }
  return nullptr;
}

void SetupTableForm::Load() {
  loading_ = true;
  for (const Cell& c : cells_) {
    if (c.name.empty()) continue;
    QTableWidgetItem* item = c.table->item(c.row, c.column);
    if (IsCheck(c.name)) {
      item->setCheckState(model_.Shown(c.name) == "1" ? Qt::Checked : Qt::Unchecked);
    } else {
      item->setText(Q(model_.Shown(c.name)));
    }
    item->setBackground(c.column == 0 && !(item->flags() & Qt::ItemIsEditable) ? palette().window() : palette().base());
  }
  for (auto& [field, name] : fields_) {
    field->setText(Q(model_.Shown(name)));
    field->setStyleSheet({});
  }
  linearEncoder->setChecked(model_.Shown("use-linear-encoder") == "1");
  loading_ = false;
  RebuildActiveDiameterNames();
  SetServiceEnabled(model_.ServiceEditable());
  problem->clear();
}

void SetupTableForm::RebuildActiveDiameterNames() {
  activeDiameter->clear();
  for (const std::string& name : model_.ActiveDiameterNames()) activeDiameter->addItem(Q(name));
  activeDiameter->setCurrentIndex(model_.ActiveDiameterIndex());
}

void SetupTableForm::SetServiceEnabled(bool enabled) {
  for (QWidget* w : service_) w->setEnabled(enabled);
}

void SetupTableForm::Refused(const std::string& message) {
  problem->setText(Q(message));
}

void SetupTableForm::CellChanged(QTableWidget* table, int row, int column) {
  if (loading_) return;
  const Cell* cell = Find(table, row, column);
  if (!cell || cell->name.empty()) return;
  QTableWidgetItem* item = table->item(row, column);
  const bool check = IsCheck(cell->name);
  const std::string text = check ? (item->checkState() == Qt::Checked ? "1" : "0") : S(item->text().trimmed());
  if (text == model_.Shown(cell->name)) return;
  const console::Entry entry = model_.Enter(cell->name, text);
  loading_ = true;
  if (!entry) {
    Refused(entry.message);
    item->setBackground(QColor(0xff, 0x80, 0x80));
  } else {
    problem->clear();
    item->setBackground(palette().base());
  }
  if (check) item->setCheckState(model_.Shown(cell->name) == "1" ? Qt::Checked : Qt::Unchecked);
  else item->setText(Q(model_.Shown(cell->name)));
  loading_ = false;
}

bool SetupTableForm::EnterCell(QTableWidget* table, int row, int column, const QString& text) {
  QTableWidgetItem* item = table->item(row, column);
  if (!item || !(item->flags() & Qt::ItemIsEditable) || !table->isEnabled()) return false;
  item->setText(text);
  return true;
}

// --- "Dialog" (print options) -----------------------------------------------------------------

PrintOptionsForm::PrintOptionsForm(console::PrintOptionsDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(Label("S/N", this));
  serial = new QLineEdit(Q(model.serialText), this);
  row->addWidget(serial);
  layout->addLayout(row);
  auto* box = new QGroupBox("Print options", this);
  auto* bl = new QVBoxLayout(box);
  diameters = new QCheckBox("Drum diameter table", box);
  lightProfile = new QCheckBox("User light profile", box);
  diameters->setChecked(model.diametersChecked);
  lightProfile->setChecked(model.lightProfileChecked);
  bl->addWidget(diameters);
  bl->addWidget(lightProfile);
  layout->addWidget(box);
  auto* buttons = new QHBoxLayout;
  print = AddButton(buttons, "Print");
  cancel = AddButton(buttons, "Cancel");
  print->setDefault(true);
  layout->addLayout(buttons);
  connect(print, &QPushButton::clicked, this, [this, &model] {
    model.serialText = S(serial->text());
    model.diametersChecked = diameters->isChecked();
    model.lightProfileChecked = lightProfile->isChecked();
    model.Accept();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this, &model] {
    model.Cancel();
    reject();
  });
}

// --- "Test grid parameters" -------------------------------------------------------------------

TestGridForm::TestGridForm(console::TestGridDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  axis = Spin(console::kGridAxisMin, console::kGridAxisMax, this);
  circumference = Spin(console::kGridCircumferenceMin, console::kGridCircumferenceMax, this);
  lineWidth = new QComboBox(this);
  for (const char* caption : console::kGridLineWidthCaptions) lineWidth->addItem(caption);
  serial = new QLineEdit(this);
  serial->setMaxLength(static_cast<int>(console::kGridSerialMax));
  includeTable = new QCheckBox("Include setup table", this);
  grid->addWidget(Label("Drum axis", this), 0, 0);
  grid->addWidget(axis, 0, 1);
  grid->addWidget(Label("[cm]", this), 0, 2);
  grid->addWidget(Label("Drum circumference", this), 1, 0);
  grid->addWidget(circumference, 1, 1);
  grid->addWidget(Label("[cm]", this), 1, 2);
  grid->addWidget(Label("Line width", this), 2, 0);
  grid->addWidget(lineWidth, 2, 1, 1, 2);
  grid->addWidget(Label("S/N", this), 3, 0);
  grid->addWidget(serial, 3, 1, 1, 2);
  grid->addWidget(includeTable, 4, 0, 1, 3);
  layout->addLayout(grid);
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = AddButton(row, "OK");
  cancel = AddButton(row, "Cancel");
  ok->setDefault(true);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, [this] {
    model_.axisCm = axis->value();
    model_.circumferenceCm = circumference->value();
    model_.lineWidthItem = lineWidth->currentIndex();
    model_.serial = S(serial->text());
    model_.includeTable = includeTable->isChecked();
    if (model_.Accept()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    model_.Cancel();
    reject();
  });
}

void TestGridForm::Load() {
  axis->setValue(model_.axisCm);
  circumference->setValue(model_.circumferenceCm);
  lineWidth->setCurrentIndex(model_.lineWidthItem);
  serial->setText(Q(model_.serial));
  includeTable->setChecked(model_.includeTable);
}

// --- "LightBar parameters" --------------------------------------------------------------------

LightbarForm::LightbarForm(console::LightbarDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  resolution = ResolutionGroup("Output resolution [Dpi]", columns, this);
  auto* grid = new QGridLayout;
  firstLight = Spin(console::LightbarDialog::kFirstLightMin, console::LightbarDialog::kFirstLightMax, this);
  increment = Spin(console::LightbarDialog::kIncrementMin, console::LightbarDialog::kIncrementMax, this);
  speed = Speeds(this);
  grid->addWidget(Label("First light", this), 0, 0);
  grid->addWidget(firstLight, 0, 1);
  grid->addWidget(Label("Increment", this), 1, 0);
  grid->addWidget(increment, 1, 1);
  grid->addWidget(Label("Plot speed", this), 2, 0);
  grid->addWidget(speed, 2, 1);
  grid->setRowStretch(3, 1);
  columns->addLayout(grid);
  layout->addLayout(columns);
  ActionButtons(layout, this, &startOnDevice, &startDirect, &usbKey, &cancel);
  auto action = [this](console::PlotAction a) {
    model_.resolutionItem = resolution->checkedId();
    model_.firstLight = firstLight->value();
    model_.increment = increment->value();
    model_.speedItem = speed->currentIndex();
    if (model_.Accept(a)) accept();
  };
  connect(startOnDevice, &QPushButton::clicked, this, [action] { action(console::PlotAction::StartOnDevice); });
  connect(startDirect, &QPushButton::clicked, this, [action] { action(console::PlotAction::StartDirect); });
  connect(usbKey, &QPushButton::clicked, this, [action] { action(console::PlotAction::UsbStick); });
}

void LightbarForm::Load() {
  Select(resolution, model_.resolutionItem);
  firstLight->setValue(model_.firstLight);
  increment->setValue(model_.increment);
  speed->setCurrentIndex(model_.speedItem);
}

// --- "Multi resolution light bar" -------------------------------------------------------------

MultiLightbarForm::MultiLightbarForm(console::MultiLightbarDialog& model, QWidget* parent) : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  static const char* kTitles[] = {"Output resolution 1  [Dpi]", "Output resolution 2  [Dpi]", "Output resolution 3  [Dpi]",
                                  "Output resolution 4   [Dpi]"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* column = new QVBoxLayout;
    resolution[i] = ResolutionGroup(kTitles[i], column, this);
    auto* row = new QHBoxLayout;
    firstLight[i] = Spin(console::MultiLightbarDialog::kFirstLightMin, console::MultiLightbarDialog::kFirstLightMax, this);
    row->addWidget(Label("First light", this));
    row->addWidget(firstLight[i]);
    column->addLayout(row);
    columns->addLayout(column);
  }
  layout->addLayout(columns);
  auto* grid = new QHBoxLayout;
  increment = Spin(console::MultiLightbarDialog::kIncrementMin, console::MultiLightbarDialog::kIncrementMax, this);
  speed = Speeds(this);
  grid->addWidget(Label("Increment", this));
  grid->addWidget(increment);
  grid->addWidget(Label("Plot speed", this));
  grid->addWidget(speed);
  grid->addStretch();
  layout->addLayout(grid);
  ActionButtons(layout, this, &startOnDevice, &startDirect, &usbKey, &cancel);
  auto action = [this](console::PlotAction a) {
    for (std::size_t i = 0; i < 4; ++i) {
      model_.resolutionItems[i] = resolution[i]->checkedId();
      model_.firstLights[i] = firstLight[i]->value();
    }
    model_.increment = increment->value();
    model_.speedItem = speed->currentIndex();
    if (model_.Accept(a)) accept();
  };
  connect(startOnDevice, &QPushButton::clicked, this, [action] { action(console::PlotAction::StartOnDevice); });
  connect(startDirect, &QPushButton::clicked, this, [action] { action(console::PlotAction::StartDirect); });
  connect(usbKey, &QPushButton::clicked, this, [action] { action(console::PlotAction::UsbStick); });
}

void MultiLightbarForm::Load() {
  for (std::size_t i = 0; i < 4; ++i) {
    Select(resolution[i], model_.resolutionItems[i]);
    firstLight[i]->setValue(model_.firstLights[i]);
  }
  increment->setValue(model_.increment);
  speed->setCurrentIndex(model_.speedItem);
}

// --- "Light setting for alligment table" ------------------------------------------------------

AlignmentLightForm::AlignmentLightForm(console::AlignmentLightDialog& model, const console::SetupTable& table, QWidget* parent)
    : ConsoleForm(model.Caption(), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  profile = new QComboBox(this);
  for (int p = 1; p <= console::kProfiles; ++p) profile->addItem("(" + Q(table.ProfileName(p)) + ")");
  grid->addWidget(Label("Intensity profile", this), 0, 0);
  grid->addWidget(profile, 0, 1, 1, 3);
  for (std::size_t k = 0; k < 4; ++k) {
    intensity[k] = Spin(console::AlignmentLightDialog::kIntensityMin, console::AlignmentLightDialog::kIntensityMax, this);
    grid->addWidget(Label("Laser" + QString::number(k + 1), this), 1 + static_cast<int>(k), 0);
    grid->addWidget(intensity[k], 1 + static_cast<int>(k), 1);
  }
  lineWidth = Spin(console::AlignmentLightDialog::kLineWidthMin, console::AlignmentLightDialog::kLineWidthMax, this);
  grid->addWidget(Label("Line width", this), 5, 0);
  grid->addWidget(lineWidth, 5, 1);
  grid->addWidget(Label("x 1/4 mil", this), 5, 2);
  layout->addLayout(grid);
  ActionButtons(layout, this, &startOnDevice, &startDirect, &usbKey, &cancel);
  connect(profile, &QComboBox::activated, this, [this](int item) {
    model_.ChooseProfile(item);
    Load();
  });
  auto action = [this](console::PlotAction a) {
    model_.profileItem = profile->currentIndex();
    for (std::size_t k = 0; k < 4; ++k) model_.intensity[k] = intensity[k]->value();
    model_.lineWidth = lineWidth->value();
    if (model_.Accept(a)) accept();
  };
  connect(startOnDevice, &QPushButton::clicked, this, [action] { action(console::PlotAction::StartOnDevice); });
  connect(startDirect, &QPushButton::clicked, this, [action] { action(console::PlotAction::StartDirect); });
  connect(usbKey, &QPushButton::clicked, this, [action] { action(console::PlotAction::UsbStick); });
  connect(cancel, &QPushButton::clicked, this, [this] { model_.Cancel(); });
}

void AlignmentLightForm::Load() {
  profile->setCurrentIndex(model_.profileItem);
  for (std::size_t k = 0; k < 4; ++k) intensity[k]->setValue(model_.intensity[k]);
  lineWidth->setValue(model_.lineWidth);
}

// --- the printer dialog ---------------------------------------------------------------------

PrinterChoiceForm::PrinterChoiceForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Print");
  setObjectName("printerChoice");
  auto* layout = new QGridLayout(this);
  toPrinter = new QRadioButton("Printer", this);
  printerName = new QLineEdit(this);
  printerName->setPlaceholderText("the default printer");
  toFile = new QRadioButton("PDF file", this);
  filePath = new QLineEdit(this);
  browse = new QPushButton("Browse...", this);
  layout->addWidget(toPrinter, 0, 0);
  layout->addWidget(printerName, 0, 1, 1, 2);
  layout->addWidget(toFile, 1, 0);
  layout->addWidget(filePath, 1, 1);
  layout->addWidget(browse, 1, 2);
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = new QPushButton("OK", this);
  cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row, 2, 0, 1, 3);
  toPrinter->setChecked(true);
  filePath->setMinimumWidth(320);
  connect(filePath, &QLineEdit::textEdited, this, [this] { toFile->setChecked(true); });
  connect(printerName, &QLineEdit::textEdited, this, [this] { toPrinter->setChecked(true); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, "Print to file", filePath->text(), "PDF (*.pdf)");
    if (!path.isEmpty()) {
      filePath->setText(path);
      toFile->setChecked(true);
    }
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    if (toFile->isChecked() && filePath->text().trimmed().isEmpty()) return;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// --- the binder -------------------------------------------------------------------------------

void AddConsoleForms(QtInteraction::FormTable& forms, console::ConsoleWindow& root, platform::Interaction& ui) {
  forms.On<console::PlotDialog>([&root](console::PlotDialog&, QWidget* parent) {
    PlotForm form(root, parent);
    return RunForm(form);
  });
  forms.On<console::StickFileDialog>([&ui](console::StickFileDialog& d, QWidget* parent) {
    StickFileForm form(d, ui, parent);
    return RunForm(form);
  });
  forms.On<console::UploadStartDialog>([](console::UploadStartDialog& d, QWidget* parent) {
    UploadStartForm form(d, parent);
    return form.exec() == QDialog::Accepted;
  });
  forms.On<console::SetupTableEditor>([](console::SetupTableEditor& d, QWidget* parent) {
    SetupTableForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::PrintOptionsDialog>([](console::PrintOptionsDialog& d, QWidget* parent) {
    PrintOptionsForm form(d, parent);
    return form.exec() == QDialog::Accepted;
  });
  forms.On<console::TestGridDialog>([](console::TestGridDialog& d, QWidget* parent) {
    TestGridForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::LightbarDialog>([](console::LightbarDialog& d, QWidget* parent) {
    LightbarForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::MultiLightbarDialog>([](console::MultiLightbarDialog& d, QWidget* parent) {
    MultiLightbarForm form(d, parent);
    return RunForm(form);
  });
  forms.On<console::AlignmentLightDialog>([&root](console::AlignmentLightDialog& d, QWidget* parent) {
    AlignmentLightForm form(d, root.table, parent);
    return RunForm(form);
  });
}

}  // namespace ui_qt
