/*
 * Runs the backend against a shell script in place of afcclient, and awaitWithin against a clock
 * that the test moves by hand. The script logs its arguments before it answers, so the test can
 * check both the results and the exact command lines. The worker runs in real time while the limit
 * runs on the virtual clock, which lets five seconds pass at once.
 */
#include "fake_tools.h"

#include "core/async/await_within.h"
#include "core/async/virtual_clock.h"
#include "services/afc_client_backend.h"
#include "services/process_runner.h"
#include "support/qt_printers.h"
#include "support/wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

// afcclient takes a command's own options as its own unless they follow
// "--": every call must put "--" between the two. A read that fails half-way
// leaves a partial file, prints an "Error:" line and still exits 0.
TEST(AfcClientBackend, CallsAfcclientWithDoubleDashAndDistrustsExitZero) {
    FakeTools tools;
    const QString log = tools.root.filePath(QStringLiteral("calls.log"));
    // Each argument is logged followed by a bar and echo ends the line, so one call is one line.
    // After -u, the identifier and "--", $4 is the command, $5 the remote path and $6 the local
    // file.
    tools.add(QStringLiteral("afcclient"), QByteArray(R"sh(
printf '%s|' "$@" >> ')sh") + QFile::encodeName(log) + R"sh('; echo >> ')sh" + QFile::encodeName(log) + R"sh('
[ "$1 $3" = "-u --" ] || { echo "afcclient: invalid option -- 'l'" >&2; exit 2; }
case "$4" in
  ls) printf -- '-rw-r--r--    1 mobile mobile   5 01 Feb 2024 10:00:00 A.JPG\n' ;;
  get) printf 'partial' > "$6"; echo "Error: Failed to read from file '$5': Read error (4)" ;;
esac
exit 0)sh");
    auto locator = tools.locator();
    ProcessRunner runner(&locator);
    AfcClientBackend backend(&runner, QStringLiteral("UDID"));

    EXPECT_EQ(test::waitFor(backend.list(QStringLiteral("/DCIM"))).size(), 1);
    const QString local = tools.root.filePath(QStringLiteral("x.part"));
    EXPECT_FALSE(test::waitFor(backend.get(QStringLiteral("/DCIM/A.JPG"), local, &backend)));
    EXPECT_FALSE(QFileInfo::exists(local));

    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(calls.readAll()),
              QStringLiteral("-u|UDID|--|ls|-l|/DCIM|\n-u|UDID|--|get|/DCIM/A.JPG|") + local + QStringLiteral("|\n"));
}

TEST(AwaitWithin, AnswersNoneWhenTheLimitPassesFirst) {
    VirtualClock clock;
    // Sleeps in real time, so the future is still pending when the clock jumps five seconds.
    auto slow = QtConcurrent::run([] {
        QThread::msleep(300);
        return true;
    });
    // The outer optional tells that the coroutine finished, the inner one is its answer: outer set
    // and inner empty means the limit passed.
    std::optional<std::optional<bool>> answer;
    auto wait = [](QFuture<bool> f, std::optional<std::optional<bool>>* out) -> QCoro::Task<> {
        *out = co_await awaitWithin(f, 5s);
    };
    auto task = wait(slow, &answer);
    clock.advance(5s);
    EXPECT_EQ(answer, std::optional<std::optional<bool>>(std::optional<bool>()));
    slow.waitForFinished();

    auto quick = QtConcurrent::run([] { return true; });
    EXPECT_EQ(test::waitFor(awaitWithin(quick, 5s)), std::optional<bool>(true));
}
