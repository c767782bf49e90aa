// The simulated idevicebackup2: backups with progress, abort by SIGINT,
// failures, and switching encryption with the password either way.
#include "sim_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sqlite3.h>

namespace {

using simtest::SimRoot;
using simtest::ToolRun;

// A file that is missing or cannot be opened reads as empty, which the tests use to tell whether a
// manifest was written.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The manifest's rows for the Photos database and its side files, each as "fileID relativePath".
// The list is empty when the manifest cannot be opened or queried.
QStringList photosRows(const QString& manifest) {
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(manifest).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT fileID, relativePath, domain FROM Files WHERE relativePath LIKE "
                                   "'Media/PhotoData/Photos.sqlite%' AND (domain = 'CameraRollDomain' OR domain = 'MediaDomain')",
                               -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        // The statement is still null when preparing it failed, and finalizing null does nothing.
        sqlite3_finalize(st);
    }
    // Outside the check on purpose: SQLite can hand out a handle even when opening failed, and it
    // has to be closed as well.
    sqlite3_close(db);
    return out;
}

TEST(PhoneSimBackup, FullBackupPrintsProgressAndStoresTheDatabase) {
    SimRoot sim;
    const QString udid = sim.make({"--photos", "5", "--wal"});
    const QString dir = sim.root() + "/backups";
    QDir().mkpath(dir);
    const ToolRun r = sim.run("idevicebackup2", {"-u", udid, "backup", "--full", dir});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(("Backup directory is \"" + dir + "\"\nStarted \"com.apple.mobilebackup2\" service on port ").toUtf8()));
    EXPECT_TRUE(r.out.contains("\nNegotiated Protocol Version 2.1\nStarting backup...\nEnforcing full backup from device.\n"
                               "Backup will be unencrypted.\nRequesting backup from device...\nFull backup mode.\n"
                               "\r[=                                                 ]   0% Finished\nReceiving files\n\r["));
    // Each batch's bar counts its own bytes up to 100 % and ends its line;
    // the phone's overall percentage follows the batch and only grows.
    static const QRegularExpression batchBar(QStringLiteral("^\\[[= ]{50}\\] +(\\d+)% \\(.+/.+\\) {5}$"));
    // The two kinds of bar differ in their ending: an overall line ends in "% Finished", a batch's
    // bar in its sizes in parentheses and five spaces.
    static const QRegularExpression overallLine(QStringLiteral("^\\[[= ]{50}\\] +(\\d+)% Finished$"));
    QList<int> overall;
    int lastBar = -1;
    // Bars are redrawn in place with a carriage return, so splitting at newlines alone would run
    // many of them together into one line.
    for (const QString& line : QString::fromUtf8(r.out).split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        if (const auto m = batchBar.match(line); m.hasMatch()) {
            lastBar = m.captured(1).toInt();
        } else if (const auto m = overallLine.match(line); m.hasMatch()) {
            // The first overall line, 0 %, is printed before any file arrives and has no batch
            // ahead of it.
            if (!overall.isEmpty()) {
                EXPECT_EQ(lastBar, 100) << "an overall line follows a finished batch";
            }
            overall << m.captured(1).toInt();
        }
    }
    EXPECT_EQ(r.out.count("Receiving files\n"), 3);
    // The opening 0 % and one line after each of the three batches.
    ASSERT_EQ(overall.size(), 4);
    EXPECT_EQ(overall.front(), 0);
    EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end()));
    // The first batch alone must not reach the end, or the growth checked above would say little.
    EXPECT_LT(overall[1], 100);
    EXPECT_TRUE(r.out.endsWith("] 100% Finished\nReceived 13 files from device.\nBackup Successful.\n"))
        << r.out.right(200).toStdString();

    // The well-known file identifier of the Photos database in a backup.
    const QString root = dir + "/" + udid;
    // The identifier is the SHA-1 of the domain, a hyphen and the relative path, here
    // "CameraRollDomain-Media/PhotoData/Photos.sqlite", so it is the same in every backup.
    const QStringList rows = photosRows(root + "/Manifest.db");
    // The database with its "-wal" and "-shm", since the phone was made with --wal.
    EXPECT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.contains("12b144c0bd44f2b3dffd9186d3f9c05b917cee25 Media/PhotoData/Photos.sqlite"));
    // A backup stores each file in a folder named after the first two characters of its
    // identifier, here "12".
    EXPECT_EQ(readAll(root + "/12/12b144c0bd44f2b3dffd9186d3f9c05b917cee25"),
              readAll(sim.media(udid) + "/PhotoData/Photos.sqlite"));

    // A second run finds Info.plist and says so.
    const ToolRun again = sim.run("idevicebackup2", {"-u", udid, "backup", "--full", dir});
    EXPECT_TRUE(again.out.contains("Reading Info.plist from backup.\n"));
    EXPECT_TRUE(again.out.contains("Incremental backup mode.\n"));
}

