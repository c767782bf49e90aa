/*
 * Runs scripted scenarios against simulated phones, each as its own parameterised test with a
 * fresh SessionRig. A flow sets the phone's state and the tool folder, starts the session, then
 * moves it on with polls, clock advances or direct calls, and compares the stage or the recorded
 * list of stages. Phone settings made before start shape the first walk, while those made later
 * are noticed by the next poll or action. clearStages cuts the history so that a list covers one
 * action alone.
 */
#include "session_rig.h"

#include "services/afc_backend.h"
#include "services/device_service.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::test {
namespace {

const QString kA = QStringLiteral("00008110-000A11110000001E");
const QString kB = QStringLiteral("00008110-000B22220000002E");

// One scripted flow: it builds its phones and tool folder on the rig,
// drives the session and checks what the user would see.
struct Flow {
    // Becomes part of the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    const char* name;
    std::function<void(SessionRig&)> run;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// object's raw bytes.
void PrintTo(const Flow& flow, std::ostream* os) { *os << flow.name; }

QString stageOf(SessionRig& rig) { return rig.stage(); }

const Flow kFlows[] = {
    {"ToolsMissingUntilTheCustomFolderHasThemAndThemeChangesDoNotRecheck",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("Sara's iPhone"));
         const QString partial = rig.toolDir(QStringLiteral("partial"),
                                             {QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
         rig.start(partial);
         EXPECT_EQ(stageOf(rig), "toolsMissing");
         EXPECT_FALSE(rig.device().toolsReady());
         // Polls do not re-check the tools.
         rig.addTool(partial, QStringLiteral("idevicepair"));
         // The folder now holds the three tools with which NoFileToolGivesAfcNone reaches paired,
         // so staying at toolsMissing shows that the polls did not look again.
         rig.polls(2);
         EXPECT_EQ(stageOf(rig), "toolsMissing");
         // Pointing the setting at a complete folder re-checks without a restart.
         const QString full = rig.toolDir(QStringLiteral("full"), SessionRig::allTools());
         corvane::test::waitFor(rig.settings().setCustomBinDir(full));
         rig.settle();
         // The history runs from the start: the second check goes from toolsMissing straight to
         // searching, without another checkingTools.
         EXPECT_EQ(rig.stages(), (QStringList{"checkingTools", "toolsMissing", "searching", "deviceFound", "paired"}));
         EXPECT_EQ(rig.device().deviceName(), "Sara's iPhone");
         // Another setting leaves the tool list as it was checked.
         SessionRig::removeTool(full, QStringLiteral("afcclient"));
         corvane::test::waitFor(rig.settings().setThemeMode(SettingsProvider::ThemeMode::Dark));
         rig.settle();
         EXPECT_TRUE(rig.device().hasFileBackend());
         EXPECT_EQ(stageOf(rig), "paired");
     }},
    {"TwoPhonesFirstSelectedThenTheSecondChosen",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("First"));
         rig.makePhone(kB, QStringLiteral("Second"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         EXPECT_EQ(rig.device().udids(), (QStringList{kA, kB}));
         EXPECT_EQ(rig.device().selectedUdid(), kA);
         EXPECT_EQ(rig.device().deviceName(), "First");
         rig.clearStages();
         corvane::test::waitFor(rig.device().selectDevice(kB));
         EXPECT_EQ(rig.device().selectedUdid(), kB);
         EXPECT_EQ(rig.device().deviceName(), "Second");
         // Choosing a phone repeats the walk from searching, but not the tool check.
         EXPECT_EQ(rig.stages(), (QStringList{"searching", "deviceFound", "paired"}));
     }},
    {"TrustAskedOnTheFirstPollThenEveryFifthAndReachedWithoutAction",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         // Set before the start, so the first walk already stops at trustRequired.
         rig.sim().set(kA, QStringLiteral("paired"), QStringLiteral("0"));
         rig.sim().set(kA, QStringLiteral("trust"), QStringLiteral("pending"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         EXPECT_EQ(stageOf(rig), "trustRequired");
         rig.polls(1);  // asked, still pending
         EXPECT_EQ(rig.device().trustPolls(), 1);
         // The user taps Trust; polls 2 to 5 do not ask, the sixth does.
         rig.sim().set(kA, QStringLiteral("trust"), QStringLiteral("trusted"));
         rig.polls(4);
         EXPECT_EQ(stageOf(rig), "trustRequired");
         // Poll 1 asked and found trust pending; polls 2 to 5 kept quiet although the phone was
         // trusted by then. The next question falls on poll 1 + 5 = 6, which also reads the
         // phone's info.
         rig.polls(1);
         EXPECT_EQ(stageOf(rig), "paired");
         EXPECT_TRUE(rig.device().hasInfo());
     }},
    {"PairPressedTwiceRunsOnePairing",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.sim().set(kA, QStringLiteral("paired"), QStringLiteral("0"));
         rig.sim().set(kA, QStringLiteral("trust"), QStringLiteral("pending"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         ASSERT_EQ(stageOf(rig), "trustRequired");
         rig.sim().set(kA, QStringLiteral("trust"), QStringLiteral("trusted"));
         // The delay keeps the first idevicepair running while pair is called again; with an
         // instant tool the overlap would not be certain.
         rig.sim().set(kA, QStringLiteral("delay_ms.idevicepair"), QStringLiteral("300"));
         rig.clearStages();
         // Not awaited here, because the second call has to arrive while this one is unfinished.
         auto first = rig.device().pair();
         auto second = rig.device().pair();
         EXPECT_TRUE(second.isReady());  // returned at once: a pairing is running
         corvane::test::waitFor(std::move(first));
         // A second pairing would show up as a further pairing entry.
         EXPECT_EQ(rig.stages(), (QStringList{"pairing", "paired"}));
     }},
    {"LockedPhone",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.sim().set(kA, QStringLiteral("paired"), QStringLiteral("0"));
         // The phone is unpaired as well, so this also fixes the precedence: locked is reported,
         // not trustRequired.
         rig.sim().set(kA, QStringLiteral("locked"), QStringLiteral("1"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         EXPECT_EQ(stageOf(rig), "locked");
     }},
    {"PulledWhileReadyResetsThenReplugWalksToPairedAlone",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         corvane::test::waitFor(rig.device().openLibrary());
         ASSERT_EQ(stageOf(rig), "ready");
         EXPECT_EQ(rig.device().items().size(), 4);
         EXPECT_NE(rig.device().backend(), nullptr);
         EXPECT_NE(rig.device().thumbs(), nullptr);
         // The transfers object stays when the phone goes, and its backend must follow the
         // device's: the same pointer now, null after the unplug.
         EXPECT_EQ(rig.device().transfers()->backend(), rig.device().backend());
         rig.sim().set(kA, QStringLiteral("attached"), QStringLiteral("0"));
         rig.polls(1);
         EXPECT_EQ(stageOf(rig), "noDevice");
         EXPECT_TRUE(rig.device().items().isEmpty());
         EXPECT_EQ(rig.device().backend(), nullptr);
         EXPECT_EQ(rig.device().thumbs(), nullptr);
         EXPECT_EQ(rig.device().transfers()->backend(), nullptr);
         EXPECT_FALSE(rig.device().selectedUdid());
         EXPECT_FALSE(rig.device().libraryAvailable());
         // A further empty listing must leave the stage where it is.
         rig.polls(1);
         EXPECT_EQ(stageOf(rig), "noDevice");
         rig.sim().set(kA, QStringLiteral("attached"), QStringLiteral("1"));
         rig.polls(1);
         // The replugged phone is selected again by the poll, but its library is not reopened, so
         // the walk ends at paired and not at ready.
         EXPECT_EQ(stageOf(rig), "paired");
         EXPECT_EQ(rig.device().selectedUdid(), kA);
     }},
    {"FailingPollWarnsWithoutChangingTheStageAndTheNextGoodOneClears",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         const QString tools = rig.toolDir(QStringLiteral("t"), SessionRig::allTools());
         rig.start(tools);
         ASSERT_EQ(stageOf(rig), "paired");
         SessionRig::removeTool(tools, QStringLiteral("idevice_id"));
         // A dangling link keeps the tool's name in the folder while making it impossible to run,
         // so the listing fails instead of reporting no phones.
         QFile::link(QStringLiteral("/nonexistent/idevice_id"), tools + QStringLiteral("/idevice_id"));
         rig.polls(1);
         EXPECT_EQ(stageOf(rig), "paired");
         EXPECT_FALSE(rig.device().pollErrorText().isEmpty());
         // The link occupies the name, so it is removed before the working tool is put back.
         SessionRig::removeTool(tools, QStringLiteral("idevice_id"));
         rig.addTool(tools, QStringLiteral("idevice_id"));
         rig.polls(1);
         EXPECT_EQ(stageOf(rig), "paired");
         EXPECT_EQ(rig.device().pollError(), std::nullopt);
     }},
    {"ListingThatTimesOutIsAnEmptyListing",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         ASSERT_EQ(stageOf(rig), "paired");
         // Set after the start, since the first walk needs a listing that answers.
         rig.sim().set(kA, QStringLiteral("hang"), QStringLiteral("idevice_id"));
         // The poll's listing hangs until the runner kills it at its limit.
         rig.advance(DeviceProvider::kPollInterval);
         ASSERT_TRUE(rig.device().polling());
         // The tool is a real process and needs real time to get going; the limit itself is then
         // passed by advancing the rig's clock, without waiting it out.
         QTest::qWait(300);
         rig.advance(std::chrono::duration_cast<std::chrono::milliseconds>(DeviceService::kListLimit));
         rig.settle();
         EXPECT_EQ(stageOf(rig), "noDevice");
         // Unlike a tool that cannot run, a listing killed at its limit sets no poll error; it
         // counts as no phones, so the stage falls to noDevice.
         EXPECT_EQ(rig.device().pollError(), std::nullopt);
     }},
    {"NoFileToolGivesAfcNone",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.start(rig.toolDir(QStringLiteral("t"), {QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                                                     QStringLiteral("idevicepair")}));
         // Pairing does not depend on a file tool; its absence matters only when the library is
         // opened.
         ASSERT_EQ(stageOf(rig), "paired");
         EXPECT_FALSE(rig.device().hasFileBackend());
         corvane::test::waitFor(rig.device().openLibrary());
         EXPECT_EQ(stageOf(rig), "error");
         EXPECT_EQ(rig.device().error(), "afc_none");
         // The failed opening must also release the busy state.
         EXPECT_FALSE(rig.device().busy());
     }},
    {"DisconnectWithThePhoneAttachedEndsPairedWithoutItems",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         corvane::test::waitFor(rig.device().openLibrary());
         ASSERT_EQ(stageOf(rig), "ready");
         const int revision = rig.device().libraryRevision();
         rig.clearStages();
         corvane::test::waitFor(rig.device().disconnect());
         // The phone is still attached, so after the disconnect the session finds it again and
         // stops at paired, with the library closed.
         EXPECT_EQ(rig.stages(), (QStringList{"searching", "deviceFound", "paired"}));
         EXPECT_TRUE(rig.device().items().isEmpty());
         // Emptying the list counts as a change of the library; the size of the step is left open.
         EXPECT_GT(rig.device().libraryRevision(), revision);
         EXPECT_EQ(rig.device().backend(), nullptr);
     }},
    {"DisconnectDuringTheScanNeverEntersReady",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"), {QStringLiteral("--folders"), QStringLiteral("3")});
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         ASSERT_EQ(stageOf(rig), "paired");
         // Together with the three folders, the slowed afcclient stretches the scan so that the
         // disconnect lands inside it.
         rig.sim().set(kA, QStringLiteral("delay_ms.afcclient"), QStringLiteral("150"));
         rig.clearStages();
         auto open = rig.device().openLibrary();
         ASSERT_TRUE(QTest::qWaitFor([&] { return stageOf(rig) == "loadingLibrary"; }, 10000));
         QTest::qWait(400);
         auto off = rig.device().disconnect();
         corvane::test::waitFor(std::move(off));
         // The interrupted opening has to finish too, as a late result from it could still bring
         // the session to ready.
         corvane::test::waitFor(std::move(open));
         rig.settle();
         // Looks through the history, because a brief ready followed by paired would escape a
         // check of the final stage.
         EXPECT_FALSE(rig.stages().contains("ready")) << rig.stages().join(',').toStdString();
         EXPECT_EQ(stageOf(rig), "paired");
         EXPECT_TRUE(rig.device().items().isEmpty());
         EXPECT_EQ(rig.device().backend(), nullptr);
     }},
    // usbmuxd lists the phone but refuses its connection ("Mux error -8"):
    // no error stage; each poll tries again until the phone answers.
    {"RefusedConnectionIsTriedAgainOnEveryPoll",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.sim().set(kA, QStringLiteral("mux_error"), QStringLiteral("1"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         EXPECT_EQ(stageOf(rig), "deviceFound");
         // The refusal has its own flag, separate from error, and the phone stays at deviceFound
         // for the next poll to try.
         EXPECT_TRUE(rig.device().connectionRefused());
         EXPECT_FALSE(rig.device().error().has_value());
         rig.polls(2);
         EXPECT_EQ(stageOf(rig), "deviceFound");
         EXPECT_FALSE(rig.stages().contains("error"));
         rig.sim().set(kA, QStringLiteral("mux_error"), QStringLiteral("0"));
         rig.polls(1);
         EXPECT_EQ(stageOf(rig), "paired");
         EXPECT_FALSE(rig.device().connectionRefused());
         EXPECT_EQ(rig.device().deviceName(), "P");
     }},
    // Debian's idevicebackup2 spins without a word when the phone goes
    // between two files: the poll's listing notices, the backup is stopped
    // as a cancel stops it, and the load fails as a disconnection.
    {"BackupStopsWhenThePhoneIsUnplugged",
     [](SessionRig& rig) {
         rig.makePhone(kA, QStringLiteral("P"));
         rig.sim().set(kA, QStringLiteral("backup_step_ms"), QStringLiteral("5"));
         rig.sim().set(kA, QStringLiteral("backup_unplug_after"), QStringLiteral("2"));
         rig.start(rig.toolDir(QStringLiteral("t"), SessionRig::allTools()));
         corvane::test::waitFor(rig.device().openLibrary());
         rig.settle();
         ASSERT_EQ(stageOf(rig), "ready");
         auto load = rig.device().loadPhotoDatabase(false, false);
         // The simulator unplugs the phone itself during the backup, so the flow watches for that
         // in real time before going on.
         ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sim().get(kA, QStringLiteral("attached")) == "0"; }, 30000));
         QTest::qWait(300);
         // The rig's clock has not moved since the unplugging, so no poll has run and the load
         // still believes it is backing up.
         EXPECT_EQ(rig.device().dbLoad().phase, DbPhase::backingUp) << "the tool is still running";
         // This poll's listing no longer has the phone, which is what ends the load.
         rig.advance(DeviceProvider::kPollInterval);
         corvane::test::waitFor(std::move(load), std::chrono::seconds(20));
         EXPECT_EQ(rig.device().dbLoad().phase, DbPhase::failed);
         EXPECT_EQ(rig.device().dbLoad().error.value_or(QString()), "phone_disconnected");
         EXPECT_TRUE(rig.device().dbLoad().log.contains("Backup Aborted.")) << "ended by its interrupt";
         rig.polls(1);
         EXPECT_EQ(stageOf(rig), "noDevice");
     }},
};

class DeviceSession : public ::testing::TestWithParam<Flow> {};

TEST_P(DeviceSession, Flow) {
    // A new rig for each flow keeps phones, tools and settings from leaking into the next. An
    // ASSERT that fails inside a flow returns from its lambda alone, so nothing that depends on
    // success should follow the call.
    SessionRig rig;
    GetParam().run(rig);
}

// Without this name generator the tests would be numbered by their place in kFlows, and inserting
// a flow would rename those after it.
INSTANTIATE_TEST_SUITE_P(Flows, DeviceSession, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
