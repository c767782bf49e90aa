// The connect screen in a real window, driven by the device session over
// simulated phones; items are found by their object names.
#include "connect_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {
namespace {

// Sets up the simulated phones and tool links, starts the application with launch(), then changes
// the simulation and moves the session on with a poll, a refresh or a click. The checks compare
// the session's own state with the QML properties of the items, so a screen that disagrees with
// its stage is noticed. A fatal assertion inside a helper returns only from that helper, which is
// why launch() is wrapped in ASSERT_NO_FATAL_FAILURE.
const QString kA = QStringLiteral("00008110-000A11110000001E");
const QString kB = QStringLiteral("00008110-000B22220000002E");

using ConnectScreen = ConnectFixture;

// A missing item reads as empty text, so a comparison with a non-empty string fails instead of
// crashing the test.
QString textOf(QObject* item) { return item ? item->property("text").toString() : QString(); }

TEST_F(ConnectScreen, DevicePickerOnlyWithTwoPhonesAndItListsBoth) {
    makePhone(kA, "First");
    makePhone(kB, "Second");
    // The second phone is made before the launch but kept detached, so the first walk meets a
    // single phone.
    knob(kB, "attached", "0");
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    ASSERT_EQ(device_->stageName(), "paired");
    EXPECT_FALSE(visible("devicePicker"));

    knob(kB, "attached", "1");
    ASSERT_NO_FATAL_FAILURE(poll());
    ASSERT_EQ(device_->udids(), (QStringList{kA, kB}));
    EXPECT_TRUE(visible("devicePicker"));
    QObject* menu = find("devicePickerMenu");
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "open");
    settle();
    // An entry is named after its UDID and also shows it; the phone's name is checked in the hero
    // title after the choice.
    for (const QString& udid : {kA, kB}) {
        QObject* entry = find("deviceEntry_" + udid);
        ASSERT_NE(entry, nullptr) << udid.toStdString();
        EXPECT_EQ(textOf(entry), udid);
    }
    // A second phone turning up must not move the selection away from the first.
    EXPECT_TRUE(find("deviceEntry_" + kA)->property("checked").toBool());

    // Choosing the second walks it to paired and shows its name.
    QMetaObject::invokeMethod(find("deviceEntry_" + kB), "triggered");
    // Choosing an entry starts a walk through several stages, so settling the window alone would
    // not be enough.
    ASSERT_NO_FATAL_FAILURE(settleSession());
    EXPECT_EQ(device_->selectedUdidText(), kB);
    EXPECT_EQ(textOf(find("heroTitle")), "Second");

    knob(kA, "attached", "0");
    // Two polls are given for the loss to show; nothing is claimed about the state after the
    // first.
    ASSERT_NO_FATAL_FAILURE(poll());
    ASSERT_NO_FATAL_FAILURE(poll());
    EXPECT_FALSE(visible("devicePicker"));
}

TEST_F(ConnectScreen, OpenLibraryNeedsAFileToolAndOtherwiseShowsWhyAndTheInstallCommand) {
    struct Case {
        const char* name;
        QStringList tools;
        bool canOpen;
    };
    // allTools() contains afcclient but not ifuse, so the first two cases each offer exactly one
    // file tool.
    const Case cases[] = {
        {"afcclient", allTools(), true},
        {"ifuse only", requiredTools() + QStringList{"ifuse"}, true},
        {"neither", requiredTools(), false},
    };
    makePhone(kA, "Phone");
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (first) {
            ASSERT_NO_FATAL_FAILURE(launch(c.tools));
            first = false;
        } else {
            // The application is started once; later cases exchange the links in its tool folder
            // while it runs. The old links go first because QFile::link does not overwrite an
            // existing file. Removing a name that is not there merely returns false.
            for (const QString& tool : allTools() + QStringList{"ifuse"})
                QFile::remove(toolPath(tool));
            for (const QString& tool : c.tools)
                ASSERT_TRUE(QFile::link(sim_.bin() + "/" + tool, toolPath(tool)));
            // The session learns about the exchanged links from this refresh, so it has to finish
            // before the checks.
            waitFor(device_->refreshTools());
            settle();
        }
        ASSERT_EQ(device_->stageName(), "paired");
        QObject* open = find("actionOpenLibrary");
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->property("active").toBool(), c.canOpen);
        EXPECT_EQ(open->property("tooltip").toString(), c.canOpen ? QString() : tr("connect.afc_none"));
        EXPECT_EQ(visible("afcNoneHint"), !c.canOpen);
        // The hint keeps its text while hidden; only its visibility depends on the tools.
        EXPECT_EQ(textOf(find("afcNoneHint")), tr("connect.afc_none"));
        EXPECT_EQ(visible("installHint"), !c.canOpen);
        EXPECT_EQ(textOf(find("commandText")), "$ sudo apt install libimobiledevice-utils ifuse usbmuxd");
        // The expected ending follows the case: the afcclient text for the first, the ifuse text
        // for the second and the "none" text for the third. Only the end is compared, which leaves
        // room for a label in front.
        EXPECT_EQ(textOf(find("fileAccessLine")).endsWith(c.canOpen ? tr(c.tools.contains("afcclient")
                                                                            ? "connect.afc_afcclient"
                                                                            : "connect.afc_ifuse")
                                                                    : tr("connect.afc_none")),
                  true)
            << textOf(find("fileAccessLine")).toStdString();
    }
}

