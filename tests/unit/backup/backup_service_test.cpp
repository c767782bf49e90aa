/*
 * Runs BackupService against a shell script that plays the backup tool, so real processes, pipes,
 * exit codes and signals are involved but no phone. FakeTool writes the script and builds the
 * locator and runner that lead the service to it. collect() pulls the service's progress events
 * one by one and turns them into short strings, which the tests compare with expected lists. The
 * script leaves files beside itself, such as `args` and `stdin`, and the tests read these
 * afterwards to see how the tool was called, or that it was not. Only the cancel test with the
 * kill timer uses a virtual clock; the processes themselves run in real time.
 */
#include "services/backup_service.h"

#include "core/async/virtual_clock.h"
#include "services/binary_locator.h"
#include "services/process_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>
#include "core/platform/scratch_dir.h"
#include "support/spin_until.h"
#include "support/wait_for.h"

#include <qcorotask.h>

#include <functional>
#include <vector>

using namespace std::chrono_literals;
using corvane::BackupException;
using corvane::BackupPhase;
using corvane::BackupProgress;
using corvane::BackupService;
using corvane::BinaryLocator;
using corvane::ProcessRunner;
using corvane::VirtualClock;

namespace {

// A stand-in idevicebackup2 in a temporary tool folder: a shell script whose
// body the test gives. It records its arguments (one per line) in `args`.
class FakeTool {
public:
    // The script is on disk before the locator and runner are built, so neither depends on the
    // tool appearing later.
    explicit FakeTool(const QString& body) {
        writeScript(body);
        locator_ = std::make_unique<BinaryLocator>(dir_.path(), layout());
        runner_ = std::make_unique<ProcessRunner>(locator_.get());
    }
    ProcessRunner* runner() { return runner_.get(); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // The fixed prologue sets $d to the script's own folder, which test bodies use for marker
    // files, and overwrites `args` on each run. close() flushes the text before the file is made
    // executable; without the owner's execute bit the script could not be started.
    void writeScript(const QString& body) {
        const QString script = dir_.filePath(QStringLiteral("idevicebackup2"));
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s\\n' \"$@\" > \"$d/args\"\n");
        file.write(body.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Points the other lookup folders at a `none` path that is not created here, so a tool
    // installed on the machine is not picked up through them instead of the script.
    BinaryLocator::Layout layout() const {
        BinaryLocator::Layout l;
        l.executableDir = l.installPrefix = l.assetsDir = l.supportDir =
            dir_.filePath(QStringLiteral("none"));
        return l;
    }
    // Declaration order matters: members are destroyed in reverse, so the runner goes before the
    // locator it points to, and the folder with the script goes last.
    corvane::ScratchDir dir_;
    std::unique_ptr<BinaryLocator> locator_;
    std::unique_ptr<ProcessRunner> runner_;
};

QString describe(const BackupProgress& e) {
    static const char* names[] = {"starting", "preparing", "receiving", "finished", "failed", "cancelled"};
    QString text = QLatin1String(names[int(e.phase)]);
    if (e.percent)
        text += QLatin1Char(' ') + QString::number(*e.percent);
    if (!e.message.isEmpty())
        text += QStringLiteral(" [") + e.message + QLatin1Char(']');
    return text;
}

// The strings are taken by value because the coroutine outlives the call that started it. onEvent
// runs before the next event is asked for, which lets a test act, for example cancel, at an exact
// point in the stream. An empty onEvent is skipped.
QCoro::Task<QStringList> collect(BackupService* service, QString udid, QString root,
                                 std::function<void(const BackupProgress&)> onEvent) {
    QStringList events;
    auto stream = service->backup(udid, root);
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        events.append(describe(*it));
        if (onEvent)
            onEvent(*it);
    }
    co_return events;
}

// Runs the event loop until `done` or a 20 s real-time deadline.
bool spinUntil(const std::function<bool()>& done) {
    return corvane::test::spinUntil(done, 20000);
}

// $5 is the backup root, given the argument order -u, UDID, backup, --full, root. `: >` creates an
// empty file, so only the manifest's presence is supplied, not its content.
const char* const kManifest = "mkdir -p \"$5/UDID\" && : > \"$5/UDID/Manifest.db\"\n";

}  // namespace

TEST(BackupService, OutputLinesBecomeProgressAndOutcome) {
    struct Case {
        const char* name;
        QString body;
        QStringList expected;
    };
    // The shell's printf turns %% into %. A carriage return ends a line just as a newline does, so
    // the second printf yields two events, 50% and 100%, and the empty pieces between the two
    // characters yield none. 40% Finished gives 0.4, and the later 30% leaves it at 0.4. The other
    // cases show that exit code 0 alone is not enough for "finished".
    const Case cases[] = {
        // 1.3.0's two bars: a batch's own (back to 0 for every batch) and the
        // phone's overall percentage after each request; only the latter
        // counts, and only once it is above 0.
        {"the overall percentage, never going down; finished needs the manifest",
         QString::fromLatin1(kManifest) +
             "printf 'Backup directory is \"x\"\\n\\r[=         ]   0%% Finished\\nReceiving files\\n'\n"
             "printf '\\r[=====     ]  50%% (1.6 MB/3.2 MB)     \\r[==========] 100%% (3.2 MB/3.2 MB)     \\n'\n"
             "printf '\\r[====      ]  40%% Finished\\nReceiving files\\n'\n"
             "printf '\\r[==        ]  20%% (1.6 MB/8.4 MB)     \\r[===       ]  30%% Finished\\n'\n"
             "printf 'Sending x\\nBackup Successful.\\n'\nexit 0\n",
         {"starting", "preparing [Backup directory is \"x\"]", "receiving [[=         ]   0% Finished]",
          "receiving [Receiving files]", "receiving [[=====     ]  50% (1.6 MB/3.2 MB)     ]",
          "receiving [[==========] 100% (3.2 MB/3.2 MB)     ]", "receiving 0.4 [[====      ]  40% Finished]",
          "receiving 0.4 [Receiving files]", "receiving 0.4 [[==        ]  20% (1.6 MB/8.4 MB)     ]",
          "receiving 0.4 [[===       ]  30% Finished]", "receiving 0.4 [Sending x]",
          "preparing 0.4 [Backup Successful.]", "finished 1"}},
        {"an ErrorCode line fails a run that exits 0",
         QString::fromLatin1(kManifest) +
             "echo 'ErrorCode 105: Insufficient free disk space'\necho 'Backup Successful.'\nexit 0\n",
         {"starting", "preparing [ErrorCode 105: Insufficient free disk space]",
          "preparing [Backup Successful.]", "failed [exit 0]"}},
        {"a non-zero exit fails", "echo 'Backup Failed (Error Code 208).' >&2\nexit 48\n",
         {"starting", "preparing [Backup Failed (Error Code 208).]", "failed [exit 48]"}},
        {"exit 0 without a manifest", "echo 'Backup Successful.'\nexit 0\n",
         {"starting", "preparing [Backup Successful.]", "failed [Manifest.db missing]"}},
    };
    for (const Case& c : cases) {
        FakeTool tool(c.body);
        // A new root for each case keeps the manifest of one case from satisfying the check in the
        // next.
        corvane::ScratchDir root;
        const QString backupRoot = root.filePath(QStringLiteral("new/Backups"));
        BackupService service(tool.runner());
        const QStringList events =
            corvane::test::waitFor(collect(&service, QStringLiteral("UDID"), backupRoot, {}));
        EXPECT_EQ(events, c.expected) << c.name;
        // Compares the whole argument list, one per line, because the scripts rely on the root
        // being the fifth argument.
        EXPECT_EQ(tool.read(QStringLiteral("args")),
                  QStringLiteral("-u\nUDID\nbackup\n--full\n") + backupRoot + QLatin1Char('\n'))
            << c.name;
    }
}

// A cancel before the tool has started only sets the flag: the tool is not
// interrupted and the run is reported cancelled when it exits.
TEST(BackupService, CancelBeforeTheToolStartsIsReportedAtExit) {
    // The script would otherwise count as a success, with a manifest and exit code 0, so the
    // expected "cancelled" shows that the cancel flag outranks the tool's result. The trap leaves
    // a marker file if an interrupt arrives.
    FakeTool tool(QString::fromLatin1(kManifest) +
                  "trap 'touch \"$d/interrupted\"' INT\necho 'Backup Successful.'\nexit 0\n");
    corvane::ScratchDir root;
    BackupService service(tool.runner());
    const QStringList events = corvane::test::waitFor(
        collect(&service, QStringLiteral("UDID"), root.path(), [&](const BackupProgress& e) {
            // The "starting" event is handled here before the stream is resumed, so the flag is
            // set while no tool is running yet.
            if (e.phase == BackupPhase::starting)
                service.cancel();
        }));
    EXPECT_EQ(events, (QStringList{"starting", "preparing [Backup Successful.]", "cancelled"}));
    EXPECT_FALSE(QFile::exists(tool.path(QStringLiteral("interrupted"))));
    // The flag outlives the run; it stays set until resetCancel(), so a service that is to be used
    // again needs that call first.
    EXPECT_TRUE(service.isCancelled());
    service.resetCancel();
    EXPECT_FALSE(service.isCancelled());
}

// A cancel pressed before the backup began (while encryption was being
// switched off) is not lost: the tool never starts.
TEST(BackupService, CancelBeforeTheBackupBeginsStands) {
    FakeTool tool(QString::fromLatin1(kManifest) + "echo 'Backup Successful.'\nexit 0\n");
    corvane::ScratchDir root;
    BackupService service(tool.runner());
    service.cancel();
    const QStringList events = corvane::test::waitFor(collect(&service, QStringLiteral("UDID"), root.path(), {}));
    EXPECT_EQ(events, QStringList{"cancelled"});
    // The script's first action is to write `args`, so a missing file proves that it never ran.
    EXPECT_FALSE(QFile::exists(tool.path(QStringLiteral("args"))));
}

// The tool shows no file count; the files this run stored are counted,
// those of an earlier backup left out.
TEST(BackupService, CountsTheFilesOfTheRun) {
    // Five files end up under UDID, but the expected count is 2: new1 and new2. `old` is dated
    // 2001, before the run, and Manifest.db and Info.plist lie directly in the device folder
    // rather than in a subfolder. The eight lines at 0.2 s intervals keep the tool alive for about
    // 1.6 s, so that counts can show up in events while it runs.
    FakeTool tool(QString::fromLatin1(kManifest) +
                  "mkdir -p \"$5/UDID/ab\" \"$5/UDID/cd\"\n"
                  ": > \"$5/UDID/ab/old\"\ntouch -d '2001-01-01 00:00' \"$5/UDID/ab/old\"\n"
                  ": > \"$5/UDID/ab/new1\"\n: > \"$5/UDID/cd/new2\"\n: > \"$5/UDID/Info.plist\"\n"
                  "for i in 1 2 3 4 5 6 7 8; do echo 'Receiving files'; sleep 0.2; done\nexit 0\n");
    corvane::ScratchDir root;
    BackupService service(tool.runner());
    // Starts below zero so that a run without any count differs from one that reported 0 files.
    int most = -1;
    const QStringList events = corvane::test::waitFor(
        collect(&service, QStringLiteral("UDID"), root.path(), [&](const BackupProgress& e) {
            if (e.files)
                most = std::max(most, *e.files);
        }));
    EXPECT_EQ(events.last(), QStringLiteral("finished 1"));
    EXPECT_EQ(most, 2);
}

// A tool that honours the interrupt ends by itself; one that ignores it is
// killed 5 seconds (virtual time) after the cancel.
TEST(BackupService, CancelInterruptsThenKillsAfterFiveSeconds) {
    for (const bool ignoresInterrupt : {false, true}) {
        // A clock for each pass, created before the service runs, so the kill timer is measured in
        // virtual time and nothing is left over from the previous pass.
        VirtualClock clock;
        // Both scripts set their trap before printing, so once "receiving" is seen the signal
        // handling is in place. An ignored signal stays ignored across exec, and exec makes the
        // sleep the very process that gets killed. In the other script the shell runs its trap
        // only between commands, so the sleeps are kept to 0.05 s.
        const QString body =
            ignoresInterrupt
                ? QStringLiteral("trap '' INT\necho 'Receiving files'\nexec sleep 60\n")
                : QStringLiteral("trap 'echo \"Backup Aborted.\"; exit 255' INT\n"
                                 "echo 'Receiving files'\nwhile :; do sleep 0.05; done\n");
        FakeTool tool(body);
        corvane::ScratchDir root;
        BackupService service(tool.runner());
        bool receiving = false;
        auto task = collect(&service, QStringLiteral("UDID"), root.path(),
                            [&](const BackupProgress& e) {
                                if (e.phase == BackupPhase::receiving)
                                    receiving = true;
                            });
        ASSERT_TRUE(spinUntil([&] { return receiving; }));
        service.cancel();
        if (ignoresInterrupt) {
            // Real time for the process to react to the interrupt, which the virtual clock cannot
            // provide. The second pause and processEvents() let an early exit be noticed, at 4900
            // ms; the next 100 ms complete the 5000 ms.
            QThread::msleep(300);
            clock.advance(4900ms);
            QThread::msleep(300);
            QCoreApplication::processEvents();
            EXPECT_FALSE(task.isReady()) << "killed before 5 s";
            clock.advance(100ms);
        }
        const QStringList events = corvane::test::waitFor(std::move(task));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), QStringLiteral("cancelled")) << ignoresInterrupt;
        // In the pass that honours the interrupt the timer has not fired, so it must have been
        // removed when the process ended.
        EXPECT_EQ(clock.pending() > 0, false) << "the kill timer is cancelled at exit";
    }
}