// Starts a full backup of the phone into `dir` (made here) as a process of
// its own, for tests that signal it.
bool startBackup(SimRoot& sim, const QString& udid, const QString& dir, QProcess& p) {
    QDir().mkpath(dir);
    // The variable is set in a copy of the environment for this one process, so the test program's
    // own environment stays as it was.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PHONE_SIM_DIR", sim.root());
    p.setProcessEnvironment(env);
    p.start(sim.bin() + "/idevicebackup2", {"-u", udid, "backup", "--full", dir});
    return p.waitForStarted();
}

TEST(PhoneSimBackup, SigintAbortsTheBackup) {
    SimRoot sim;
    const QString udid = sim.make({"--photos", "3"});
    // Slow steps keep the backup running long enough for the signal to arrive in the middle of it.
    ASSERT_TRUE(sim.set(udid, "backup_step_ms", "200"));
    const QString dir = sim.root() + "/backups";
    QProcess p;
    ASSERT_TRUE(startBackup(sim, udid, dir, p));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The signal may go out only after the tool has begun to receive files. Waiting for that text,
    // at most 10 s, avoids interrupting it while it is still starting.
    while (!out.contains("Receiving files") && t.elapsed() < 10000) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("Receiving files"));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    out += p.readAllStandardOutput();
    // The tool must catch the signal and exit by itself. Dying from the signal would be reported
    // as CrashExit.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // An exit value of -1 as the parent sees it, cut to eight bits.
    EXPECT_EQ(p.exitCode(), 255);
    EXPECT_EQ(p.readAllStandardError(), QByteArray("Exiting...\n"));
    EXPECT_TRUE(out.endsWith("Backup Aborted.\n"));
    // How many files had arrived when the signal came depends on timing, so zero and any other
    // count are both accepted.
    EXPECT_TRUE(out.contains("\nReceived 0 files from device.\n") || out.contains("files from device.\nBackup Aborted.\n"));
    // An aborted backup must not leave a manifest, which would make it look complete.
    EXPECT_FALSE(QFileInfo::exists(dir + "/" + udid + "/Manifest.db"));
}

namespace {

// How many of `samples` looks at the process, 30 ms apart, find it running
// or runnable ("R"), which a process waiting for input never is, however
// busy the machine.
int runningSamples(qint64 pid, int samples) {
    int running = 0;
    for (int i = 0; i < samples; i++) {
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // The line reads like "4321 (idevicebackup2) R 1 ...". The name may itself contain spaces
        // and parentheses, so the state is taken two characters after the last ")". For a process
        // that is gone the text is empty and the sample counts as not running.
        running += stat.mid(stat.lastIndexOf(')') + 2, 1) == "R" ? 1 : 0;
        QThread::msleep(30);
    }
    return running;
}

}  // namespace

// Debian's 1.3.0 when the phone goes between two files: silent and busy
// until a signal, then the usual abort lines and 255.
TEST(PhoneSimBackup, UnplugBetweenFilesSpinsUntilASignal) {
    SimRoot sim;
    const QString udid = sim.make({"--photos", "3"});
    ASSERT_TRUE(sim.set(udid, "backup_step_ms", "5"));
    ASSERT_TRUE(sim.set(udid, "backup_unplug_after", "2"));
    const QString dir = sim.root() + "/backups";
    QProcess p;
    ASSERT_TRUE(startBackup(sim, udid, dir, p));
    QElapsedTimer t;
    t.start();
    // The tool itself clears "attached" when the simulated phone goes, so polling this value shows
    // when the unplug has happened.
    while (sim.get(udid, "attached") != "0" && t.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_EQ(sim.get(udid, "attached"), "0");
    // Everything flushed so far, up to the last bar.
    QByteArray out;
    // Reads until 300 ms pass without output. Anything left unread here would break the check for
    // silence below.
    while (p.waitForReadyRead(300))
        out += p.readAllStandardOutput();
    // Two of the 20 samples may miss, so that a single unlucky look does not fail the test. A tool
    // blocked on input would score near zero.
    EXPECT_GE(runningSamples(p.processId(), 20), 18) << "the tool spins while it waits";
    EXPECT_FALSE(p.waitForReadyRead(300)) << "and prints nothing";
    EXPECT_EQ(p.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 255);
    EXPECT_EQ(p.readAllStandardError(), QByteArray("Exiting...\n"));
    // Anchored at the end: the last batch bar, the overall line drawn after a carriage return,
    // then the abort lines. The 2 files are those received before backup_unplug_after took the
    // phone away.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\) {5}\\r\\[[= ]{50}\\] +\\d+% Finished\\n"
                                                  "Received 2 files from device\\.\\nBackup Aborted\\.\\n$"))
                    .match(QString::fromUtf8(out))
                    .hasMatch())
        << out.right(200).toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/" + udid + "/Manifest.db"));
}

