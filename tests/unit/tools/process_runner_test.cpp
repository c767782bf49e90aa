/*
 * Runs ProcessRunner against small shell scripts started as real child processes, and feeds
 * CrLfSplitter plain text without any process. In the runner tests FakeTools usually writes a
 * script, its locator finds it by name, and the runner starts it and returns either one collected
 * output or a stream of lines. The runner is given only a pointer to the locator, so the locator
 * is declared first and outlives it. Tests of time limits mix two clocks: the child runs in real
 * time while the limit counts on VirtualClock, so they wait for the child to be up before they
 * advance the clock.
 */
#include "fake_tools.h"

#include "core/async/virtual_clock.h"
#include "services/binary_locator.h"
#include "services/crlf_splitter.h"
#include "services/process_runner.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;
using namespace corvane;
using corvane::test::ScopedEnv;

namespace {

// Runs the event loop until the condition holds (or 10 s of real time pass).
using corvane::test::spinUntil;

}  // namespace

TEST(ProcessRunner, NonZeroExitReturnsOutputUnlessAskedToThrow) {
    FakeTools tools;
    tools.add(QStringLiteral("fails"), "echo '  partial out'; echo 'bad thing' >&2; exit 3");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);

    const ProcessOutput output = test::waitFor(runner.run(QStringLiteral("fails"), {}, 15s));
    EXPECT_EQ(output.exitCode, 3);
    EXPECT_EQ(output.stdOut, QStringLiteral("  partial out\n"));
    EXPECT_EQ(output.stdErr, QStringLiteral("bad thing\n"));
    // The two outputs are joined with a newline and trimmed at the outer ends only. The leading
    // spaces and the last newline go, while the newline that ended stdOut stays and makes the
    // empty line in the middle.
    EXPECT_EQ(output.combined(), QStringLiteral("partial out\n\nbad thing"));

    try {
        // The last argument turns the same exit code 3 into an exception, whose text is the tool
        // name, the code and the combined output.
        test::waitFor(runner.run(QStringLiteral("fails"), {}, 15s, true));
        FAIL() << "expected ToolFailedException";
    } catch (const ToolFailedException& e) {
        EXPECT_EQ(e.tool(), QStringLiteral("fails"));
        EXPECT_EQ(e.text(), QStringLiteral("fails exited with 3: partial out\n\nbad thing"));
    }
}

TEST(ProcessRunner, ArgumentsArePassedVerbatimWithoutAShell) {
    FakeTools tools;
    // The quoted "$@" prints one pair of brackets per argument received. Had a shell parsed the
    // command line again, "a b" would show up as [a][b] and $(touch x) would have been executed.
    tools.add(QStringLiteral("args"), "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    const QStringList arguments = {QStringLiteral("a b"), QStringLiteral("$(touch x)"), QStringLiteral("*;|")};
    const ProcessOutput output = test::waitFor(runner.run(QStringLiteral("args"), arguments, 15s));
    EXPECT_EQ(output.stdOut, QStringLiteral("[a b][$(touch x)][*;|]"));
}

TEST(ProcessRunner, MissingToolThrowsBeforeStarting) {
    ScopedEnv env;
    FakeTools tools;
    // With PATH reduced to the script folder, the result does not depend on what is installed on
    // the machine.
    env.set("PATH", tools.dir().toUtf8());
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    try {
        test::waitFor(runner.run(QStringLiteral("no-such-tool-here"), {}, 15s));
        FAIL() << "expected ToolNotFoundException";
    } catch (const ToolNotFoundException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Tool not found: no-such-tool-here"));
    }
    // stream() throws from the call itself, with nothing awaited, whereas the error from run() is
    // checked through waitFor.
    EXPECT_THROW(runner.stream({}), ToolNotFoundException);
}

TEST(ProcessRunner, ToolThatCannotStartFailsWithTheStartError) {
    FakeTools tools;
    const QString path = tools.add(QStringLiteral("noexec"), "exit 0");
    // Takes away the execute permission that add() gave, so the file is there but cannot be run.
    // The check below also accepts any type derived from std::runtime_error.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    EXPECT_THROW(test::waitFor(runner.run(QStringLiteral("noexec"), {}, 15s)), std::runtime_error);
}

TEST(ProcessRunner, TimeLimitKillsTheToolInVirtualTime) {
    VirtualClock clock;
    FakeTools tools;
    // exec replaces the shell with sleep, so the kill hits the sleeping process itself. Without
    // it, sleep could outlive the shell and keep the output pipes open.
    tools.add(QStringLiteral("hangs"), "echo started; exec sleep 300");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);

    QPointer<QProcess> process;
    auto task = runner.run(QStringLiteral("hangs"), {}, 15s, false, [&process](QProcess* p) { process = p; });
    // The child starts in real time, so the clock must not move before it runs. The QPointer is
    // tested first because it is null until the callback has run and again once the process object
    // is deleted.
    ASSERT_TRUE(spinUntil([&] { return process && process->state() == QProcess::Running; }));
    // One second short of the 15 s limit the tool must still be alive; the next second reaches the
    // limit exactly.
    clock.advance(14s);
    EXPECT_EQ(process->state(), QProcess::Running);
    clock.advance(1s);
    const ProcessOutput output = test::waitFor(std::move(task));
    // Death by a signal is reported as the negated signal number, here 9 for SIGKILL.
    EXPECT_EQ(output.exitCode, -9);
    EXPECT_TRUE(output.stdErr.endsWith(QStringLiteral("\nTimed out after 15s"))) << output.stdErr.toStdString();
    EXPECT_EQ(clock.pending(), 0);
}

