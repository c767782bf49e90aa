#pragma once

#include "host/camera/device_browser.h"

namespace corvane::host {

class FakeCamera;

// A browser driven by the test: devices come and go when it says so.
class FakeBrowser final : public DeviceBrowser {
    Q_OBJECT
public:
    using DeviceBrowser::DeviceBrowser;

    void start() override { started_ = true; }
    QList<CameraDevice*> devices() const override;

    bool started() const { return started_; }
    // Takes ownership and reports the device added.
    void addDevice(FakeCamera* device);
    // Reports the device removed (through the browser) and deletes it later.
    void removeDevice(FakeCamera* device);

private:
    bool started_ = false;
    QList<CameraDevice*> devices_;
};

}  // namespace corvane::host