TEST(PhoneSimBackup, FailuresAndEncryptedManifest) {
    // One knob and its value per case, with the end of the output, the exit code and whether a
    // non-empty Manifest.db must be there afterwards.
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        const char* tail;
        int exitCode;
        bool manifest;
    };
    // Where the phone reports an error code, the exit code is 256 minus that code: 208 gives 48.
    // The other failures exit with 255.
    const Case cases[] = {
        {"connection lost", "backup_fail_after", "4",
         "ERROR: Could not receive from mobilebackup2 (-4)\nReceived 4 files from device.\nBackup Aborted.\n", 255, false},
        {"device locked", "backup_error", "208",
         "ErrorCode 208: Device locked (MBErrorDomain/208)\nReceived 13 files from device.\nBackup Failed (Error Code 208).\n", 48, false},
        {"encrypted manifest", "backup_encrypted_manifest", "1", "Backup Successful.\n", 0, true},
        {"cancelled on the phone", "backup_cancel_after", "2",
         "User has cancelled the backup process on the device.\nReceived 2 files from device.\nBackup Aborted.\n", 255, false},
        {"refused", "backup_refuse", "1",
         "Backup will be unencrypted.\nERROR: Could not start backup process: device refused to start the backup process.\n", 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new phone for each case, so that a knob set for one cannot affect the next.
        SimRoot sim;
        const QString udid = sim.make({"--photos", "2", "--wal"});
        ASSERT_TRUE(sim.set(udid, c.key, c.value));
        ASSERT_TRUE(sim.set(udid, "backup_step_ms", "0"));
        const QString dir = sim.root() + "/b";
        QDir().mkpath(dir);
        const ToolRun r = sim.run("idevicebackup2", {"-u", udid, "backup", "--full", dir});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.out.endsWith(c.tail)) << r.out.right(200).toStdString();
        const QByteArray manifest = readAll(dir + "/" + udid + "/Manifest.db");
        EXPECT_EQ(!manifest.isEmpty(), c.manifest);
        if (c.manifest) {
            // The header of a plain SQLite file is 16 bytes long including its closing zero byte.
            // The length is given because the constructor would otherwise stop at that zero.
            EXPECT_FALSE(manifest.startsWith(QByteArray("SQLite format 3\0", 16)));
        }
    }
}

TEST(PhoneSimBackup, BrokenAndHostileManifestRows) {
    SimRoot sim;
    const QString udid = sim.make({"--photos", "2", "--wal"});
    ASSERT_TRUE(sim.set(udid, "backup_missing_wal", "1"));
    ASSERT_TRUE(sim.set(udid, "backup_hostile_rows", "1"));
    ASSERT_TRUE(sim.set(udid, "backup_step_ms", "0"));
    const QString dir = sim.root() + "/b";
    QDir().mkpath(dir);
    ASSERT_EQ(sim.run("idevicebackup2", {"-u", udid, "backup", "--full", dir}).exitCode, 0);
    const QString root = dir + "/" + udid;
    const QStringList rows = photosRows(root + "/Manifest.db");
    // The three regular rows (database, "-wal", "-shm") and three hostile ones.
    EXPECT_EQ(rows.size(), 6);
    int stored = 0;
    for (const QString& row : rows) {
        // Split at the first space only, so that a path with spaces in it stays whole.
        const QString id = row.section(' ', 0, 0);
        const QString path = row.section(' ', 1);
        const bool exists = QFileInfo::exists(root + "/" + id.left(2) + "/" + id);
        stored += exists ? 1 : 0;
        // Two rows have no stored file: the "-wal", left out by backup_missing_wal, and the
        // hostile row whose identifier contains a slash and so is no plain file name.
        if (path.endsWith("-wal") || id.contains('/')) {
            EXPECT_FALSE(exists) << row.toStdString();
        }
    }
    EXPECT_EQ(stored, 4);  // database, -shm, and the two well-formed hostile rows
    EXPECT_TRUE(rows.contains("12b144c0bd44f2b3dffd9186d3f9c05b917cee25 Media/PhotoData/Photos.sqlite"));
}