TEST(ProcessRunner, TimeOutWithThrowOnErrorIsAToolFailure) {
    VirtualClock clock;
    FakeTools tools;
    tools.add(QStringLiteral("hangs"), "exec sleep 300");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    QPointer<QProcess> process;
    auto task = runner.run(QStringLiteral("hangs"), {}, 2s, true, [&process](QProcess* p) { process = p; });
    ASSERT_TRUE(spinUntil([&] { return process && process->state() == QProcess::Running; }));
    clock.advance(2s);
    try {
        test::waitFor(std::move(task));
        FAIL() << "expected ToolFailedException";
    } catch (const ToolFailedException& e) {
        EXPECT_EQ(e.output().exitCode, -9);
        // The tool printed nothing, so trimming the combined text also removes the newline that
        // comes before the notice in stdErr.
        EXPECT_EQ(e.text(), QStringLiteral("hangs exited with -9: Timed out after 2s"));
    }
}

TEST(ProcessRunner, InvalidUtf8IsReplacedAndSignalDeathIsNegative) {
    FakeTools tools;
    // The doubled backslashes leave the octal escapes to the script's printf. Byte 377 is never
    // valid in UTF-8 and a final 303 lacks its second byte, so each becomes one U+FFFD; 303 251 is
    // a complete é.
    tools.add(QStringLiteral("bytes"), "printf 'a\\377b\\303'; printf 'caf\\303\\251' >&2");
    // $$ is the shell's own process id, so the tool itself dies of signal 11.
    tools.add(QStringLiteral("crashes"), "kill -SEGV $$");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    const ProcessOutput output = test::waitFor(runner.run(QStringLiteral("bytes"), {}, 15s));
    EXPECT_EQ(output.stdOut, QStringLiteral("a\uFFFDb\uFFFD"));
    EXPECT_EQ(output.stdErr, QStringLiteral("caf\u00E9"));
    EXPECT_EQ(test::waitFor(runner.run(QStringLiteral("crashes"), {}, 15s)).exitCode, -11);
}

TEST(ProcessRunner, OutputIsReadToTheEndOfEachStreamNotOnlyUntilTheToolExits) {
    FakeTools tools;
    // The tool exits at once; a child it leaves behind writes to both streams
    // a moment later and then closes them.
    tools.add(QStringLiteral("leaves"), "(sleep 0.3; echo late; echo late-err >&2) & echo early");
    // A child that keeps the streams open for good is waited for only briefly.
    tools.add(QStringLiteral("lingers"), "sleep 30 & echo early");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);

    const ProcessOutput output = test::waitFor(runner.run(QStringLiteral("leaves"), {}, 15s));
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_EQ(output.stdOut, QStringLiteral("early\nlate\n"));
    EXPECT_EQ(output.stdErr, QStringLiteral("late-err\n"));

    QElapsedTimer elapsed;
    elapsed.start();
    const ProcessOutput lingering = test::waitFor(runner.run(QStringLiteral("lingers"), {}, 15s));
    EXPECT_EQ(lingering.stdOut, QStringLiteral("early\n"));
    // Ten seconds is below both the 30 s sleep and the 15 s limit, so neither of them can be what
    // ended the wait.
    EXPECT_LT(elapsed.elapsed(), 10000);
}

