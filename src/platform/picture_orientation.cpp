/*
 * Turns canvas drawings into the suite's single picture convention and labels the result.
 * FromCanvas flips the rows only for the "as designed" orientation. Sentence and PictureLabel
 * build the texts shown to the user. WithLabelBand copies a picture onto a taller bitmap and
 * writes the label in a band below it.
 */
#include "platform/picture_orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/canvas.h"
#include "platform/text.h"

namespace platform {

void PictureOrientation::FromCanvas(Bitmap& canvasDrawing, int rows) const {
  if (TurnsCanvasOver()) FlipRows(canvasDrawing, rows);
}

std::string PictureOrientation::Sentence(std::string_view what) const {
  return std::string(what) +
         (mirrored_ ? " shows the artwork mirrored top to bottom: the artwork's bottom edge is on top."
                    : " shows the artwork as designed, not mirrored (Y up, as Gerber viewers show it): the "
                      "artwork's top edge is on top.");
}

std::string PictureLabel(PictureOrientation orientation, double dotsPerInch, std::string_view scale) {
  std::string label(orientation.Word());
  if (dotsPerInch > 0) {
    char dpi[32];
    // Whole dpi values print with no decimals and others with one: 2032 gives "  2032 dpi", and
    // 1270.5 gives "  1270.5 dpi".
    std::snprintf(dpi, sizeof dpi, "  %.*f dpi", dotsPerInch == std::floor(dotsPerInch) ? 0 : 1, dotsPerInch);
    label += dpi;
  }
  if (!scale.empty()) label += "  " + std::string(scale);
  return label;
}

Bitmap WithLabelBand(const Bitmap& picture, std::string_view label) {
  Font font;
  // The text height is a sixtieth of the longer side, kept within 12 to 160: a 3000-pixel picture
  // gets 50, and a 300-pixel one gets 12.
  font.height = std::clamp(std::max(picture.Width(), picture.Height()) / 60, 12, 160);
  const int pad = font.height / 3 + 2;
  // The bitmap is widened when the label, with its padding, is longer than the picture is wide.
  const int width = std::max(picture.Width(), TextRenderer::Width(font, label) + 2 * pad);
  const int height = picture.Height() + font.height + 2 * pad;
  Bitmap labelled(width, height, picture.Format());
  if (picture.Format() == PixelFormat::Indexed8) {
    labelled.SetPalette(picture.Palette());
    labelled.Fill(kWhite);
  }
  Canvas canvas(labelled);
  canvas.Draw(0, 0, picture);
  // A rule between the picture and its label.
  canvas.brush.colour = kBlack;
  canvas.FillRect({0, picture.Height(), width, picture.Height() + 1});
  canvas.font = font;
  canvas.textBackground = TextBackground::Transparent;
  canvas.TextOut(pad, picture.Height() + pad, label);
  return labelled;
}

}  // namespace platform
