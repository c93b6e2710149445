/*
 * Builds the export form over an ExportDialog model, and the same form as the preview form when
 * the model asks for it. The constructor lays out the layer boxes, the resolution choice, the line
 * width, hole and note fields, the export name and the zoom group. Load() presets all controls
 * from the model and hides what the preview does not use. Store() copies them back, and refuses OK
 * while the model reports a problem. The export name follows the layers and resolution ticked
 * until the operator picks one with the name button, and from then on it stays as picked.
 */
#include "ui/qt/forms/export_form.h"

#include "lbm/header.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <cmath>

#include "ui/qt/form_fields.h"
#include "ui/qt/qt_interaction.h"

namespace ui_qt {

using namespace composer_parts;

// --- "Select export layer" ------------------------------------------------------------------

ExportForm::ExportForm(composer::ExportDialog& model, const composer::Settings& settings, platform::Interaction& ui,
                       QWidget* parent)
    : FormBase(model.Caption(), parent), model_(model), ui_(ui) {
  auto* layout = new QHBoxLayout;
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(layout);
  auto* layerBox = new QGroupBox(this);
  auto* layerLayout = new QVBoxLayout(layerBox);
  layerLayout->setSpacing(1);
  // One check box per layer slot, captioned with the settings' layer name for that slot.
  for (int i = 0; i < composer::kLayerSlots; ++i) {
    layers[static_cast<std::size_t>(i)] = new QCheckBox(Q(settings.layerNames[static_cast<std::size_t>(i)]), layerBox);
    layerLayout->addWidget(layers[static_cast<std::size_t>(i)]);
  }
  layout->addWidget(layerBox);

  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  auto* resolutionRow = new QHBoxLayout;
  auto* resolutionBox = new QGroupBox("Resolution [dpi]", this);
  resolutionBox_ = resolutionBox;
  auto* rl = new QGridLayout(resolutionBox);
  resolution = new QButtonGroup(this);
  // A button's id is its index into kResolutionItems, which is the id the model stores as
  // resolutionItem.
  for (int i = 0; i < static_cast<int>(composer::ExportDialog::kResolutionItems.size()); ++i) {
    auto* item = new QRadioButton(composer::ExportDialog::kResolutionItems[static_cast<std::size_t>(i)], resolutionBox);
    resolution->addButton(item, i);
    // Six rows to a column: item 0 goes to row 0, column 0, and item 7 goes to row 1, column 1.
    rl->addWidget(item, i % 6, i / 6);
  }
  resolutionRow->addWidget(resolutionBox);
  auto* dpiColumn = new QVBoxLayout;
  // The dpi box takes any value from 100 to 65536. It is enabled only for the "Other.." item.
  dpi = Spin(100, 65536, this);
  dpiLabel_ = new QLabel("Dpi", this);
  dpiColumn->addWidget(dpiLabel_);
  dpiColumn->addWidget(dpi);
  dpiColumn->addStretch();
  resolutionRow->addLayout(dpiColumn);
  right->addLayout(resolutionRow);
  // Choosing an item shows its value; "Other.." takes what is typed.
  connect(resolution, &QButtonGroup::idClicked, this, [this](int item) {
    // ChooseResolution runs on a copy so that otherResolution can be read for the clicked item.
    composer::ExportDialog choice = model_;  // the model changes only on OK
    choice.ChooseResolution(item);
    dpi->setValue(choice.otherResolution);
    dpi->setEnabled(item == composer::ExportDialog::kOtherItem);
  });

  auto* widthBox = new QGroupBox("Increase/Decrease line width  [+/- mils]", this);
  auto* wl = new QGridLayout(widthBox);
  // Decimal(3, 5, true) allows values from -999.99999 to 999.99999.
  bothDirection = Decimal(3, 5, true, widthBox);
  horizontalLine = Decimal(3, 5, true, widthBox);
  wl->addWidget(new QLabel("Both direction", widthBox), 0, 0);
  wl->addWidget(bothDirection, 0, 1);
  wl->addWidget(new QLabel("Horizontal line", widthBox), 1, 0);
  wl->addWidget(horizontalLine, 1, 1);
  right->addWidget(widthBox);

  auto* grid = new QGridLayout;
  holeSize = Spin(0, composer::ExportDialog::kMaxHoleSize, this);
  noHole = new QLineEdit(this);
  noHole->setMaxLength(250);
  notes = new QLineEdit(this);
  notes->setMaxLength(static_cast<int>(lbm::kMaxNotes));
  techArea = new QCheckBox("Use tech. area", this);
  mirror = new QCheckBox("Mirror horizontal", this);
  grid->addWidget(new QLabel("Hole size in  pads :", this), 0, 0);
  grid->addWidget(holeSize, 0, 1);
  grid->addWidget(new QLabel("mils", this), 0, 2);
  grid->addWidget(new QLabel("D-code without  hole:", this), 1, 0);
  grid->addWidget(noHole, 1, 1, 1, 2);
  grid->addWidget(techArea, 2, 0);
  grid->addWidget(mirror, 2, 1);
  notesLabel_ = new QLabel("User notes", this);
  grid->addWidget(notesLabel_, 3, 0);
  grid->addWidget(notes, 3, 1, 1, 2);
  right->addLayout(grid);

  checkFirst = new QCheckBox("Check the job before the export (thin lines, empty layers, layout)", this);
  checkFirst->setObjectName("checkFirst");
  right->addWidget(checkFirst);
  exportName = new QLabel(this);
  exportName->setStyleSheet("color: red");
  exportName->setWordWrap(true);
  exportNameButton = new QPushButton("&Export name", this);
  right->addWidget(exportName);
  right->addWidget(exportNameButton);
  auto* zoomBox = new QGroupBox("Zoom", this);
  zoomBox_ = zoomBox;
  auto* zl = new QHBoxLayout(zoomBox);
  zoom = new QButtonGroup(this);
  // Ids 1 to 3 are the zoom factors that Load() and Store() exchange with the model.
  for (auto [id, text] : {std::pair{1, "fit page"}, {2, "2:1"}, {3, "3:1"}}) {
    auto* item = new QRadioButton(text, zoomBox);
    zoom->addButton(item, id);
    zl->addWidget(item);
  }
  right->addWidget(zoomBox);
  right->addStretch();
  // A path from the file chooser fixes the name. nameChosen_ then stops the follow lambda from
  // replacing it. A cancelled chooser changes nothing.
  connect(exportNameButton, &QPushButton::clicked, this, [this, &ui] {
    if (auto path = ui.ChooseFile({"", "Photoplotter  Bitmap(*.LBM)|*.LBM", "LBM", true, false, true, {}})) {
      name_ = *path;
      nameChosen_ = true;
      exportName->setText(Q(name_));
    }
  });
  // Until the operator chooses a name, the name says what the film holds.
  auto follow = [this] {
    if (nameChosen_) return;
    name_ = model_.SuggestedName(TickedLayers(), ChosenResolution());
    exportName->setText(Q(name_));
  };
  for (QCheckBox* box : layers) connect(box, &QCheckBox::toggled, this, follow);
  connect(resolution, &QButtonGroup::idClicked, this, follow);
  // Changing dpi also runs follow, including the setValue calls made when a resolution item is
  // clicked.
  connect(dpi, &QSpinBox::valueChanged, this, follow);
  AddButtons(outer, "OK", "Cancel");
}

// Reads the layer check boxes into a bool array in slot order.
std::array<bool, composer::kLayerSlots> ExportForm::TickedLayers() const {
  std::array<bool, composer::kLayerSlots> ticked{};
  for (std::size_t i = 0; i < layers.size(); ++i) ticked[i] = layers[i]->isChecked();
  return ticked;
}

int ExportForm::ChosenResolution() const {
  // checkedId() is -1 while no resolution button is checked, and it is passed on to ResolutionOf
  // as it is.
  return composer::ExportDialog::ResolutionOf(resolution->checkedId(), dpi->value());
}

// Checking layer boxes and setting dpi here fire follow, which may overwrite name_. The name
// fields are therefore loaded after those controls.
void ExportForm::Load() {
  for (std::size_t i = 0; i < layers.size(); ++i) layers[i]->setChecked(model_.layers[i]);
  // An item id with no matching button leaves every resolution button unchecked.
  if (auto* item = resolution->button(model_.resolutionItem)) item->setChecked(true);
  dpi->setValue(model_.otherResolution);
  dpi->setEnabled(model_.resolutionItem == composer::ExportDialog::kOtherItem);
  bothDirection->setValue(model_.bothDirection);
  horizontalLine->setValue(model_.horizontalLine);
  holeSize->setValue(model_.holeSize);
  noHole->setText(Q(model_.noHoleText));
  techArea->setChecked(model_.useTechArea);
  notes->setText(Q(model_.notes));
  mirror->setChecked(model_.mirror);
  checkFirst->setChecked(model_.checkFirst);
  name_ = model_.exportName;
  // nameChosen_ is restored from the model, so a name picked in an earlier session keeps the name
  // from following the layers.
  nameChosen_ = model_.nameChosen;
  exportName->setText(Q(name_));
  // A stored zoom outside 1 to 3 is clamped. For example, 0 selects "fit page" and 5 selects
  // "3:1".
  if (auto* item = zoom->button(std::clamp(model_.zoom, 1, 3))) item->setChecked(true);
  // The preview form draws on screen, paper or Clip.Bmp: no resolution, name or notes.
  const bool preview = model_.previewForm;
  for (QWidget* w : {resolutionBox_, static_cast<QWidget*>(dpi), dpiLabel_, notesLabel_, static_cast<QWidget*>(notes),
                     static_cast<QWidget*>(checkFirst),
                     static_cast<QWidget*>(exportName), static_cast<QWidget*>(exportNameButton)}) {
    w->setVisible(!preview);
  }
  zoomBox_->setVisible(preview);
  // Shrinks the dialog to the controls that are still visible.
  adjustSize();
}

bool ExportForm::Store() {
  for (std::size_t i = 0; i < layers.size(); ++i) model_.layers[i] = layers[i]->isChecked();
  // If no item is checked, the model keeps its previous resolution item.
  model_.resolutionItem = resolution->checkedId() < 0 ? model_.resolutionItem : resolution->checkedId();
  model_.otherResolution = dpi->value();
  model_.bothDirection = bothDirection->value();
  model_.horizontalLine = horizontalLine->value();
  model_.holeSize = holeSize->value();
  model_.noHoleText = S(noHole->text());
  model_.useTechArea = techArea->isChecked();
  model_.notes = S(notes->text());
  model_.mirror = mirror->isChecked();
  model_.checkFirst = checkFirst->isChecked();
  model_.exportName = name_;
  model_.nameChosen = nameChosen_;
  // Zoom is written only for the preview form, and only when a zoom button is checked.
  if (model_.previewForm && zoom->checkedId() > 0) model_.zoom = zoom->checkedId();
  // Problem() is asked after every field has been copied, so it judges the values just entered. A
  // non-empty answer is shown, and returning false keeps the dialog open.
  if (const std::string problem = model_.Problem(); !problem.empty()) {
    ui_.ShowMessage(problem, platform::MessageStyle::Warning, platform::MessageButtons::Ok);
    return false;
  }
  return true;
}

}  // namespace ui_qt
