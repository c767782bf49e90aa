/*
 * Updates its device list before telling the delegate, so devices() already shows the change
 * during the callback; a removed device outlives that callback because its deletion is deferred.
 */
#include "host/camera/fake_browser.h"

#include "host/camera/fake_camera.h"

namespace corvane::host {

QList<CameraDevice*> FakeBrowser::devices() const { return devices_; }

void FakeBrowser::addDevice(FakeCamera* device) {
    device->setParent(this);
    devices_.append(device);
    if (delegate())
        delegate()->browserDidAddDevice(this, device);
}

void FakeBrowser::removeDevice(FakeCamera* device) {
    devices_.removeAll(device);
    if (delegate())
        delegate()->browserDidRemoveDevice(this, device);
    device->deleteLater();
}

}  // namespace corvane::host
