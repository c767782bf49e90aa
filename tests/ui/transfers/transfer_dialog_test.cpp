/*
 * Runs the transfer dialog inside the application shell and compares what it shows with what it
 * leaves behind in the settings, the toast and the transfer service. A dialog is opened by
 * evaluating a QML call, its parts are found by object name under its content item, and buttons
 * and switches are worked by emitting their signals. The destination is looked up after the dialog
 * opens, so tests wait for `resolving` to turn false before they touch the folder or the start
 * button. The home folder is a scratch folder, which keeps the default destination inside the
 * test's own tree.
 */
#include "transfer_fixture.h"

#include "core/platform/paths.h"
#include "core/utils/format.h"
#include "providers/settings_provider.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlExpression>

namespace corvane {
namespace {

// Adds to the transfer fixture a small library, an opened phone and a scratch home, which together
// leave the start button enabled unless a test takes something away.
class TransferDialog : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        // A failed ASSERT in the base class only returns from that function, so this stops before
        // the members it sets up are used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(home_.isValid());
        // Has to be set before a dialog opens, because the default destination is expected under
        // this home as Pictures/Corvane.
        env_.set("HOME", home_.path().toUtf8());
        ASSERT_TRUE(QDir(home_.path()).mkpath("Pictures"));
        DeviceProviderTestAccess::setLibrary(*device_, library_items_);
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
        DeviceProviderTestAccess::setOpenLibrary(*device_, phone_, DeviceInfo{});
        settle();
    }

    // Opens the dialog as the gallery does, with item maps of these paths.
    QObject* open(const QStringList& paths) {
        // JSON is also a valid JavaScript literal, so the array can be pasted into the call with
        // the paths already quoted. No paths give an empty array.
        QJsonArray maps;
        for (const QString& path : paths)
            maps.append(QJsonObject{{"path", path}});
        const QString call = "Dialogs.showTransfer(" + QString::fromUtf8(QJsonDocument(maps).toJson()) + ")";
        // Evaluated in the shell's own QML context, where the name `Dialogs` resolves.
        QQmlExpression expression(qmlContext(shell_), shell_, call);
        // A result that is not an object converts to null. The separate error check tells a dialog
        // that was declined from a script that failed.
        QObject* dialog = expression.evaluate().value<QObject*>();
        EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
        settle();
        return dialog;
    }

