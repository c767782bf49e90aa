/*
 * Picks the camera source when the browser is created: a non-empty folder text gives simulated
 * cameras, while an unset or empty environment variable gives real ones.
 */
#include "host/camera/default_browser.h"

#include "host/camera/folder_browser.h"
#include "host/camera/gphoto_browser.h"

namespace corvane::host {

std::unique_ptr<DeviceBrowser> createBrowser(const QString& simulatedCameras) {
    if (!simulatedCameras.isEmpty())
        return std::make_unique<FolderBrowser>(FolderBrowser::parse(simulatedCameras));
    return std::make_unique<GphotoBrowser>();
}

std::unique_ptr<DeviceBrowser> createDefaultBrowser() {
    return createBrowser(qEnvironmentVariable("CORVANE_SIM_CAMERA_DIR"));
}

}  // namespace corvane::host
