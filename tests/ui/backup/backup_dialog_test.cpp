// The backup dialog in the running application: its views follow the
// device session's load state; the password load runs against the
// simulated phone.
#include "ui/shell/shell_fixture.h"

#include "core/utils/format.h"
#include "providers/settings_provider.h"
#include "sim_runner.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>
#include <QUrl>

namespace corvane {
namespace {

// Stands for the phone in the tests that run no simulated tools; it also names the folder inside
// the backup folder where that phone's backup is looked for.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E802E");

QString tr(const char* key, const QVariantMap& args = {}) { return Localization::instance()->translate(key, args); }

// Every Qt message while a test runs, to search for secrets.
QStringList& messages() {
    // A Qt message handler is a plain function that cannot capture anything, so the list has to be
    // reachable without an object.
    static QStringList list;
    return list;
}
// Does not pass the text on to the previous handler: while this one is installed, messages are
// kept here and not printed.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) { messages() << text; }

// Opens the dialog through QML, as the application does, and reads its parts by object name. Most
// tests put load states straight into the device provider, so no tool has to run for the views to
// change.
class BackupDialog : public ShellFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.isValid());
        // Both variables are set before the base SetUp, so whatever it creates already sees the
        // scratch folders.
        env_.set("XDG_DATA_HOME", (scratch_.path() + "/data").toUtf8());
        env_.set("XDG_CACHE_HOME", (scratch_.path() + "/cache").toUtf8());
        ShellFixture::SetUp();
        // A fatal failure in the base SetUp returns only from there; without this check the lines
        // below would use objects that may not exist.
        if (HasFatalFailure())
            return;
        // The language belongs to a shared instance and one test here switches it, so each test
        // starts from English.
        Localization::instance()->setLanguage("en");
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    }

    // Returns null when the expression fails or gives no object. Callers keep the result in a
    // QPointer, because the dialog can be destroyed after it closes and the pointer then turns
    // null.
    QObject* open() {
        QQmlExpression expression(qmlContext(shell_), shell_, "Dialogs.showBackup()");
        QObject* dialog = expression.evaluate().value<QObject*>();
        EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
        settle();
        return dialog;
    }
    QObject* part(QObject* dialog, const QString& name) const {
        // The buttons live in the footer, outside the scrolling part.
        QObject* found = findIn(dialog->property("contentItem").value<QObject*>(), name);
        if (!found)
            found = findIn(dialog->property("footer").value<QObject*>(), name);
        // A missing part is recorded as a failure and returned as null, so callers still have to
        // check before using it.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // False for a hidden part. A missing one also gives false, but part() has then failed the test
    // already.
    bool shown(QObject* dialog, const QString& name) const {
        auto* it = qobject_cast<QQuickItem*>(part(dialog, name));
        return it && it->isVisible();
    }
    QString text(QObject* dialog, const QString& name) const {
        QObject* p = part(dialog, name);
        return p ? p->property("text").toString() : QString();
    }
    // A text inside one of the dialog's views.
    QString textIn(QObject* dialog, const QString& view, const QString& name) const {
        // Searches only below the named view, so an item of the same name in another view cannot
        // answer for it.
        QObject* p = findIn(part(dialog, view), name);
        EXPECT_NE(p, nullptr) << name.toStdString();
        return p ? p->property("text").toString() : QString();
    }
    // Presses a button or flips a switch as a tap would; the dialog scrolls,
    // so the control may be outside the window.
    void press(QObject* dialog, const QString& name) {
        auto* button = qobject_cast<QQuickItem*>(part(dialog, name));
        ASSERT_NE(button, nullptr);
        // A control that is hidden or disabled could not be tapped, but invoking its signal would
        // work all the same; this check keeps the two alike.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name.toStdString();
        if (button->property("checkable").toBool()) {
            // Setting `checked` from code does not emit toggled, which Qt Quick Controls keeps for
            // user actions, so the signal is raised by hand.
            button->setProperty("checked", !button->property("checked").toBool());
            QMetaObject::invokeMethod(button, "toggled");
        } else {
            QMetaObject::invokeMethod(button, "clicked");
        }
        settle();
    }
    // The percent is a fraction from 0 to 1, and nullopt means that it is not known. The message
    // and the two log lines are the same for each state.
    void load(DbPhase phase, std::optional<double> percent = std::nullopt, std::optional<QString> error = std::nullopt) {
        DeviceProviderTestAccess::setDbLoad(*device_, DbLoadState{phase, percent, QStringLiteral("Receiving files"),
                                                                  {QStringLiteral("one"), QStringLiteral("two")}, error});
        settle();
    }
    // Waits for the task, so the folder is stored before the caller goes on.
    void setBackupDir(const QString& path) { test::waitFor(device_->settings()->setBackupDir(path)); }

    // Declared before env_ and so destroyed after it: the variables get their old values back
    // before the folder they name is removed.
    ScratchDir scratch_;
    test::ScopedEnv env_;
};