    // A popup is not itself part of the item tree, so the search starts at its content item. A
    // missing part records a failure and returns null, and callers that use the result directly
    // rely on it being there.
    QObject* dialogPart(QObject* dialog, const QString& name) const {
        QObject* found = findIn(dialog->property("contentItem").value<QObject*>(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // isVisible() takes the ancestors into account, so a part inside a hidden row counts as
    // hidden. A missing part fails the test and reads as not shown.
    bool partShown(QObject* dialog, const QString& name) const {
        auto* item = qobject_cast<QQuickItem*>(dialogPart(dialog, name));
        return item && item->isVisible();
    }
    QString partText(QObject* dialog, const QString& name) const {
        QObject* part = dialogPart(dialog, name);
        return part ? part->property("text").toString() : QString();
    }
    QObject* toast() const { return find("toastHost"); }

    // Also puts the file on the phone, with at least one byte: a listed size of 0 stands for an
    // unknown size, not for an empty file.
    MediaItemPtr libraryItem(const QString& name, qint64 size, MediaType type) {
        auto it = std::make_shared<MediaItem>("/DCIM/100APPLE/" + name, name, size, type);
        phone_->files.insert(it->path, QByteArray(int(std::max<qint64>(size, 1)), 'x'));
        return it;
    }

    ScratchDir home_;
    test::ScopedEnv env_;
    // The initializer calls libraryItem(), which writes to phone_. That works because base class
    // members are constructed before these. The mix matters to the summaries: a live photo, and
    // two items without a size.
    QList<MediaItemPtr> library_items_ = {
        libraryItem("IMG_1.HEIC", 2'000'000, MediaType::photo), libraryItem("IMG_2.JPG", 1'000'000, MediaType::livePhoto),
        libraryItem("IMG_3.MOV", 3'000'000, MediaType::video),  libraryItem("IMG_4.MOV", 0, MediaType::video),
        libraryItem("IMG_5.JPG", 0, MediaType::photo)};
};

// Must match the names in library_items_: path(1, "HEIC") gives "/DCIM/100APPLE/IMG_1.HEIC".
QString path(int n, const char* ext) { return QStringLiteral("/DCIM/100APPLE/IMG_%1.%2").arg(n).arg(ext); }

TEST_F(TransferDialog, SummaryAndHeicRowFollowTheSelection) {
    // Expected texts are built with the same translation and number formatting calls the
    // application has, so the table does not depend on which language is active.
    const auto count = [](const char* key, int n) {
        return Localization::instance()->translate(key, {{"count", Fmt::number(n, true)}});
    };
    const auto size = [](qint64 bytes) {
        return Localization::instance()->translate("transfer.confirm_size", {{"size", Fmt::bytes(bytes, true)}});
    };
    struct Case {
        const char* name;
        QStringList paths;
        QString summary;
        bool heicRow;
    };
    // The live photo IMG_2 counts as a photo, and the second case adds up 2,000,000 + 1,000,000 +
    // 3,000,000 = 6,000,000 bytes. IMG_4 has no size, so the first case shows just the 3,000,000
    // of IMG_3. When no size is known the size part is left out altogether.
    const Case cases[] = {
        {"videos only", {path(3, "MOV"), path(4, "MOV")}, count("common.videos_count", 2) + " · " + size(3'000'000), false},
        {"photos and a video", {path(1, "HEIC"), path(2, "JPG"), path(3, "MOV")},
         count("common.photos_count", 2) + " · " + count("common.videos_count", 1) + " · " + size(6'000'000), true},
        {"unknown sizes", {path(4, "MOV"), path(5, "JPG")},
         count("common.photos_count", 1) + " · " + count("common.videos_count", 1), false},
    };
    // Nothing to copy: no dialog.
    EXPECT_EQ(open({}), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject* dialog = open(c.paths);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(partText(dialog, "transferTitle"),
                  Localization::instance()->translate("transfer.confirm_title",
                                                      {{"count", Fmt::number(c.paths.size(), true)}}));
        EXPECT_EQ(partText(dialog, "transferSummary"), c.summary);
        // The row depends on a HEIC file being selected, not on photos in general: the last case
        // holds a JPG and still hides it.
        EXPECT_EQ(partShown(dialog, "convertHeicRow"), c.heicRow);
        QMetaObject::invokeMethod(dialog, "close");
        settle();
    }
}

TEST_F(TransferDialog, DestinationResolvesToTheDefaultFolderAndBrowsingStoresTheNewDefault) {
    const QString folder = QDir(home_.path()).filePath("Pictures/Corvane");
    QObject* dialog = open({path(1, "HEIC")});
    ASSERT_NE(dialog, nullptr);
    // Until the lookup ends the dialog may have no folder to show, so the checks below would
    // depend on timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("resolving").toBool(); }, 5000));
    EXPECT_EQ(partText(dialog, "destinationText"), folder);
    // The setup made only Pictures, so opening the dialog has created the folder inside it, before
    // any job exists.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(dialogPart(dialog, "transferStart")->property("enabled").toBool());

    ScratchDir chosen;
    // Calls the handler of the folder picker directly, which avoids a native dialog. The argument
    // is wrapped in a QVariant because untyped QML function parameters are seen that way from C++.
    QMetaObject::invokeMethod(dialog, "_folderChosen", Q_ARG(QVariant, QUrl::fromLocalFile(chosen.path())));
    settle();
    EXPECT_EQ(partText(dialog, "destinationText"), chosen.path());
    QMetaObject::invokeMethod(dialog, "close");
    settle();
    // Cancelled, yet the chosen folder is the new default.
    EXPECT_EQ(SettingsProvider::instance()->destinationDir(), std::optional<QString>(chosen.path()));
    // A separate QSettings object reads the stored value, so the choice was written and is not
    // just held by the provider.
    EXPECT_EQ(QSettings().value("destination_dir").toString(), chosen.path());
    EXPECT_EQ(service_->jobCount(), 0);
}

TEST_F(TransferDialog, ADefaultFolderThatCannotBeMadeSaysWhyAndLeavesBrowsing) {
    // The pictures folder is missing and the downloads folder is a file.
    const QString blocker = QDir(home_.path()).filePath("Downloads");
    // Opening for writing creates an empty plain file, and no folder can be made beneath a file.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SettingsProvider* settings = SettingsProvider::instance();
    // An empty pictures path makes the default fall through to downloads, which is why the error
    // below names the blocker's path with /Corvane added.
    settings->setPicturesDirLookup([] { return QString(); });
    settings->setDownloadsDirLookup([blocker] { return blocker; });

    QObject* dialog = open({path(1, "HEIC")});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("resolving").toBool(); }, 5000));
    EXPECT_EQ(partText(dialog, "destinationText"), Localization::instance()->translate("settings.not_set"));
    EXPECT_TRUE(partShown(dialog, "destinationError"));
    EXPECT_TRUE(partText(dialog, "destinationError").contains(blocker + "/Corvane"));
    // Start still answers (it asks for a folder) and a chosen folder clears the error.
    EXPECT_TRUE(dialogPart(dialog, "transferStart")->property("enabled").toBool());
    ScratchDir chosen;
    QMetaObject::invokeMethod(dialog, "_folderChosen", Q_ARG(QVariant, QUrl::fromLocalFile(chosen.path())));
    settle();
    EXPECT_EQ(partText(dialog, "destinationText"), chosen.path());
    EXPECT_FALSE(partShown(dialog, "destinationError"));
    QMetaObject::invokeMethod(dialog, "close");
    settle();
    // The lookups were replaced on the settings instance, outside the dialog, so closing it does
    // not undo them and the platform ones are put back here.
    settings->setPicturesDirLookup(&Paths::picturesDir);
    settings->setDownloadsDirLookup(&Paths::downloadsDir);
}

