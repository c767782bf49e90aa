#pragma once

#include "host/camera/device_browser.h"

#include <memory>

namespace corvane::host {

// The camera layer the host uses: when CORVANE_SIM_CAMERA_DIR names a folder,
// that folder served as the one camera (the simulated phone); otherwise real
// cameras through libgphoto2.
std::unique_ptr<DeviceBrowser> createDefaultBrowser();

// The same choice with the folder given explicitly (empty: real cameras).
std::unique_ptr<DeviceBrowser> createBrowser(const QString& simulatedCameraDir);

}  // namespace corvane::host