TEST_F(ConnectScreen, ErrorBoxTranslatesTheFileToolKeyAndShowsOtherErrorsVerbatim) {
    makePhone(kA, "Phone");
    ASSERT_NO_FATAL_FAILURE(launch(requiredTools()));
    // Looked up once while the box is still hidden; the same item must then follow the language
    // change and the second error.
    QObject* errorText = findIn(find("errorBox"), "messageText");
    ASSERT_NE(errorText, nullptr);
    EXPECT_FALSE(visible("errorBox"));

    waitFor(device_->openLibrary());
    settle();
    ASSERT_EQ(device_->stageName(), "error");
    ASSERT_EQ(device_->errorText(), "afc_none");
    EXPECT_TRUE(visible("errorBox"));
    EXPECT_EQ(textOf(errorText), tr("connect.afc_none"));
    // If the translation fell back to the key itself, the comparison above would pass with
    // untranslated text.
    EXPECT_NE(tr("connect.afc_none"), "afc_none");
    Localization::instance()->setLanguage("en");
    settle();
    // tr() is evaluated again in the new language, so the message already on screen must have been
    // translated anew.
    EXPECT_EQ(textOf(errorText), tr("connect.afc_none"));

    // The phone goes between the pairing check and the properties: the
    // tool's output, unchanged.
    knob(kA, "calls", "0");
    // The launch has already made calls, so the counter is zeroed first; the limit of 1 then
    // counts from the refresh below.
    knob(kA, "unplug_after_calls", "1");
    waitFor(device_->refreshDevices());
    settle();
    ASSERT_EQ(device_->stageName(), "error");
    ASSERT_TRUE(device_->errorText().contains("not found")) << device_->errorText().toStdString();
    EXPECT_EQ(textOf(errorText), device_->errorText());
    EXPECT_EQ(textOf(find("heroTitle")), tr("common.error"));
}

TEST_F(ConnectScreen, PollWarningHiddenInErrorAndBackWhenTheStageMoves) {
    makePhone(kA, "Phone");
    // Set before the launch, so the very first walk loses the phone and ends in error.
    knob(kA, "unplug_after_calls", "1");
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    ASSERT_EQ(device_->stageName(), "error");

    // The listing tool breaks: the poll fails, the stage stays.
    QFile::remove(toolPath("idevice_id"));
    // A symbolic link may point to nothing: the name is still in the tool folder, but there is no
    // program behind it to run.
    ASSERT_TRUE(QFile::link("/nonexistent/idevice_id", toolPath("idevice_id")));
    ASSERT_NO_FATAL_FAILURE(poll());
    ASSERT_EQ(device_->stageName(), "error");
    // Both problems exist at this point, and the error stage takes precedence over the poll's
    // warning.
    ASSERT_FALSE(device_->pollErrorText().isEmpty());
    EXPECT_FALSE(visible("warningBox"));

    // The phone and the listing tool are back; a manual refresh leaves
    // error while the poll's warning is still set.
    QFile::remove(toolPath("idevice_id"));
    ASSERT_TRUE(QFile::link(sim_.bin() + "/idevice_id", toolPath("idevice_id")));
    // Ends the unplugging by call count, so the phone attached again on the next line stays for
    // the whole walk.
    knob(kA, "unplug_after_calls", "-1");
    knob(kA, "attached", "1");
    waitFor(device_->refreshDevices());
    settle();
    ASSERT_EQ(device_->stageName(), "paired");
    // A manual refresh does not clear the poll's error, which is what lets the warning appear
    // here.
    ASSERT_FALSE(device_->pollErrorText().isEmpty());
    EXPECT_TRUE(visible("warningBox"));
    EXPECT_EQ(textOf(findIn(find("warningBox"), "messageLabel")), device_->pollErrorText());

    // The next good poll clears it.
    ASSERT_NO_FATAL_FAILURE(poll());
    EXPECT_FALSE(visible("warningBox"));
}