// The steps share one phone and must run in this order, since each starts from the encryption
// state and the password that the earlier ones left.
TEST(PhoneSimBackup, EncryptionWithArgumentOrStdin) {
    SimRoot sim;
    const QString udid = sim.make({});
    const QByteArray lines = "Started \"com.apple.mobilebackup2\" service on port ";
    struct Step {
        const char* name;
        QStringList args;
        QByteArray input;
        QByteArray tail;
        int exitCode;
        const char* form;  // recorded password form, "" when unchanged
    };
    const QString u = udid;
    // A refused attempt changes nothing: after the mismatch encryption is still off, and after the
    // wrong password it is still on. "on again" expects the form "stdin" from the step before it,
    // because the tool gives up before using its argument. The wrong password's exit code is 256 -
    // 207 = 49.
    const Step steps[] = {
        {"no password", {"-u", u, "encryption", "on"}, {},
         "ERROR: Can't get password input in non-interactive mode. Either pass password(s) on the command line, or enable interactive mode with -i or --interactive.\n", 255, ""},
        {"on by stdin, mismatch", {"-i", "-u", u, "encryption", "on"}, "one\ntwo\n", "ERROR: passwords don't match\nNo backup password given. Aborting.\n", 255, "stdin"},
        {"on by stdin", {"-i", "-u", u, "encryption", "on"}, "s3cret\ns3cret\n",
         "Please confirm enabling the backup encryption by entering the passcode on the device.\nBackup encryption has been enabled successfully.\n", 0, "stdin"},
        {"on again", {"-u", u, "encryption", "on", "x"}, {}, "Negotiated Protocol Version 2.1\nERROR: Backup encryption is already enabled. Aborting.\n", 255, "stdin"},
        {"off wrong", {"-u", u, "encryption", "off", "nope"}, {},
         "ErrorCode 207: Invalid password (MBErrorDomain/207)\nCould not disable backup encryption.\n", 49, "argument"},
        {"off by argument", {"-u", u, "encryption", "off", "s3cret"}, {},
         "Please confirm disabling the backup encryption by entering the passcode on the device.\nBackup encryption has been disabled successfully.\n", 0, "argument"},
        {"off again", {"-u", u, "encryption", "off", "s3cret"}, {}, "ERROR: Backup encryption is not enabled. Aborting.\n", 255, "argument"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const ToolRun r = sim.run("idevicebackup2", s.args, 20000, s.input);
        // An assertion, because a run cut off by the time limit has no exit code or closing text
        // worth comparing.
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, s.exitCode);
        EXPECT_TRUE(r.out.startsWith(lines));
        EXPECT_TRUE(r.out.endsWith(s.tail)) << r.out.toStdString();
        if (*s.form) {
            EXPECT_EQ(sim.get(udid, "password_form"), QString::fromLatin1(s.form));
        }
        // The password must not be echoed in the output, whichever way it was passed in.
        EXPECT_FALSE(r.out.contains("s3cret"));
    }
    // Asked through another tool, which must see the same state: off, as the last two steps left
    // it.
    EXPECT_EQ(sim.run("ideviceinfo", {"-u", u, "-q", "com.apple.mobile.backup", "-k", "WillEncrypt"}).out, QByteArray("false\n"));
    // Prompts go to standard error, one '*' per character typed.
    const ToolRun prompt = sim.run("idevicebackup2", {"-i", "-u", u, "encryption", "on"}, 20000, "ab\nab\n");
    // This run also leaves encryption on with the password "ab". The check below needs that,
    // because switching it off on a phone without encryption ends at once, as "off again" shows,
    // and never gets to reading a password.
    EXPECT_EQ(prompt.err, QByteArray("Enter new backup password: **\nEnter new backup password (repeat): **\n"));
    // End of input before a newline makes the real tool spin: it never ends.
    EXPECT_TRUE(sim.run("idevicebackup2", {"-i", "-u", u, "encryption", "off"}, 800, "ab").timedOut);
}

}  // namespace