// Opening during a running load (the automatic direct read) adopts it: the
// progress view follows each phase, cancel is offered only while backing up
// or reading from the phone, and Escape closes nothing. When the load ends
// idle the intro returns and the next start skips the direct read.
TEST_F(BackupDialog, AdoptsARunningLoadAndFollowsItsPhases) {
    // The load has to be running before the dialog opens; this is what makes the dialog adopt it
    // rather than start one.
    load(DbPhase::readingDevice);
    QPointer<QObject> dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("view").toString(), "progress");

    struct Row {
        DbPhase phase;
        std::optional<double> percent;
        QString status;
        bool cancel;
        bool determinate;
    };
    // The two backingUp rows differ in percent alone: without one the text says starting and the
    // bar is indeterminate, with 0.4 the text says 40 and the bar has a value.
    const Row rows[] = {
        {DbPhase::readingDevice, std::nullopt, tr("backup.reading_device"), true, false},
        {DbPhase::checking, std::nullopt, tr("backup.preparing"), false, false},
        {DbPhase::backingUp, std::nullopt, tr("backup.starting"), true, false},
        {DbPhase::backingUp, 0.4, tr("backup.receiving", {{"percent", "40"}}), true, true},
        {DbPhase::parsing, std::nullopt, tr("backup.parsing"), false, false},
        {DbPhase::restoringEncryption, std::nullopt, tr("backup.preparing"), false, false},
    };
    for (const Row& row : rows) {
        // The percent goes into the trace to tell the two backingUp rows apart: -1 stands for
        // none, 0.4 for the other.
        SCOPED_TRACE(dbPhaseName(row.phase).toStdString() + " " + std::to_string(row.percent.value_or(-1)));
        load(row.phase, row.percent);
        EXPECT_EQ(dialog->property("view").toString(), "progress");
        EXPECT_EQ(textIn(dialog, "backupProgress", "backupStatus"), row.status);
        EXPECT_EQ(shown(dialog, "backupStop"), row.cancel);
        // The bar has the opposite property, so it is negated to compare with the row.
        EXPECT_EQ(!findIn(part(dialog, "backupProgress"), "backupBar")->property("indeterminate").toBool(),
                  row.determinate);
        EXPECT_EQ(textIn(dialog, "backupProgress", "backupMessage"), "Receiving files");
        QTest::keyClick(window_, Qt::Key_Escape);
        settle();
        // Tests the QPointer first, as a dialog closed by Escape may already be destroyed. Going
        // on without it would crash the next row.
        ASSERT_TRUE(dialog && dialog->property("visible").toBool());
    }

    load(DbPhase::idle);
    EXPECT_EQ(dialog->property("view").toString(), "intro");
    EXPECT_TRUE(dialog->property("directReadTried").toBool());
    // Idle again: Escape closes.
    QTest::keyClick(window_, Qt::Key_Escape);
    // Closed counts either way, as a destroyed dialog or as one that is only invisible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, 3000));
}