// Switching the language at run time mirrors everything, the two cards
// included: the steps card sits at the start (the right in Persian).
TEST_F(ConnectScreen, CardsSwapSidesWhenTheLanguageChanges) {
    // Every tool present: no text in the cards changes its height with the
    // language, so nothing but the direction itself moves them.
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    // No phone was made, so the session comes to rest without a device.
    ASSERT_EQ(device_->stageName(), "noDevice");
    window_->resize(1280, 820);
    auto* steps = qobject_cast<QQuickItem*>(find("stepsCard"));
    auto* tools = qobject_cast<QQuickItem*>(find("toolsCard"));
    ASSERT_TRUE(steps && tools);
    // Going round twice covers a switch in both directions, and shows that the cards also return
    // to a side they have left.
    for (const char* language : {"fa", "en", "fa", "en"}) {
        SCOPED_TRACE(language);
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        settle();
        // Comparing the x positions means nothing if the cards are stacked, so this has to hold
        // first.
        ASSERT_EQ(steps->y(), tools->y());  // side by side
        EXPECT_EQ(steps->x() > tools->x(), QString::fromLatin1(language) == "fa");
    }
}

TEST_F(ConnectScreen, DiagnosticsWithoutTheListingToolSaysNotFoundAndHowTheRunFailed) {
    // Leaving out idevice_id, one of the required tools, is enough to stop the session at
    // toolsMissing. PATH leads to an empty folder, so a copy installed on the machine is not found
    // either.
    ASSERT_NO_FATAL_FAILURE(launch({"ideviceinfo", "idevicepair", "afcclient"}));
    ASSERT_EQ(device_->stageName(), "toolsMissing");
    QMetaObject::invokeMethod(find("connectScreen"), "showDiagnosticsDialog");
    QObject* dialog = find("diagnosticsDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 10000));
    // The dialog opens before its report is finished, so the text is read only once running has
    // turned false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("running").toBool(); }, 10000));
    const QString report = dialog->property("report").toString();
    EXPECT_TRUE(report.startsWith("Corvane — diagnostics\nOS: linux ")) << report.toStdString();
    EXPECT_TRUE(report.contains("\n  idevice_id: NOT FOUND\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("\n  ifuse: NOT FOUND\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("\n  afcclient: " + toolPath("afcclient") + " [custom]\n")) << report.toStdString();
    // Matching the end also fixes the order: the failed listing is the last thing in the report.
    EXPECT_TRUE(report.endsWith("\n$ idevice_id -d -l\nfailed to run: Tool not found: idevice_id\n"))
        << report.toStdString();
    EXPECT_EQ(textOf(find("diagnosticsReport")), report);
}

TEST_F(ConnectScreen, DiagnosticsCopyWaitsForTheReportThenCopiesAndTellsSo) {
    makePhone(kA, "Phone");
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    // Slowed down only after the launch, so the start is not held up. The two seconds keep the
    // report unfinished long enough to see the disabled buttons.
    knob(kA, "delay_ms.idevice_id", "2000");
    QMetaObject::invokeMethod(find("connectScreen"), "showDiagnosticsDialog");
    QObject* dialog = find("diagnosticsDialog");
    QObject* copy = find("diagnosticsCopy");
    QObject* refresh = find("diagnosticsRefresh");
    ASSERT_TRUE(dialog && copy && refresh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 10000));
    // Were the report already done, the two checks below would say nothing about waiting.
    ASSERT_TRUE(dialog->property("running").toBool());
    EXPECT_FALSE(copy->property("enabled").toBool());
    EXPECT_FALSE(refresh->property("enabled").toBool());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("running").toBool(); }, 10000));
    EXPECT_TRUE(copy->property("enabled").toBool());
    const QString report = dialog->property("report").toString();
    EXPECT_TRUE(report.contains("\n$ idevice_id -d -l\nexit code: 0\n")) << report.toStdString();
    QObject* toasts = find("toastHost");
    ASSERT_NE(toasts, nullptr);
    // The serial is remembered because the message alone could come from an earlier toast; one
    // more means exactly one new toast.
    const int serial = toasts->property("serial").toInt();
    QMetaObject::invokeMethod(copy, "clicked");
    settle();
    EXPECT_FALSE(dialog->property("opened").toBool());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
    EXPECT_EQ(toasts->property("serial").toInt(), serial + 1);
    EXPECT_EQ(toasts->property("message").toString(), tr("common.copied"));
}