TEST(BackupService, EncryptionSwitchSendsThePasswordOnStandardInput) {
    struct Case {
        const char* name;
        bool on;
        QString body;  // prints the tool's answer; stdin is saved to "stdin"
        QString result;  // output, or the exception message after "!"
    };
    // Goes to standard error and contains the word "password", so the last case can check that the
    // prompt is neither taken for a wrong password nor copied into the error message.
    const QString prompt = QStringLiteral("printf 'Enter new backup password: ****\\n' >&2\n");
    // An answer that the wanted state already holds is a normal result whether the exit code is 0
    // or 255. ErrorCode 207 becomes the fixed message wrong_password, while other errors keep the
    // tool's own lines, joined by a newline.
    const Case cases[] = {
        {"on succeeds", true,
         "echo 'Backup encryption has been enabled successfully.'\nexit 0\n",
         "Backup encryption has been enabled successfully."},
        {"already on, exit 0", true,
         "echo 'ERROR: Backup encryption is already enabled. Aborting.'\nexit 0\n",
         "ERROR: Backup encryption is already enabled. Aborting."},
        {"already on, exit 255", true,
         "echo 'ERROR: Backup encryption is already enabled. Aborting.'\nexit 255\n",
         "ERROR: Backup encryption is already enabled. Aborting."},
        {"already off, exit 255", false,
         "echo 'ERROR: Backup encryption is not enabled. Aborting.'\nexit 255\n",
         "ERROR: Backup encryption is not enabled. Aborting."},
        {"wrong password", false,
         "echo 'ErrorCode 207: Invalid password (MBErrorDomain/207)'\n"
         "echo 'Could not disable backup encryption.'\nexit 49\n",
         "!wrong_password"},
        {"device error after the prompts is not a wrong password", true,
         prompt + "echo 'ErrorCode 105: Device full'\necho 'Could not enable backup encryption.'\nexit 151\n",
         "!ErrorCode 105: Device full\nCould not enable backup encryption."},
    };
    for (const Case& c : cases) {
        // cat reads up to end of file, so the body runs only after the service has closed the
        // tool's standard input.
        FakeTool tool(QStringLiteral("cat > \"$d/stdin\"\n") + c.body);
        BackupService service(tool.runner());
        QString result;
        try {
            result = corvane::test::waitFor(service.setEncryption(QStringLiteral("UDID"), c.on,
                                                          QStringLiteral("s3cret pw")));
        } catch (const BackupException& e) {
            // The "!" keeps a thrown message apart from returned output with the same text.
            result = QLatin1Char('!') + e.message();
        }
        EXPECT_EQ(result, c.result) << c.name;
        const QString args = tool.read(QStringLiteral("args"));
        EXPECT_EQ(args, QStringLiteral("-u\nUDID\n-i\nencryption\n") +
                            (c.on ? QStringLiteral("on\n") : QStringLiteral("off\n")))
            << c.name;
        EXPECT_FALSE(args.contains(QStringLiteral("s3cret"))) << "the password is never an argument";
        // Switching on sends the password twice, one per line, and switching off sends it once.
        EXPECT_EQ(tool.read(QStringLiteral("stdin")),
                  c.on ? QStringLiteral("s3cret pw\ns3cret pw\n") : QStringLiteral("s3cret pw\n"))
            << c.name;
    }
}

