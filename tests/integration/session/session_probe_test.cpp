// corvane-probe session as a whole process: against simulated phones and
// against a tool folder with nothing in it.
#include "test_paths.h"
#include "core/platform/scratch_dir.h"
#include "sim_runner.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QString kUdid = QStringLiteral("00008110-000C33330000003E");

// One row per way a session can end. `phoneKnobs` has three forms: an empty list leaves the new
// phone as it was made, pairs change it before the probe runs, and a lone "-" means no phone is
// made at all.
struct ProbeCase {
    const char* name;
    QStringList phoneKnobs;  // key, value pairs set on the phone; "-" for no phone tools
    bool open;
    // Compared as raw bytes, so key order and the lack of spaces count too. The prefix ends where
    // the phone's own values begin; the tools-missing row has none and so gives the whole line.
    QByteArray expectedPrefix;  // the printed line up to "info"
    QString deviceName;         // empty: info must be null
    // A library that opens counts the 3 photos and 1 video made below, hence 4; a session that
    // stops earlier has loaded nothing, hence 0.
    int items;
};

// GoogleTest finds this by argument type and uses it in failure messages; without it the struct
// would be printed as raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const ProbeCase kCases[] = {
    {"OpensTheLibraryOfAPairedPhone",
     {},
     true,
     R"({"stages":["checkingTools","searching","deviceFound","paired","loadingLibrary","ready"],"stage":"ready","error":null,"info":{)",
     QStringLiteral("Probe Phone"),
     4},
    {"StopsAtTrustWhileTheDialogIsPending",
     {QStringLiteral("paired"), QStringLiteral("0"), QStringLiteral("trust"), QStringLiteral("pending")},
     true,
     R"({"stages":["checkingTools","searching","deviceFound","trustRequired"],"stage":"trustRequired","error":null,"info":null,)",
     {},
     0},
    {"EmptyToolFolderIsToolsMissing",
     {QStringLiteral("-")},
     false,
     R"({"stages":["checkingTools","toolsMissing"],"stage":"toolsMissing","error":null,"info":null,"items":0})",
     {},
     0},
};

class SessionProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SessionProbe, PrintsTheStagesAndWhereTheSessionStopped) {
    const ProbeCase& c = GetParam();
    simtest::SimRoot sim;
    corvane::ScratchDir scratch;
    // Serves twice: as the PATH of every probe run, and as the tool folder of the case that must
    // find no tools.
    const QString emptyDir = scratch.filePath(QStringLiteral("empty"));
    QDir().mkpath(emptyDir);
    QString binDir = sim.bin();
    if (c.phoneKnobs == QStringList{QStringLiteral("-")}) {
        binDir = emptyDir;
    } else {
        ASSERT_EQ(sim.make({"--udid", kUdid, "--name", "Probe Phone", "--photos", "3", "--videos", "1", "--size",
                            "64x48", "--no-db"}),
                  kUdid);
        // Steps through key and value together. For the trust case i = 0 sets `paired` to 0 and i
        // = 2 sets `trust` to pending; `i + 1 < size` also keeps a key without a value from
        // reading past the end.
        for (qsizetype i = 0; i + 1 < c.phoneKnobs.size(); i += 2)
            ASSERT_TRUE(sim.set(kUdid, c.phoneKnobs[i], c.phoneKnobs[i + 1]));
    }

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the tool folder given counts: the machine's own tools stay out.
    env.insert(QStringLiteral("PATH"), emptyDir);
    // The variable goes into the copied environment, so only the child process sees this phone
    // folder and the test's own environment stays as it was.
    env.insert(QStringLiteral("PHONE_SIM_DIR"), sim.root());
    probe.setProcessEnvironment(env);
    QStringList args{QStringLiteral("session"), QStringLiteral("--bin-dir"), binDir};
    if (c.open)
        args << QStringLiteral("--open");
    probe.start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"), args);
    // Also false when the program could not be started, so the exit code and output below are read
    // only from a process that ran.
    ASSERT_TRUE(probe.waitForFinished(120000));
    // Exit code 0 is expected in the trust and tools-missing cases as well: where the session
    // stopped is told by the printed line, not by the exit code.
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QByteArray line = probe.readAllStandardOutput().trimmed();
    EXPECT_TRUE(line.startsWith(c.expectedPrefix)) << line.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(line).object();
    // Output that is not a JSON object parses to an empty one; stopping here shows the raw line
    // instead of a row of failures about absent keys.
    ASSERT_FALSE(out.isEmpty()) << line.toStdString();
    // The default of -1 keeps a missing or non-numeric `items` apart from a real 0, which two of
    // the cases expect.
    EXPECT_EQ(out.value("items").toInt(-1), c.items);
    if (c.deviceName.isEmpty()) {
        EXPECT_TRUE(out.value("info").isNull());
    } else {
        const QJsonObject info = out.value("info").toObject();
        EXPECT_EQ(info.value("deviceName").toString(), c.deviceName);
        EXPECT_FALSE(info.value("productVersion").toString().isEmpty());
        // Read as a double because `toInt` falls back to 0 for numbers beyond the int range, which
        // a disk capacity can exceed.
        EXPECT_GT(info.value("totalDiskCapacity").toDouble(), 0);
    }
}

// The case name becomes the last part of the test name, so it has to be unique among the rows and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, SessionProbe, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