TEST_F(BackupDialog, AnExistingBackupIsReusedUnlessSwitchedOffAndAnotherFolderIsCheckedAgain) {
    // The backup is looked for in a folder named by the UDID, so the phone must be selected before
    // the dialog opens.
    DeviceProviderTestAccess::setSelectedUdid(*device_, kUdid);
    const QString withBackup = scratch_.path() + "/backups";
    ASSERT_TRUE(QDir().mkpath(withBackup + "/" + kUdid));
    // An empty Manifest.db in the phone's folder is enough to be taken for an existing backup; its
    // content plays no part here.
    QFile manifest(withBackup + "/" + kUdid + "/Manifest.db");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    setBackupDir(withBackup);

    QPointer<QObject> dialog = open();
    ASSERT_NE(dialog, nullptr);
    // The folder is checked in the background, so the existing backup shows up some time after
    // opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "backupExisting"); }, 5000));
    EXPECT_EQ(text(dialog, "backupRoot"), withBackup);
    EXPECT_TRUE(part(dialog, "backupUseExisting")->property("checked").toBool());
    EXPECT_EQ(text(dialog, "backupStart"), tr("backup.reuse"));
    // Switching reuse off must change both the property and the label of the start button, from
    // reuse to run.
    press(dialog, "backupUseExisting");
    EXPECT_FALSE(dialog->property("useExisting").toBool());
    EXPECT_EQ(text(dialog, "backupStart"), tr("backup.run"));

    // This folder exists but has no subfolder for the phone, so there is nothing to reuse in it.
    const QString empty = scratch_.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(empty));
    // Calls the function that takes the picked folder directly, which spares the test a file
    // dialog.
    QMetaObject::invokeMethod(dialog, "_folderChosen", Q_ARG(QVariant, QUrl::fromLocalFile(empty)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(dialog, "backupRoot") == empty; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(dialog, "backupExisting"); }, 5000));
    // The choice must also reach the stored settings, not just the text in the dialog.
    EXPECT_TRUE(QTest::qWaitFor([&] { return device_->settings()->backupDir() == std::optional<QString>(empty); }, 5000));

    QMetaObject::invokeMethod(dialog, "_folderChosen", Q_ARG(QVariant, QUrl::fromLocalFile(withBackup)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "backupExisting"); }, 5000));
    // Reuse was switched off above, yet the label says reuse again: finding a backup in a newly
    // chosen folder turns it back on.
    EXPECT_EQ(text(dialog, "backupStart"), tr("backup.reuse"));
}

// A backup in the folder chosen in the dialog is found again every time the
// dialog opens (resolving the folder once emptied the stored one), and at the smallest window the intro's buttons stay in
// the window in both languages.
TEST_F(BackupDialog, ReopeningFindsTheBackupInTheChosenFolderWithTheButtonsInView) {
    DeviceProviderTestAccess::setSelectedUdid(*device_, kUdid);
    const QString chosen = scratch_.path() + "/chosen";
    ASSERT_TRUE(QDir().mkpath(chosen + "/" + kUdid));
    QFile manifest(chosen + "/" + kUdid + "/Manifest.db");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    window_->resize(960, 620);

    QPointer<QObject> dialog = open();
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "_folderChosen", Q_ARG(QVariant, QUrl::fromLocalFile(chosen)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "backupExisting"); }, 5000));
    QMetaObject::invokeMethod(dialog, "close");
    // Waits until the dialog is destroyed, so the next open() has to build a new one that can know
    // the folder only from the settings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 3000));

    for (const char* language : {"fa", "en"}) {
        SCOPED_TRACE(language);
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        // No folder is chosen inside the loop; both rounds depend on the one stored before it.
        dialog = open();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "backupExisting"); }, 5000));
        EXPECT_EQ(text(dialog, "backupRoot"), chosen);
        EXPECT_EQ(text(dialog, "backupStart"), tr("backup.reuse"));
        // `opened` turns true only when the opening transition is over; before that the buttons'
        // positions are not final.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000));
        QTest::qWait(300);  // the height follows the content
        for (const char* name : {"backupCancel", "backupStart"}) {
            auto* button = qobject_cast<QQuickItem*>(part(dialog, name));
            // Maps the button into window coordinates. contains() wants the whole rectangle inside
            // 960 by 620, so a button cut off at the edge fails too.
            const QRectF at = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_TRUE(button->isVisible() && QRectF(0, 0, 960, 620).contains(at)) << name;
        }
        QMetaObject::invokeMethod(dialog, "close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 3000));
    }
}

