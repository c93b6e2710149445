#pragma once

#include <string>
#include <string_view>

#include "platform/bitmap.h"

namespace platform {

// How a picture relates to the artwork it shows: the one convention of every picture the suite
// makes. Drawings are made on canvases with Y down, so the artwork (Y up, as designed) comes out
// upside down on the canvas, and the plotting area's top edge is the canvas's first row. A film
// exported without mirror starts, in file order, with the canvas's last row: read top to bottom
// it shows the artwork as designed, and so does every picture "as designed": the canvas turned
// over. A mirrored film starts with the canvas's first row, and a picture of it shows the canvas
// as it is, labelled "mirrored" (the artwork's bottom edge on top).
class PictureOrientation {
 public:
  static constexpr PictureOrientation AsDesigned() { return PictureOrientation(false); }
  static constexpr PictureOrientation Mirrored() { return PictureOrientation(true); }
  static constexpr PictureOrientation Of(bool mirrored) { return PictureOrientation(mirrored); }

  constexpr bool IsMirrored() const { return mirrored_; }
  // Whether a canvas drawing's rows are turned over to show it this way.
  constexpr bool TurnsCanvasOver() const { return !mirrored_; }
  // Brings a canvas drawing (its top `rows` rows; all when below 0) into this orientation.
  void FromCanvas(Bitmap& canvasDrawing, int rows = -1) const;

  // "as designed" or "mirrored": the word every view shows.
  constexpr std::string_view Word() const { return mirrored_ ? "mirrored" : "as designed"; }
  // The command line's line about a picture: "<what> shows the artwork as designed, ...".
  std::string Sentence(std::string_view what) const;

 private:
  constexpr explicit PictureOrientation(bool mirrored) : mirrored_(mirrored) {}
  bool mirrored_;
};

// The label of a view: "as designed  2032 dpi  1:5" (the scale left out when empty).
std::string PictureLabel(PictureOrientation orientation, double dotsPerInch, std::string_view scale = {});

// A written picture with its label in a white band below it, so that the text never covers the
// artwork; the band's text grows with the picture. Same pixel format as the picture.
Bitmap WithLabelBand(const Bitmap& picture, std::string_view label);

}  // namespace platform
