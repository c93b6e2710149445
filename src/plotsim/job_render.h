#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "formats/plot_job.h"
#include "platform/bitmap.h"
#include "platform/error.h"

namespace plotsim {

// How a job's exposure is drawn.
struct RenderOptions {
  double drumDiameterMm = 120;  // the plotter's drum: it turns steps into length
  int scale = 0;                // output pixel = scale x scale film pixels; 0 picks one
  int longestSide = 16384;      // the automatic scale keeps the picture within this
};

struct RenderedJob {
  platform::Bitmap film;          // black where a laser was on
  formats::JobHeader header;
  std::uint64_t lines = 0;
  std::int64_t widestSteps = 0;   // the longest line, in drum steps
  // The film's length around the drum, in drum steps: the header's, or the longest line when
  // the header states less (a damaged or hand-made job). The picture covers all of it.
  std::int64_t filmSteps = 0;
  int scale = 1;
  double exposedFraction = 0;     // of the film's area
};

class JobRenderError : public platform::Error {
 public:
  using platform::Error::Error;
};

// Draws what a plot job exposes, as the drum sees it: one picture row per row along the drum
// axis (eight per job line, at the header's axis resolution), and around the drum the steps of
// each line's runs turned into pixels of the same size, over the whole film (its blank margin
// included, not only up to the last exposed step). Throws JobRenderError for a file that
// is no plot job.
RenderedJob RenderJob(const std::string& path, const RenderOptions& options = {});
// The same for a job held in memory; `name` is used in messages.
RenderedJob RenderJobBytes(std::span<const std::uint8_t> bytes, const RenderOptions& options, const std::string& name);

// The picture to look at: the film in a white margin, its outline drawn a few pixels outside it
// (so that the outline is never taken for exposure), and the caption written below it, such as
// "1:4  film 120.5 x 80.2 mm".
platform::Bitmap FramedPicture(const platform::Bitmap& film, const std::string& caption);
// The caption: the scale when the picture is reduced, and the film's size as drawn (width x
// height).
std::string PictureCaption(int scale, double widthMm, double heightMm);

// A drum-orientation picture turned about its diagonal: the drum's steps run downward and the
// lines along the axis to the right. That is the film as its file is read, first row at the
// top, the way every film preview shows it.
platform::Bitmap InFileOrder(const platform::Bitmap& drum);

}  // namespace plotsim