TEST_F(BackupDialog, FailureViewNamesTheErrorAndRetryGoesBackToTheIntro) {
    QPointer<QObject> dialog = open();
    ASSERT_NE(dialog, nullptr);
    // The failures below are injected and not the outcome of pressing start, so the dialog is told
    // that it has started a load.
    dialog->setProperty("started", true);
    // The first four codes have texts of their own. The last is no known code and must appear
    // unchanged, so a tool's own message is not lost.
    const std::pair<QString, QString> rows[] = {
        {"wrong_password", tr("backup.wrong_password")},
        {"manifest_encrypted", tr("backup.manifest_encrypted")},
        {"backup_failed", tr("backup.failed")},
        {"phone_disconnected", tr("backup.phone_disconnected")},
        {"idevicebackup2 exited with 3", "idevicebackup2 exited with 3"},
    };
    for (const auto& [code, shownText] : rows) {
        SCOPED_TRACE(code.toStdString());
        load(DbPhase::failed, std::nullopt, code);
        EXPECT_EQ(dialog->property("view").toString(), "failure");
        EXPECT_EQ(textIn(dialog, "backupFailure", "backupHeaderTitle"), tr("backup.failed"));
        EXPECT_EQ(text(dialog, "backupError"), shownText);
    }
    // Cancelling shares the failure view, but with its own title and without an error text.
    load(DbPhase::cancelled);
    EXPECT_EQ(textIn(dialog, "backupFailure", "backupHeaderTitle"), tr("backup.cancelled"));
    EXPECT_FALSE(shown(dialog, "backupError"));

    press(dialog, "backupRetry");
    EXPECT_EQ(dialog->property("view").toString(), "intro");
    // Retry must reset the device's load as well; the dialog follows that state and would
    // otherwise show the old outcome again.
    EXPECT_EQ(device_->dbLoad().phase, DbPhase::idle);
}

// The password step against the simulated phone, wrong and then right: the
// wrong one ends in the failure view, the right one loads the library. The
// passwords are nowhere afterwards: not in the load's log, the messages,
// the settings file or anything the simulated tools recorded.
class BackupPasswordLoad : public BackupDialog {
protected:
    void SetUp() override {
        // Set before the base SetUp, so the application is created with the simulated phone's
        // folder already in its environment.
        env_.set("PHONE_SIM_DIR", sim_.root().toUtf8());
        BackupDialog::SetUp();
        if (HasFatalFailure())
            return;
        // The two albums asked for here are the least the test expects to find in the loaded
        // database.
        udid_ = sim_.make({"--photos", "4", "--videos", "1", "--live", "1", "--size", "32x24", "--albums", "2",
                           "--hidden", "1"});
        ASSERT_FALSE(udid_.isEmpty());
        // Encryption and its password must be in place before the phone is opened, or the load
        // would have no reason to ask for a password.
        ASSERT_TRUE(sim_.set(udid_, "encryption", "on"));
        ASSERT_TRUE(sim_.set(udid_, "backup_password", kRight));
        // Links the five tools into a folder of the test's own and makes that the tool folder, so
        // the application runs the simulated ones.
        const QString tools = scratch_.path() + "/tools";
        QDir().mkpath(tools);
        for (const char* tool : {"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient"})
            QFile::link(sim_.bin() + "/" + tool, tools + "/" + tool);
        test::waitFor(device_->settings()->setCustomBinDir(tools));
        setBackupDir(scratch_.path() + "/backups");
        // Opened last, once the tool folder and the backup folder are set.
        test::waitFor(DeviceProviderTestAccess::openPhone(device_, udid_));
        settle();
    }

    // Sends keys to the window, not to the field, so the field must have focus first. toLatin1()
    // limits this to Latin-1 characters, which both passwords keep to. Return submits.
    void typePassword(const QString& secret) {
        for (const QChar c : secret)
            QTest::keyClick(window_, c.toLatin1());
        QTest::keyClick(window_, Qt::Key_Return);
        settle();
    }

