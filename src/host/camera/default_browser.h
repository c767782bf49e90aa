#pragma once

#include "host/camera/device_browser.h"

#include <memory>

namespace corvane::host {

// The camera layer the host uses: when CORVANE_SIM_CAMERA_DIR names folders
// ("SERIAL=DIR", several separated by ";"), those folders served as cameras
// (simulated phones); otherwise real cameras through libgphoto2.
std::unique_ptr<DeviceBrowser> createDefaultBrowser();

// The same choice with the folders given explicitly (empty: real cameras).
std::unique_ptr<DeviceBrowser> createBrowser(const QString& simulatedCameras);

}  // namespace corvane::host
