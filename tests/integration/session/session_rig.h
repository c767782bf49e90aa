// A device session over simulated phones in virtual time: the tools come
// only from a custom tool folder the test fills, the clock stands still
// until the test moves it, and every stage entered is recorded.
#pragma once

#include "core/async/virtual_clock.h"
#include "core/platform/scratch_dir.h"
#include "models/connection_stage.h"
#include "providers/device_provider.h"
#include "providers/settings_provider.h"
#include "sim_runner.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>

namespace corvane::test {

class SessionRig {
public:
    SessionRig() {
        // Tools outside the custom folder must not be found (the machine may
        // have the real ones on PATH).
        env_.set("PATH", (scratch_.path() + QStringLiteral("/nopath")).toUtf8());
        env_.set("PHONE_SIM_DIR", sim_.root().toUtf8());
        // Photos database copies and backups stay in the scratch folder.
        env_.set("XDG_DATA_HOME", (scratch_.path() + QStringLiteral("/data")).toUtf8());
        QDir().mkpath(scratch_.path() + QStringLiteral("/nopath"));
        store_ = std::make_unique<QSettings>(scratch_.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        settings_ = std::make_unique<SettingsProvider>(store_.get());
    }

    ~SessionRig() {
        device_.reset();
        settings_.reset();
        VirtualClock::drain();
    }

    // Reads and writes the preferences in `file` from now on (an earlier
    // run's, say); call before start().
    void useSettingsFile(const QString& file) {
        settings_.reset();
        store_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
        settings_ = std::make_unique<SettingsProvider>(store_.get());
    }

    simtest::SimRoot& sim() { return sim_; }
    SettingsProvider& settings() { return *settings_; }
    DeviceProvider& device() { return *device_; }
    const QStringList& stages() const { return stages_; }

    // A phone with a tiny camera roll; returns its identifier.
    QString makePhone(const QString& udid, const QString& name, const QStringList& extra = {}) {
        return sim_.make(QStringList{QStringLiteral("--udid"), udid, QStringLiteral("--name"), name,
                                     QStringLiteral("--photos"), QStringLiteral("3"), QStringLiteral("--videos"),
                                     QStringLiteral("1"), QStringLiteral("--size"), QStringLiteral("64x48"),
                                     QStringLiteral("--no-db")} +
                         extra);
    }

    // A tool folder holding exactly these simulated tools.
    QString toolDir(const QString& name, const QStringList& tools) {
        const QString dir = scratch_.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        for (const QString& tool : tools)
            addTool(dir, tool);
        return dir;
    }
    void addTool(const QString& dir, const QString& tool) {
        QFile::link(sim_.bin() + QLatin1Char('/') + tool, dir + QLatin1Char('/') + tool);
    }
    static void removeTool(const QString& dir, const QString& tool) { QFile::remove(dir + QLatin1Char('/') + tool); }

    static QStringList allTools() {
        return {QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("idevicepair"),
                QStringLiteral("idevicebackup2"), QStringLiteral("afcclient")};
    }

    // Creates the session with the given custom tool folder (set before it exists).
    void start(const QString& customDir) {
        corvane::test::waitFor(settings_->setCustomBinDir(customDir));
        BinaryLocator::Layout layout;
        const QString none = scratch_.path() + QStringLiteral("/nowhere");
        layout.executableDir = none;
        layout.installPrefix = none;
        layout.assetsDir = none;
        layout.supportDir = scratch_.path() + QStringLiteral("/support");
        // usbmuxd "installed" and no Apple device on the bus: running.
        AppleDriverProbe probe;
        probe.programDirs = {scratch_.path() + QStringLiteral("/sbin")};
        QDir().mkpath(probe.programDirs.constFirst());
        QFile program(probe.programDirs.constFirst() + QStringLiteral("/usbmuxd"));
        program.open(QIODevice::WriteOnly);
        probe.usbDevicesDir = none;
        probe.socketPath = none;
        device_ = std::make_unique<DeviceProvider>(settings_.get(), layout, probe);
        stages_ << device_->stageName();
        QObject::connect(device_.get(), &DeviceProvider::changed, [this] {
            const QString name = device_->stageName();
            if (stages_.isEmpty() || stages_.constLast() != name)
                stages_ << name;
        });
        corvane::test::waitFor(device_->init());
    }

    // Moves virtual time by whole polls and lets each poll finish.
    void polls(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // A database load still running would make the poll stand back.
            settle();
            clock_.advance(DeviceProvider::kPollInterval);
            settle();
        }
    }

    // Waits (in real time) until no poll, device operation or database load
    // is running.
    void settle() {
        (void)QTest::qWaitFor([this] { return !device_->polling() && !device_->busy() && !device_->dbLoad().busy(); }, 30000);
        VirtualClock::drain();
    }

    void advance(std::chrono::milliseconds delta) { clock_.advance(delta); }

    QString stage() const { return device_->stageName(); }
    void clearStages() { stages_.clear(); }

private:
    corvane::ScratchDir scratch_;
    simtest::SimRoot sim_;
    ScopedEnv env_;
    VirtualClock clock_;
    std::unique_ptr<QSettings> store_;
    std::unique_ptr<SettingsProvider> settings_;
    std::unique_ptr<DeviceProvider> device_;
    QStringList stages_;
};

}  // namespace corvane::test