// The two conditions behave differently: without an opened library the button is disabled, while
// without a destination it stays enabled and answers with an error toast.
TEST_F(TransferDialog, StartNeedsAnOpenedLibraryAndADestination) {
    DeviceProviderTestAccess::setOpenLibrary(*device_, nullptr, std::nullopt);
    QObject* dialog = open({path(1, "HEIC")});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("resolving").toBool(); }, 5000));
    EXPECT_FALSE(dialogPart(dialog, "transferStart")->property("enabled").toBool());

    DeviceProviderTestAccess::setOpenLibrary(*device_, phone_, DeviceInfo{});
    // The library opens while the dialog is already up, so the button has to follow the change
    // without being reopened.
    settle();
    ASSERT_TRUE(dialogPart(dialog, "transferStart")->property("enabled").toBool());
    dialog->setProperty("destination", "");
    settle();
    EXPECT_EQ(partText(dialog, "destinationText"), Localization::instance()->translate("settings.not_set"));
    // The serial is compared instead of just the text, so that exactly one new toast is proven and
    // an earlier one cannot pass for it.
    const int before = toast()->property("serial").toInt();
    // Emitting the signal runs the handler even on a disabled button, so the enabled state is
    // asserted separately beforehand.
    QMetaObject::invokeMethod(dialogPart(dialog, "transferStart"), "clicked");
    settle();
    EXPECT_EQ(toast()->property("serial").toInt(), before + 1);
    EXPECT_EQ(toast()->property("message").toString(), Localization::instance()->translate("transfer.no_destination"));
    EXPECT_TRUE(toast()->property("error").toBool());
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(service_->jobCount(), 0);
}

TEST_F(TransferDialog, StartQueuesTheJobStoresTheOptionsButDeleteAfterAndClearsTheSelection) {
    // The library's selection is made apart from the paths handed to the dialog, so that its
    // clearing can be observed after the start.
    library_->togglePath(path(1, "HEIC"));
    library_->togglePath(path(3, "MOV"));
    ASSERT_EQ(library_->selectionCount(), 2);
    QObject* dialog = open({path(1, "HEIC"), path(3, "MOV")});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("resolving").toBool(); }, 5000));

    // Every switch flipped from the defaults; the warning follows delete-after.
    EXPECT_FALSE(partShown(dialog, "deleteAfterWarning"));
    for (const char* row : {"keepStructureRow", "convertHeicRow", "overwriteRow", "deleteAfterRow"})
        QMetaObject::invokeMethod(dialogPart(dialog, row), "toggled");
    settle();
    EXPECT_TRUE(partShown(dialog, "deleteAfterWarning"));
    EXPECT_EQ(findIn(dialogPart(dialog, "overwriteRow"), "switchHint")->property("text").toString(),
              Localization::instance()->translate("transfer.overwrite_on_hint"));

    QMetaObject::invokeMethod(dialogPart(dialog, "transferStart"), "clicked");
    settle();
    ASSERT_EQ(service_->jobCount(), 1);
    TransferJob* job = service_->jobs().constFirst();
    // Fields not set here, such as the one for skipping imported items, keep the defaults of the
    // struct, matching a switch this test leaves alone.
    TransferOptions expected;
    expected.destination = QDir(home_.path()).filePath("Pictures/Corvane");
    expected.keepStructure = false;
    expected.convertHeic = true;
    expected.overwrite = true;
    expected.deleteAfter = true;
    EXPECT_TRUE(job->options() == expected);
    ASSERT_EQ(job->items().size(), 2);
    EXPECT_EQ(job->items().at(0)->path, path(1, "HEIC"));
    EXPECT_EQ(library_->selectionCount(), 0);
    EXPECT_EQ(toast()->property("message").toString(), Localization::instance()->translate("transfer.started"));
    EXPECT_FALSE(toast()->property("error").toBool());
    // The options are stored asynchronously after the start, hence the wait before the settings
    // are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !SettingsProvider::instance()->keepStructure(); }, 2000));
    SettingsProvider* settings = SettingsProvider::instance();
    EXPECT_TRUE(settings->convertHeic());
    EXPECT_TRUE(settings->overwriteExisting());
    // Delete-after applies to this job alone: the provider still reports false and no key was
    // written, so it does not carry over through the settings.
    EXPECT_FALSE(settings->deleteAfterTransfer());
    EXPECT_FALSE(QSettings().contains("delete_after_transfer"));
}