TEST(BackupService, BackupFoldersFoundDatedTestedAndDeleted) {
    corvane::ScratchDir root;
    const QString folder = root.filePath(QStringLiteral("UDID"));
    FakeTool tool(QStringLiteral("exit 0\n"));
    BackupService service(tool.runner());
    EXPECT_FALSE(BackupService::existingBackup(root.path(), QStringLiteral("UDID")));
    EXPECT_FALSE(BackupService::existingBackupTime(root.path(), QStringLiteral("UDID")));
    // Without a manifest the answer is "not encrypted", unlike the empty manifest below, which
    // counts as encrypted.
    EXPECT_FALSE(corvane::test::waitFor(service.isBackupEncrypted(root.path(), QStringLiteral("UDID"))));

    struct Case {
        const char* name;
        QByteArray content;
        bool encrypted;
    };
    // A plain SQLite file begins with 16 bytes, the last of them a zero byte, so the length is
    // given explicitly to keep it. With only 15 bytes the header is incomplete and the file counts
    // as encrypted.
    const Case cases[] = {
        {"plain database", QByteArray("SQLite format 3\0", 16) + QByteArray(100, 'x'), false},
        {"encrypted bytes", QByteArray(4096, '\x7f'), true},
        {"shorter than the header", QByteArray("SQLite format 3", 15), true},
        {"empty", QByteArray(), true},
    };
    // The subfolder makes the later delete deal with a folder tree, not just a single file.
    QDir().mkpath(folder + QStringLiteral("/ab"));
    for (const Case& c : cases) {
        QFile manifest(folder + QStringLiteral("/Manifest.db"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        manifest.write(c.content);
        manifest.close();
        EXPECT_EQ(corvane::test::waitFor(service.isBackupEncrypted(root.path(), QStringLiteral("UDID"))),
                  c.encrypted)
            << c.name;
    }
    // The manifest left by the last case is empty, so a backup is recognised without looking for
    // valid content.
    EXPECT_TRUE(BackupService::existingBackup(root.path(), QStringLiteral("UDID")));
    const auto time = BackupService::existingBackupTime(root.path(), QStringLiteral("UDID"));
    ASSERT_TRUE(time.has_value());
    EXPECT_LT(std::abs(time->secsTo(QDateTime::currentDateTime())), 60);
    corvane::test::waitFor(service.deleteBackup(root.path(), QStringLiteral("UDID")));
    EXPECT_FALSE(QFile::exists(folder));
    corvane::test::waitFor(service.deleteBackup(root.path(), QStringLiteral("UDID")));  // absent: no error
}
