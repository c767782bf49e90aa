/*
 * Turns a text of folders into simulated cameras and announces them once. All cameras share one
 * worker, and each gets a FolderStore of its own. start() creates them at once but reports them
 * from the event loop, so devices() lists them before the delegate hears of them.
 */
#include "host/camera/folder_browser.h"

#include "host/camera/camera_worker.h"
#include "host/camera/folder_store.h"
#include "host/camera/worker_camera.h"
#include "host/host_clock.h"

namespace corvane::host {

FolderBrowser::FolderBrowser(QList<FolderCamera> folders, QObject* parent)
    : DeviceBrowser(parent), folders_(std::move(folders)), worker_(std::make_shared<CameraWorker>()) {}

QList<FolderCamera> FolderBrowser::parse(const QString& text) {
    QList<FolderCamera> folders;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        // "A1=/srv/p=1" splits at its first "=" into serial "A1" and root "/srv/p=1". In
        // "/srv/p=1" the text before "=" holds a "/", so the whole entry is the root and the
        // serial stays empty.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // A folder path may hold "=" itself; a serial never holds "/".
        if (eq > 0 && !entry.left(eq).contains(QLatin1Char('/')))
            folders.append(FolderCamera{entry.left(eq), entry.mid(eq + 1)});
        else
            folders.append(FolderCamera{QString(), entry});
    }
    // This drops entries such as "A1=", which have a serial but nothing after the sign.
    folders.removeIf([](const FolderCamera& f) { return f.root.isEmpty(); });
    return folders;
}

void FolderBrowser::start() {
    if (started_)
        return;
    started_ = true;
    for (const FolderCamera& folder : std::as_const(folders_))
        devices_.append(new WorkerCamera(QStringLiteral("Simulated camera"), folder.serial,
                                         std::make_shared<FolderStore>(folder.root), worker_, this));
    // Reported from the event loop, as a real browser would.
    HostClock::current().callAfter(std::chrono::milliseconds(0), this, [this]() {
        for (CameraDevice* device : std::as_const(devices_))
            if (delegate())
                delegate()->browserDidAddDevice(this, device);
    });
}

QList<CameraDevice*> FolderBrowser::devices() const { return devices_; }

}  // namespace corvane::host
