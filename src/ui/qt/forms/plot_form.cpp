/*
 * Builds the plotting parameters form and keeps it in step with the PlotDialog model held by the
 * console window. Each handler first calls Take to copy the freely edited widgets into the model,
 * then lets the model recompute, then calls Refresh to show the model-owned values again.
 * RedrawPreview renders the film from the window's preview raster into a fixed-size picture.
 * loading_ marks the times when the form itself is setting widgets, so those updates are not taken
 * as user choices.
 */
#include "ui/qt/forms/plot_form.h"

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

using namespace console_parts;

// --- "Plotting parameters settings" ----------------------------------------------------------

PlotForm::PlotForm(console::ConsoleWindow& root, QWidget* parent)
    : ConsoleForm(root.plotDialog.Caption(), parent), root_(root), model_(root.plotDialog) {
  auto* outer = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  // ResolutionGroup also fills the resolution radio-button array. The returned group's button ids
  // become model_.resolutionItem.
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
  // What the picture shows: the film as it will be plotted.
  previewLabel = Label("", this);
  previewLabel->setObjectName("orientation");
  right->addWidget(previewLabel, 0, Qt::AlignRight);
  columns->addLayout(right);
  outer->addLayout(columns);
  ActionButtons(outer, this, [this](console::PlotAction a) { Action(a); }, &startOnDevice, &startDirect, &usbKey,
                &cancel);

  // Ignored while Load or Refresh is setting the group. Take runs before the model changes, so
  // values typed elsewhere are not lost when Refresh rewrites the widgets.
  connect(resolutionGroup_, &QButtonGroup::idClicked, this, [this](int id) {
    if (loading_) return;
    Take();
    model_.resolutionItem = id;
    model_.ResolutionChanged();
    Refresh();
  });
  // Take first, so the model sees the typed intensity before ChooseProfile. Refresh then shows
  // what the profile set.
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
  // Rotation changes both the time estimate and the picture, so it refreshes and redraws; negative
  // and mirror only redraw.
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
  // The current widget values reach the model before it updates the profile; no Refresh follows.
  connect(updateProfile, &QPushButton::clicked, this, [this] {
    Take();
    model_.UpdateSelectedProfile();
  });
}

// The profile list is rebuilt on every Load, before Refresh selects model_.profileItem. Refresh
// and RedrawPreview run after loading_ is cleared; Refresh then sets it again itself.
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

// Shows only the values the model can change on its own. The note label is hidden when its text is
// empty.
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

// previewImage_ keeps the unscaled picture for PreviewImage. The label gets a copy stretched to
// its fixed size, ignoring aspect ratio. The caption follows the mirror check box.
void PlotForm::RedrawPreview() {
  previewImage_ = PictureOf(model_.Preview(root_.previewRaster, root_.previewWidth, root_.previewHeight, root_.gridSizeText));
  preview->setPixmap(QPixmap::fromImage(previewImage_.scaled(preview->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  previewLabel->setText(mirror->isChecked() ? "as plotted: the film mirrored top to bottom"
                                            : "as plotted: the film in file order");
}

// Only intensity index 0 is written. This must run before any model call that reads these fields.
void PlotForm::Take() {
  model_.intensity[0] = intensity->value();
  model_.leftBorder = leftBorder->value();
  model_.negative = negative->isChecked();
  model_.mirror = mirror->isChecked();
  model_.rotation = rotation->isChecked();
}

// On a false Accept the form stays open, with the model already updated.
void PlotForm::Action(console::PlotAction action) {
  Take();
  if (model_.Accept(action)) accept();
}

}  // namespace ui_qt
