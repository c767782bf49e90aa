// The import journal against crashes: the probe copies 200 items from the
// simulated phone keeping a journal and is killed (SIGKILL, with its tools)
// at a random moment; started again, it must find the job interrupted and
// resumable, and resuming must end with every item copied exactly once (no
// " (2)" copy, no ".part" left) and the journal agreeing with the folder.
#include "test_paths.h"
#include "services/import_journal.h"

#include "core/platform/scratch_dir.h"

#include "sim_runner.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <unistd.h>

using namespace corvane;

namespace {

constexpr int kItems = 200;
constexpr int kTrials = 30;

// Every entry under the folder, hidden ones included: relative path → size
// (-1 for a folder).
QMap<QString, qint64> tree(const QString& root) {
    QMap<QString, qint64> all;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        all.insert(QDir(root).relativeFilePath(path), info.isDir() ? -1 : info.size());
    }
    return all;
}

// The entries where the two trees differ, "path: size / size".
QStringList differences(const QMap<QString, qint64>& got, const QMap<QString, qint64>& want) {
    QStringList out;
    QSet<QString> keys;
    for (auto it = got.cbegin(); it != got.cend(); ++it)
        keys.insert(it.key());
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        keys.insert(it.key());
    QStringList sorted(keys.cbegin(), keys.cend());
    sorted.sort();
    for (const QString& key : std::as_const(sorted)) {
        const qint64 a = got.value(key, -2);
        const qint64 b = want.value(key, -2);
        if (a != b)
            out << QStringLiteral("%1: %2 / %3").arg(key).arg(a).arg(b);
    }
    return out;
}

class Probe {
public:
    Probe(const simtest::SimRoot& sim, const QString& udid, const QString& dest, const QString& journal, bool resume) {
        QStringList args = {QStringLiteral("journal-transfer"), QStringLiteral("--bin-dir"), sim.bin(),
                            QStringLiteral("--udid"), udid, QStringLiteral("--dest"), dest,
                            QStringLiteral("--journal"), journal};
        if (resume)
            args << QStringLiteral("--resume");
        // Its own process group: the kill takes its tools with it, as a crash
        // of the program would.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"), args);
    }
    ~Probe() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(-pid_t(process.processId()), SIGKILL);
            process.waitForFinished(5000);
        }
    }

    // The next line of output (at most `ms`); empty when none came.
    QByteArray line(int ms = 120000) {
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine() && timer.elapsed() < ms)
            if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning)
                break;
        return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
    }

    void killGroup() {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }

    // The last line once the probe ended.
    QJsonObject finish() {
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.constLast()).object();
    }

    QProcess process;
};

}  // namespace

TEST(JournalKill, EveryItemArrivesOnceAfterAKillAndAResume) {
    simtest::SimRoot sim;
    const QString udid = sim.make({QStringLiteral("--photos"), QString::number(kItems), QStringLiteral("--size"),
                                   QStringLiteral("32x24"), QStringLiteral("--no-db"), QStringLiteral("--folders"),
                                   QStringLiteral("2")});
    ASSERT_FALSE(udid.isEmpty());
    qputenv("PHONE_SIM_DIR", sim.root().toUtf8());
    ScratchDir scratch;

    // One run that nothing interrupts: the tree every trial must end with,
    // and how long a whole run takes.
    const QString reference = scratch.filePath(QStringLiteral("reference"));
    QElapsedTimer timer;
    qint64 runMs = 0;
    {
        Probe probe(sim, udid, reference, scratch.filePath(QStringLiteral("reference.sqlite")), false);
        ASSERT_TRUE(probe.line().startsWith("{\"started\""));
        timer.start();
        const QJsonObject job = probe.finish();
        runMs = timer.elapsed();
        ASSERT_EQ(job.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
    }
    const QMap<QString, qint64> expected = tree(reference);
    int files = 0;
    for (qint64 size : expected)
        files += size >= 0 ? 1 : 0;
    ASSERT_EQ(files, kItems);

    std::mt19937 random(20261216);
    int interruptedTrials = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(QStringLiteral("trial %1").arg(trial).toStdString());
        const QString dest = scratch.filePath(QStringLiteral("out-%1").arg(trial));
        const QString journal = scratch.filePath(QStringLiteral("journal-%1.sqlite").arg(trial));
        bool completed = false;
        {
            Probe probe(sim, udid, dest, journal, false);
            ASSERT_TRUE(probe.line().startsWith("{\"started\""));
            QThread::msleep(std::uniform_int_distribution<qint64>(0, runMs)(random));
            probe.killGroup();
            completed = probe.process.readAllStandardOutput().contains("\"status\":\"completed\"");
        }

        Probe resume(sim, udid, dest, journal, true);
        const QJsonObject answer = resume.finish();
        if (!completed) {
            ++interruptedTrials;
            EXPECT_EQ(answer.value(QStringLiteral("interrupted")).toInt(), 1);
            EXPECT_EQ(answer.value(QStringLiteral("resumable")).toInt(), 1);
            const QJsonObject job = answer.value(QStringLiteral("jobs")).toArray().at(0).toObject();
            EXPECT_EQ(job.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
            EXPECT_EQ(job.value(QStringLiteral("errorCount")).toInt(), 0);
            EXPECT_EQ(job.value(QStringLiteral("doneCount")).toInt(), kItems);
        }
        // Exactly the reference's files: no " (2)", no ".part", none missing.
        EXPECT_EQ(differences(tree(dest), expected), QStringList());

        // One row per item, each naming a file of the folder with its size.
        ImportJournal reopened(journal);
        auto rows = reopened.rows(udid);
        rows.waitForFinished();
        QMap<QString, qint64> recorded;
        QSet<QString> phonePaths;
        for (const ImportJournal::Row& row : rows.result()) {
            phonePaths.insert(row.phonePath);
            recorded.insert(QDir(dest).relativeFilePath(row.destPath), row.destSize);
        }
        EXPECT_EQ(rows.result().size(), kItems);
        EXPECT_EQ(phonePaths.size(), kItems);
        QMap<QString, qint64> onDisk;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (*it >= 0)
                onDisk.insert(it.key(), *it);
        EXPECT_EQ(differences(recorded, onDisk), QStringList());
        if (HasFailure())
            break;
    }
    // Most kills land mid-run.
    if (!HasFailure()) {
        EXPECT_GE(interruptedTrials, kTrials / 2);
    }
}
