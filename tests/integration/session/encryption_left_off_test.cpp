// A load that switched the phone's backup encryption off is killed in the
// middle of its backup: the next start finds the record, the session says
// so, and the backup password (used for that one call, and set again by it)
// switches encryption on and clears the record.
#include "test_paths.h"
#include "core/platform/scratch_dir.h"
#include "session_rig.h"

#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace corvane::test {
namespace {

const QString kUdid = QStringLiteral("00008110-000D44440000004E");

TEST(EncryptionLeftOff, KilledDuringTheBackupThenSwitchedOnAfterARestart) {
    SessionRig rig;
    ASSERT_EQ(rig.makePhone(kUdid, QStringLiteral("P")), kUdid);
    rig.sim().set(kUdid, QStringLiteral("encryption"), QStringLiteral("on"));
    rig.sim().set(kUdid, QStringLiteral("backup_password"), QStringLiteral("s3cret"));
    rig.sim().set(kUdid, QStringLiteral("backup_step_ms"), QStringLiteral("400"));
    const QString tools = rig.toolDir(QStringLiteral("t"), SessionRig::allTools());

    // The first run: the probe loads through a backup and is killed (with
    // the tools it started) once encryption is off and the backup runs.
    corvane::ScratchDir firstRun;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), firstRun.filePath(QStringLiteral("nopath")));
    env.insert(QStringLiteral("PHONE_SIM_DIR"), rig.sim().root());
    probe.setProcessEnvironment(env);
    probe.setChildProcessModifier([] { ::setpgid(0, 0); });
    probe.start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"),
                {QStringLiteral("session"), QStringLiteral("--bin-dir"), tools, QStringLiteral("--open"),
                 QStringLiteral("--backup"), QStringLiteral("--scratch"), firstRun.path()});
    ASSERT_TRUE(probe.waitForStarted());
    probe.write("s3cret\n");
    QByteArray out;
    const bool backingUp = QTest::qWaitFor(
        [&] {
            out += probe.readAllStandardOutput();
            return out.contains(R"({"dbPhase":"backingUp"})") || probe.state() == QProcess::NotRunning;
        },
        120000);
    ASSERT_TRUE(backingUp && probe.state() == QProcess::Running)
        << out.toStdString() << probe.readAllStandardError().toStdString();
    QTest::qWait(300);
    ::kill(-static_cast<pid_t>(probe.processId()), SIGKILL);
    ASSERT_TRUE(probe.waitForFinished(10000));
    ASSERT_EQ(rig.sim().get(kUdid, QStringLiteral("encryption")), "off");
    const QString settingsFile = firstRun.filePath(QStringLiteral("settings.ini"));
    EXPECT_TRUE(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("encryption_off/") + kUdid));

    // The restart: the phone is opened again and the record is there.
    rig.useSettingsFile(settingsFile);
    rig.start(tools);
    ASSERT_EQ(rig.stage(), "paired");
    EXPECT_TRUE(rig.device().encryptionLeftOff());
    const QDateTime since = rig.device().encryptionOffSinceTime();
    EXPECT_LT(std::abs(since.secsTo(QDateTime::currentDateTimeUtc())), 600) << since.toString().toStdString();

    // Switching on sets the password given; the phone takes any.
    EXPECT_EQ(corvane::test::waitFor(rig.device().restoreBackupEncryption(QStringLiteral("s3cret"))), "");
    EXPECT_EQ(rig.sim().get(kUdid, QStringLiteral("encryption")), "on");
    EXPECT_EQ(rig.sim().get(kUdid, QStringLiteral("backup_password")), "s3cret");
    EXPECT_FALSE(rig.device().encryptionLeftOff());
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("encryption_off/") + kUdid));
    // The password reached the tool on its standard input, never as an argument.
    EXPECT_EQ(rig.sim().get(kUdid, QStringLiteral("password_form")), "stdin");
}

}  // namespace
}  // namespace corvane::test