TEST_F(TransferDialog, SkippingImportedItemsStartsFromTheSettingAndSaysWhatItLeavesOut) {
    // A negative n means no count argument; 0 would still be passed on as a count.
    const auto tr = [](const char* key, int n = -1) {
        return n < 0 ? Localization::instance()->translate(key)
                     : Localization::instance()->translate(key, {{"count", Fmt::number(n, true)}});
    };
    struct Case {
        const char* name;
        int imported;  // what the service says of the selection
        bool on;
        QString hint;
        bool canStart;
    };
    // Two items are selected in each round. With both imported and the switch on, 2 - 2 = 0 remain
    // and start is disabled; with it off both are copied again and start stays enabled.
    const Case cases[] = {
        {"nothing imported: no line", 0, true, "", true},
        {"on: how many it leaves out", 1, true, tr("transfer.skip_imported_on_hint", 1), true},
        {"off: how many are copied again", 2, false, tr("transfer.skip_imported_off_hint", 2), true},
        {"on and every item imported: nothing to start", 2, true, tr("transfer.skip_imported_all"), false},
        {"off and every item imported", 2, false, tr("transfer.skip_imported_off_hint", 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject* dialog = open({path(1, "HEIC"), path(3, "MOV")});
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("resolving").toBool(); }, 5000));
        // On by default.
        EXPECT_TRUE(dialog->property("skipImported").toBool());
        // Written straight to the dialog, so the case needs no real import history behind it.
        dialog->setProperty("importedCount", c.imported);
        // One toggle is enough because the switch starts on. Closing without starting stores
        // nothing, so the next round finds it on again.
        if (!c.on)
            QMetaObject::invokeMethod(dialogPart(dialog, "skipImportedRow"), "toggled");
        settle();
        QObject* row = dialogPart(dialog, "skipImportedRow");
        EXPECT_EQ(row->property("checked").toBool(), c.on);
        EXPECT_EQ(findIn(row, "switchHint")->property("text").toString(), c.hint);
        EXPECT_EQ(findIn(row, "switchHint")->property("visible").toBool(), !c.hint.isEmpty());
        EXPECT_EQ(dialogPart(dialog, "transferStart")->property("enabled").toBool(), c.canStart);
        QMetaObject::invokeMethod(dialog, "close");
        settle();
    }

    // Starting stores the switch for the next dialog.
    QObject* dialog = open({path(1, "HEIC")});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("resolving").toBool(); }, 5000));
    QMetaObject::invokeMethod(dialogPart(dialog, "skipImportedRow"), "toggled");
    QMetaObject::invokeMethod(dialogPart(dialog, "transferStart"), "clicked");
    settle();
    ASSERT_EQ(service_->jobCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return !SettingsProvider::instance()->skipImported(); }, 2000));
    // A key that was never written would read as an empty string, so this also proves the value
    // was stored.
    EXPECT_EQ(QSettings().value("skip_imported").toString(), "false");
    dialog = open({path(1, "HEIC")});
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->property("skipImported").toBool());
    QMetaObject::invokeMethod(dialog, "close");
    settle();
}

}  // namespace
}  // namespace corvane