// An earlier run left the phone's backup encryption off: the paired phone
// shows the warning, and the password entered in the dialog switches
// encryption on, after which the warning and the record are gone.
TEST_F(ConnectScreen, EncryptionLeftOffIsReportedAndSwitchedOnWithThePassword) {
    makePhone(kA, "Phone");
    // launch() writes these entries to the settings before the application starts, so the record
    // has to be added before it.
    seedPrefs_.insert("encryption_off/" + kA, "2026-01-02T03:04:05Z");
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    ASSERT_EQ(device_->stageName(), "paired");
    EXPECT_TRUE(visible("encryptionOffBox"));
    QObject* button = find("actionRestoreEncryption");
    QObject* dialog = find("encryptionRestoreDialog");
    ASSERT_TRUE(button && dialog);
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 10000));
    QObject* password = find("encryptionPassword");
    QObject* repeat = find("encryptionPasswordRepeat");
    QObject* submit = find("encryptionRestoreSubmit");
    ASSERT_TRUE(password && repeat && submit);
    EXPECT_FALSE(submit->property("enabled").toBool()) << "nothing to send yet";
    // Switching encryption on sets the password: a typo must not get through.
    password->setProperty("text", "s3cret");
    // Two letters are swapped and the length is the same, so comparing lengths alone would not
    // notice the typo.
    repeat->setProperty("text", "s3cert");
    EXPECT_FALSE(submit->property("enabled").toBool());
    repeat->setProperty("text", "s3cret");
    ASSERT_TRUE(submit->property("enabled").toBool());
    QMetaObject::invokeMethod(submit, "clicked");
    // The closing dialog is the sign that the change has gone through; the phone's state is read
    // only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("opened").toBool(); }, 20000));
    EXPECT_EQ(sim_.get(kA, "encryption"), "on");
    // Read from the simulated phone, not the screen, which proves the typed password reached it.
    EXPECT_EQ(sim_.get(kA, "backup_password"), "s3cret");
    EXPECT_FALSE(visible("encryptionOffBox"));
    EXPECT_TRUE(password->property("text").toString().isEmpty()) << "the password is not kept";
    EXPECT_FALSE(QSettings().contains("encryption_off/" + kA));
}

// usbmuxd lists the phone but refuses to connect to it: a warning that
// says what to do instead of an error.
TEST_F(ConnectScreen, RefusedConnectionShowsWhatToDo) {
    makePhone(kA, "Phone");
    knob(kA, "mux_error", "1");
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    // This stage is normally only passed through; a refused connection makes the session rest in
    // it.
    EXPECT_EQ(device_->stageName(), "deviceFound");
    EXPECT_TRUE(visible("refusedBox"));
    EXPECT_FALSE(visible("errorBox"));
    knob(kA, "mux_error", "0");
    // Once the phone accepts connections, a single poll takes it to paired without any action by
    // the user.
    poll();
    EXPECT_EQ(device_->stageName(), "paired");
    EXPECT_FALSE(visible("refusedBox"));
}

}  // namespace
}  // namespace corvane
