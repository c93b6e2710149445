#pragma once

#include <cstdint>
#include <optional>

namespace console {

// What the plot dialog and the calibration dialogs were asked to do with the job they build.
enum class PlotAction {
  None,           // cancelled: nothing is built
  StartOnDevice,  // upload, then the operator starts it on the plotter
  StartDirect,    // upload and start at once
  UsbStick,       // write a file for the plotter's USB-stick reader
};

// How an uploaded job starts on the plotter. The values are the mode byte of the job
// announcement on the link.
enum class StartMode : std::uint8_t { OnDevice = 1, Direct = 2 };

// The start mode of an upload action; nothing for a USB-stick file or no action.
constexpr std::optional<StartMode> StartModeOf(PlotAction action) {
  switch (action) {
    case PlotAction::StartOnDevice: return StartMode::OnDevice;
    case PlotAction::StartDirect: return StartMode::Direct;
    case PlotAction::None:
    case PlotAction::UsbStick: break;
  }
  return std::nullopt;
}

}  // namespace console
