// The whole application over simulated phones: the custom tool folder is a
// folder the test fills with simulated tools, nothing is found on PATH, the
// support and cache folders are scratch folders and the session's clock
// stands still (polls run only when the test moves it).
#pragma once

#include "ui/shell/shell_fixture.h"

#include "core/async/virtual_clock.h"
#include "core/platform/scratch_dir.h"
#include "sim_runner.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>

#include <memory>

namespace corvane {

class ConnectFixture : public ShellFixture {
protected:
    // The application starts in launch(), once the test has made its phones.
    void SetUp() override { ASSERT_TRUE(scratch_.isValid()); }

    // The session runs against the simulated tools.
    bool runsDeviceSession() const override { return true; }

    void TearDown() override {
        if (engine_)
            ShellFixture::TearDown();
        VirtualClock::drain();
    }

    static QStringList requiredTools() { return {"idevice_id", "ideviceinfo", "idevicepair"}; }
    static QStringList allTools() { return requiredTools() + QStringList{"idevicebackup2", "afcclient"}; }

    // A phone with a tiny camera roll and known properties.
    void makePhone(const QString& udid, const QString& name, const QStringList& extra = {}) {
        ASSERT_EQ(sim_.make(QStringList{"--udid", udid, "--name", name, "--product", "iPhone14,5", "--ios", "17.5.1",
                                     "--battery", "87", "--photos", "3", "--videos", "1", "--size", "64x48",
                                     "--no-db"} +
                             extra),
                  udid);
    }
    void knob(const QString& udid, const QString& key, const QString& value) {
        ASSERT_TRUE(sim_.set(udid, key, value)) << key.toStdString();
    }

    QString toolPath(const QString& tool) const { return tools_ + "/" + tool; }

    // Starts the application with exactly these simulated tools in its
    // custom tool folder and waits until the session's first walk is over.
    void launch(const QStringList& tools) {
        // Set only now: making a phone needs the machine's own programs.
        QDir().mkpath(scratch_.filePath("nopath"));
        env_.set("PATH", scratch_.filePath("nopath").toUtf8());
        env_.set("PHONE_SIM_DIR", sim_.root().toUtf8());
        env_.set("XDG_DATA_HOME", scratch_.filePath("data").toUtf8());
        env_.set("XDG_CACHE_HOME", scratch_.filePath("cache").toUtf8());
        tools_ = scratch_.filePath("tools");
        QDir().mkpath(tools_);
        for (const QString& tool : tools)
            ASSERT_TRUE(QFile::link(sim_.bin() + "/" + tool, toolPath(tool)));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        {
            QSettings prefs;
            prefs.setValue("custom_bin_dir", tools_);
            for (auto it = seedPrefs_.cbegin(); it != seedPrefs_.cend(); ++it)
                prefs.setValue(it.key(), it.value());
            prefs.sync();
        }
        ShellFixture::SetUp();
        if (HasFatalFailure())
            return;
        settleSession();
    }

    // Waits until no session operation runs and the stage is one the
    // session rests in.
    void settleSession() {
        const bool ok = QTest::qWaitFor(
            [this] {
                const QString s = device_->stageName();
                // A phone whose connection is refused rests in deviceFound.
                return !device_->busy() && !device_->polling() && s != "checkingTools" && s != "searching" &&
                       (s != "deviceFound" || device_->connectionRefused()) && s != "pairing" &&
                       s != "loadingLibrary";
            },
            30000);
        ASSERT_TRUE(ok) << device_->stageName().toStdString();
        settle();
    }

    // One poll of the session.
    void poll() {
        clock_.advance(DeviceProvider::kPollInterval);
        settleSession();
    }

    bool visible(const QString& name) const {
        QObject* item = find(name);
        return item && item->property("visible").toBool();
    }
    template <typename T>
    static auto waitFor(QCoro::Task<T> task) {
        return test::waitFor(std::move(task));
    }
    QString tr(const char* key) const { return Localization::instance()->translate(QString::fromLatin1(key)); }

    // Preferences an earlier run left, written before the start.
    QMap<QString, QVariant> seedPrefs_;
    corvane::ScratchDir scratch_;
    simtest::SimRoot sim_;
    test::ScopedEnv env_;
    VirtualClock clock_;
    QString tools_;
};

}  // namespace corvane