    // Neither password contains the other, so a match in the search below points to one of them.
    static constexpr const char* kWrong = "guess-4711-wrong";
    static constexpr const char* kRight = "Right-8812-secret";
    simtest::SimRoot sim_;
    QString udid_;
};

TEST_F(BackupPasswordLoad, WrongThenRightPasswordAndNeitherIsKept) {
    messages().clear();
    // Installed before the dialog opens, so the messages of both attempts are recorded.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);

    QPointer<QObject> dialog = open();
    ASSERT_NE(dialog, nullptr);
    // The start button is disabled at first; pressing it earlier would fail the check in press().
    ASSERT_TRUE(QTest::qWaitFor([&] { return part(dialog, "backupStart")->property("enabled").toBool(); }, 5000));
    // As after an automatic direct read that ended without a result.
    dialog->setProperty("directReadTried", true);

    press(dialog, "backupStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("view").toString() == "password"; }, 20000));
    auto* field = qobject_cast<QQuickItem*>(part(dialog, "backupPasswordField"));
    // Without focus the typed keys would go elsewhere and the field would stay empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000));
    const int hints = field->property("inputMethodHints").toInt();
    // Masks out other hints and compares with the full set, so all three must be present while
    // further ones are allowed.
    EXPECT_EQ(hints & (Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText),
              Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
    typePassword(kWrong);
    // The field is emptied as soon as the password is submitted, before it is known whether it was
    // right.
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("view").toString() == "failure"; }, 60000));
    EXPECT_EQ(text(dialog, "backupError"), tr("backup.wrong_password"));
    // Looks at the log of the failed attempt now, because retry resets the load state.
    EXPECT_FALSE(device_->dbLoad().log.join('\n').contains(kWrong));

    press(dialog, "backupRetry");
    ASSERT_EQ(dialog->property("view").toString(), "intro");
    press(dialog, "backupStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("view").toString() == "password"; }, 20000));
    // `field` still points to the item of the first attempt: the dialog keeps its password view
    // while others are shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000));
    typePassword(kRight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("view").toString() == "result"; }, 120000))
        << device_->dbLoad().log.join('\n').toStdString();

    const std::shared_ptr<const PhotoDatabase> db = device_->photoDb();
    ASSERT_NE(db, nullptr);
    int albums = 0;
    // Counts only ids from 1 up, since built-in albums such as Hidden have negative ids; the
    // dialog's total must leave them out as well.
    for (const Album& album : db->albums)
        albums += album.id >= 1 ? 1 : 0;
    EXPECT_GE(albums, 2);
    // The expected numbers come from the loaded database, so the text is checked against what was
    // really read and not against fixed counts.
    EXPECT_EQ(text(dialog, "backupFinished"),
              tr("backup.finished", {{"assets", Fmt::number(int(db->assets.size()), false)},
                                     {"albums", Fmt::number(albums, false)},
                                     {"hidden", Fmt::number(db->hiddenCount(), false)}}));
    qInstallMessageHandler(previous);

    // The simulated phone notes how it was given the password; it must have come through standard
    // input.
    EXPECT_EQ(sim_.get(udid_, "password_form"), "stdin");
    for (const char* secret : {kWrong, kRight}) {
        SCOPED_TRACE(secret);
        const QString s = QString::fromLatin1(secret);
        EXPECT_FALSE(device_->dbLoad().log.join('\n').contains(s));
        EXPECT_FALSE(messages().join('\n').contains(s));
        // Writes pending settings to disk, so the search below reads everything that was stored.
        QSettings().sync();
        for (const QString& root : {settingsDir_.path(), sim_.root()}) {
            // Hidden files are searched too. Links are left out, and the search covers all folders
            // below both roots.
            QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                // The phone's media, and the password the simulated phone is set up with.
                if (path.contains("/media/") || path.endsWith("/backup_password"))
                    continue;
                QFile file(path);
                // A file that cannot be read fails the test, as skipping it would leave a place
                // unsearched.
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
                EXPECT_FALSE(file.readAll().contains(secret)) << path.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace corvane