TEST(ProcessRunner, TheCallerGetsTheProcessBeforeAnyEventLoopTurnAndCanAbortIt) {
    FakeTools tools;
    tools.add(QStringLiteral("slow"), "exec sleep 30");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);

    bool loopTurned = false;
    // A zero timer fires on the first pass of the event loop, so loopTurned still being false in
    // the callback shows that run() called it directly.
    QTimer::singleShot(0, [&loopTurned] { loopTurned = true; });
    bool handed = false;
    bool handedBeforeTurn = false;
    QElapsedTimer elapsed;
    elapsed.start();
    auto task = runner.run(QStringLiteral("slow"), {}, 15s, false, [&](QProcess* process) {
        handed = true;
        handedBeforeTurn = !loopTurned;
        process->kill();  // an abort that comes right after the start
    });
    EXPECT_TRUE(handed);
    const ProcessOutput output = test::waitFor(std::move(task));
    EXPECT_TRUE(handedBeforeTurn);
    EXPECT_EQ(output.exitCode, -9);
    // A time-out would also give -9; finishing well before the 15 s limit shows that the kill in
    // the callback ended the tool.
    EXPECT_LT(elapsed.elapsed(), 10000);
}

TEST(ProcessRunner, ChildEnvironment) {
    ScopedEnv saved;
    saved.set("PATH", qgetenv("PATH"));
    saved.unset("LD_LIBRARY_PATH");
    corvane::ScratchDir base;
    const QString sys1 = base.filePath(QStringLiteral("sys1"));
    QDir().mkpath(sys1);

    struct Case {
        const char* name;
        bool extraDir;
        const char* inheritedPath;
        const char* inheritedLibs;  // nullptr: unset
        QString wantPath;
        std::optional<QString> wantLibs;  // none: unset
    };
    // Empty entries matter because a search path reads them as the current folder. With an extra
    // folder, "/usr/bin::/bin:" becomes sys1, /usr/bin and /bin; without one, even "x::y" passes
    // through unchanged. The folder "absent" is never created and must not appear in the result.
    const Case cases[] = {
        {"no extra folders leaves both alone", false, "/usr/bin:/bin", "x::y", QStringLiteral("/usr/bin:/bin"),
         QStringLiteral("x::y")},
        {"no extra folders, library path unset stays unset", false, "/usr/bin", nullptr, QStringLiteral("/usr/bin"),
         std::nullopt},
        {"extra folder in front, unset library path gets no empty entry", true, "/usr/bin::/bin:", nullptr,
         sys1 + QStringLiteral(":/usr/bin:/bin"), sys1 + QStringLiteral(":") + sys1 + QStringLiteral("/../lib")},
        {"inherited library path keeps its entries but not its empty ones", true, "/usr/bin", ":/opt/lib::",
         sys1 + QStringLiteral(":/usr/bin"),
         sys1 + QStringLiteral(":") + sys1 + QStringLiteral("/../lib:/opt/lib")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("PATH", c.inheritedPath);
        if (c.inheritedLibs)
            qputenv("LD_LIBRARY_PATH", c.inheritedLibs);
        else
            qunsetenv("LD_LIBRARY_PATH");
        auto layout = FakeTools::bareLayout(base.path());
        if (c.extraDir)
            layout.systemDirs = {sys1, base.filePath(QStringLiteral("absent"))};
        BinaryLocator locator(QString(), layout);
        ProcessRunner runner(&locator);
        const QProcessEnvironment env = runner.environment();
        EXPECT_EQ(env.value(QStringLiteral("PATH")), c.wantPath);
        // Checked apart from the value, since value() returns an empty string for an unset
        // variable too.
        EXPECT_EQ(env.contains(QStringLiteral("LD_LIBRARY_PATH")), c.wantLibs.has_value());
        if (c.wantLibs) {
            EXPECT_EQ(env.value(QStringLiteral("LD_LIBRARY_PATH")), *c.wantLibs);
        }
        EXPECT_FALSE(env.contains(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH")));
    }
}

TEST(CrLfSplitter, SplitsAtEveryCrOrLfAndDropsBlankPieces) {
    struct Case {
        const char* name;
        QStringList chunks;
        QStringList lines;
    };
    const Case cases[] = {
        {"CR LF and lone CR", {QStringLiteral("a\r\nb\rc")}, {"a", "b", "c"}},
        {"chunk boundary inside a line", {QStringLiteral("ab"), QStringLiteral("c\nd"), QStringLiteral("e")},
         {"abc", "de"}},
        {"only spaces", {QStringLiteral("   ")}, {}},
        {"blank lines vanish, lines are not trimmed", {QStringLiteral(" x \n\n \t\n"), QStringLiteral("\r y")},
         {" x ", " y"}},
        {"progress bar rewrites", {QStringLiteral("\r[=  ]  10%\r[== ]  50%"), QStringLiteral("\r[===] 100%\n")},
         {"[=  ]  10%", "[== ]  50%", "[===] 100%"}},
        {"CR at a chunk end and LF at the next start", {QStringLiteral("a\r"), QStringLiteral("\nb\n")}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A splitter carries an unfinished line from one chunk to the next, so each case needs its
        // own. With "ab", "c\nd", "e" the first line is complete only in the second chunk.
        CrLfSplitter splitter;
        QStringList lines;
        for (const QString& chunk : c.chunks)
            lines << splitter.add(chunk);
        // The last line may have no line end, such as "de" in the second case, and comes out only
        // here.
        lines << splitter.finish();
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(ProcessRunner, StreamMergesBothStreamsAndEndsWithTheExitLine) {
    FakeTools tools;
    // stream() takes arguments but no tool name, so the script must bear the name it looks up. The
    // é is split over two printf calls, so its bytes may arrive in separate reads and must still
    // decode as one character.
    tools.add(QStringLiteral("idevicebackup2"),
              "printf 'one\\r\\n\\rtwo\\n'; echo 'oops' >&2; printf 'caf\\303'; printf '\\251 tail'; exit 4");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    QProcess* seen = nullptr;
    auto lines = runner.stream({QStringLiteral("backup")}, [&seen](QProcess* p) { seen = p; });
    EXPECT_EQ(seen, lines->process());
    EXPECT_EQ(seen->arguments(), QStringList{QStringLiteral("backup")});
    QStringList got;
    while (const auto line = test::waitFor(lines->next()))
        got << *line;
    ASSERT_FALSE(got.isEmpty());
    // The exit line must come after all output of both streams. It is removed before sorting,
    // which is needed because the order between stdout and stderr is not fixed.
    EXPECT_EQ(got.last(), QStringLiteral("__EXIT__:4"));
    got.removeLast();
    got.sort();
    EXPECT_EQ(got, (QStringList{"caf\u00E9 tail", "one", "oops", "two"}));
}

TEST(ProcessRunner, StreamWatchdogKillsASilentToolAfterTenMinutes) {
    VirtualClock clock;
    FakeTools tools;
    tools.add(QStringLiteral("idevicebackup2"), "echo started; exec sleep 3000");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    auto lines = runner.stream({});
    // Reading this line first makes sure the tool is up and its output has been handled before the
    // silence is measured.
    EXPECT_EQ(test::waitFor(lines->next()), std::optional<QString>(QStringLiteral("started")));
    clock.advance(599s);
    EXPECT_EQ(lines->process()->state(), QProcess::Running);
    // 599 s and 1 s make the full ten minutes. The notice, the exit line and then the empty result
    // that ends the stream must follow in this order.
    clock.advance(1s);
    EXPECT_TRUE(lines->timedOut());
    EXPECT_EQ(test::waitFor(lines->next()), std::optional<QString>(QStringLiteral("Timed out after 10m without output")));
    EXPECT_EQ(test::waitFor(lines->next()), std::optional<QString>(QStringLiteral("__EXIT__:-9")));
    EXPECT_EQ(test::waitFor(lines->next()), std::nullopt);
}

TEST(ProcessRunner, DroppingAStreamKillsTheTool) {
    FakeTools tools;
    tools.add(QStringLiteral("idevicebackup2"), "echo started; exec sleep 3000");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    auto lines = runner.stream({});
    ASSERT_TRUE(test::waitFor(lines->next()).has_value());
    // Taken before reset(), after which the process object can no longer be asked. Signal 0 below
    // sends nothing and only probes the id; a killed but unreaped child would still be found.
    const qint64 pid = lines->process()->processId();
    ASSERT_GT(pid, 0);
    QElapsedTimer timer;
    timer.start();
    lines.reset();
    EXPECT_LT(timer.elapsed(), 5000);
    // Killed and reaped: the process id no longer exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
}
