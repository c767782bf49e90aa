// The delete dialog in the running application: the host's end of the delete
// channel is a scripted handler on the messenger the application was given.
#include "ui/shell/shell_fixture.h"

#include "channel/method_channel.h"
#include "core/async/virtual_clock.h"
#include "core/utils/format.h"
#include "support/fake_afc_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlExpression>

using namespace std::chrono_literals;

namespace corvane {
namespace {

const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E802E");

QString tr(const char* key, const QVariantMap& args = {}) { return Localization::instance()->translate(key, args); }

// The host: "available" answers `camera`; "deleteFiles" reports the names in
// `gone` as deleted; "catalogStatus" answers `status`. With hold set,
// deletes (holdDeletes) or status calls (holdStatus) wait for release.
struct Host {
    // The handler captures this, so a Host has to stay at one address while calls can arrive; the
    // tests keep it as a local. A method other than the two named in the handler is taken as a
    // delete and its arguments are read for "files".
    explicit Host(channel::BinaryMessenger& messenger) : channel(messenger, QStringLiteral("corvane/ptp")) {
        channel.setMethodCallHandler([this](const channel::MethodCall& call, channel::MethodChannel::Result result) {
            // Recorded before any branch, so a call counts from its arrival even when its answer
            // is held back. The locked-phone test relies on this to tell "asked and still waiting"
            // from "not asked".
            calls << call.method;
            if (call.method == QStringLiteral("available"))
                return result(channel::MethodResponse::success(camera));
            if (call.method == QStringLiteral("catalogStatus")) {
                // A held status call keeps only its result callback. The answer is read from
                // status at release time, so a test can still change it while the call is out.
                if (holdStatus)
                    heldStatus.push_back(result);
                else
                    result(channel::MethodResponse::success(status));
                return;
            }
            const QVariantList files = call.arguments.toMap().value(QStringLiteral("files")).toList();
            // One entry per call, counting files and not items: three items of which one is a live
            // photo with both parts make a single entry of 4.
            deleteCalls << files.size();
            if (holdDeletes)
                heldDeletes.emplace_back(files, result);
            else
                result(reply(files));
        });
    }
    // Names are upper-cased before the lookup, so gone must hold upper-case names or nothing
    // matches. A file that is not in gone is simply left out and the reply is still a success:
    // with 7 of 10 names in gone the dialog gets a list of 7 and no reason for the other 3.
    channel::MethodResponse reply(const QVariantList& files) const {
        QVariantList deleted;
        for (const QVariant& file : files) {
            const QString name = file.toMap().value(QStringLiteral("name")).toString().toUpper();
            if (gone.contains(name))
                deleted << name;
        }
        return channel::MethodResponse::success(deleted);
    }
    // The reply is worked out here and not when the call came in, so what counts is the content of
    // gone at release. Each kept file list goes with its own callback.
    void releaseDeletes() {
        for (const auto& [files, result] : heldDeletes)
            result(reply(files));
        heldDeletes.clear();
    }
    void releaseStatus() {
        for (const auto& result : heldStatus)
            result(channel::MethodResponse::success(status));
        heldStatus.clear();
    }

    channel::MethodChannel channel;
    bool camera = true;
    QSet<QString> gone;
    // Ready unless a test says otherwise: no waiting label.
    QVariantMap status{{"hasCamera", true}, {"sessionOpen", true}, {"ready", true}};
    // Set before the press whose call should stay out; turning it on later does not hold back a
    // call already answered.
    bool holdDeletes = false;
    bool holdStatus = false;
    QStringList calls;
    QList<int> deleteCalls;
    std::vector<std::pair<QVariantList, channel::MethodChannel::Result>> heldDeletes;
    std::vector<channel::MethodChannel::Result> heldStatus;
};

class DeleteDialog : public ShellFixture {
protected:
    // Puts the device session straight into the state the dialog needs, a selected phone with an
    // open library in the ready stage, without walking through a connection. The English texts are
    // set here, so a test that wants another language switches after this.
    void SetUp() override {
        ShellFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the lines below would go on with a shell that did not start properly.
        if (HasFatalFailure())
            return;
        Localization::instance()->setLanguage("en");
        DeviceProviderTestAccess::setSelectedUdid(*device_, kUdid);
        DeviceProviderTestAccess::setOpenLibrary(*device_, phone_, DeviceInfo{});
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    }
    // A test that installed the virtual clock leaves a raw pointer to it in Clock. It is taken out
    // before the object is destroyed and before the shell is torn down, so nothing that runs
    // during the teardown reads a dead clock.
    void TearDown() override {
        if (clock_) {
            Clock::setCurrent(nullptr);
            clock_.reset();
        }
        ShellFixture::TearDown();
    }

    // Numbers start at 1 and are padded to four digits, so items[0] is IMG_0001.JPG and items[7]
    // is IMG_0008.JPG. The returned pointers are the ones given to the device, so a test can still
    // change an item afterwards, as the live photo test does.
    QList<MediaItemPtr> library(int n) {
        QList<MediaItemPtr> items;
        for (int i = 1; i <= n; ++i)
            items << item(QStringLiteral("/DCIM/100APPLE/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), MediaType::photo);
        DeviceProviderTestAccess::setLibrary(*device_, items);
        return items;
    }

    // Opens the dialog as the gallery does, with the item maps of these items.
    QObject* open(const QList<MediaItemPtr>& items) {
        QJsonArray maps;
        for (const MediaItemPtr& it : items)
            maps.append(QJsonObject{{"path", it->path}, {"name", it->name}, {"size", double(it->size)}});
        // JSON text is also a valid JavaScript literal, so the array is pasted into the call as
        // its argument. The expression runs in the shell's own QML context, where the name Dialogs
        // resolves. If the call returns no object the result converts to null, which is what the
        // empty selection test checks.
        const QString call = "Dialogs.showDelete(" + QString::fromUtf8(QJsonDocument(maps).toJson()) + ")";
        QQmlExpression expression(qmlContext(shell_), shell_, call);
        QObject* dialog = expression.evaluate().value<QObject*>();
        EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
        settle();
        return dialog;
    }
    // A name found in neither place is recorded as a failure, but the test goes on and gets null.
    // shown and text then fall back to false and an empty string; a caller that uses the pointer
    // directly needs the part to exist.
    QObject* part(QObject* dialog, const QString& name) const {
        // The buttons live in the footer, outside the scrolling part.
        QObject* found = findIn(dialog->property("contentItem").value<QObject*>(), name);
        if (!found)
            found = findIn(dialog->property("footer").value<QObject*>(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // isVisible is the effective state, so a part inside a hidden parent counts as not shown. The
    // part must exist even while hidden, because part reports a missing one as a failure.
    bool shown(QObject* dialog, const QString& name) const {
        auto* it = qobject_cast<QQuickItem*>(part(dialog, name));
        return it && it->isVisible();
    }
    QString text(QObject* dialog, const QString& name) const {
        QObject* p = part(dialog, name);
        return p ? p->property("text").toString() : QString();
    }
    // Sends a real mouse click through the window, so the button has to be where it is drawn and
    // enabled. mouseClick wants window coordinates: a 100 by 40 button at (300, 500) is clicked at
    // (350, 520). A failed ASSERT here leaves only press, not the test that called it.
    void press(QObject* dialog, const QString& name) {
        auto* button = qobject_cast<QQuickItem*>(part(dialog, name));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        settle();
    }
    // Its serial goes up by one for a new toast. Tests compare it with the value read before the
    // action, since the message alone could be left from an earlier toast.
    QObject* toast() const { return find("toastHost"); }
    QStringList itemPaths() const {
        QStringList paths;
        for (const MediaItemPtr& it : device_->items())
            paths << it->path;
        return paths;
    }

    // Shared with the device session as its open phone, so a test can look at the files after the
    // dialog has run.
    std::shared_ptr<test::FakeAfcBackend> phone_ = std::make_shared<test::FakeAfcBackend>();
    // Null unless a test drives time itself; TearDown uses that to know whether a clock must be
    // taken out.
    std::unique_ptr<VirtualClock> clock_;
};

TEST_F(DeleteDialog, EverythingDeletedClosesWithTheDoneToastAndClearsTheSelection) {
    Host host(messenger_);
    QList<MediaItemPtr> items = library(3);
    // A live photo whose still and video the camera both took.
    items[1]->type = MediaType::livePhoto;
    items[1]->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_0002.MOV");
    // Put on the phone so the last check means something: a video deleted over the file route
    // would be missing from this map.
    phone_->files.insert(*items[1]->pairedVideo, "video");
    host.gone = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0002.MOV", "IMG_0003.JPG"};
    // Two of the three items are selected, so the empty selection at the end shows that deleted
    // items leave it and not that it was empty from the start.
    library_->togglePath(items[0]->path);
    library_->togglePath(items[2]->path);

    // The dialog can be destroyed once it closes. QPointer then turns null, which the wait below
    // accepts as closed just as it does a hidden dialog.
    QPointer<QObject> dialog = open(items);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, "deleteTitle"), tr("delete.title", {{"count", "3"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "deleteNote"); }, 5000));
    EXPECT_EQ(text(dialog, "deleteNote"), tr("delete.note_camera"));
    const int before = toast()->property("serial").toInt();

    press(dialog, "deleteConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, 5000));
    EXPECT_EQ(toast()->property("serial").toInt(), before + 1);
    EXPECT_EQ(toast()->property("message").toString(), tr("delete.done", {{"count", "3"}}));
    EXPECT_FALSE(toast()->property("error").toBool());
    // The title and the toast count 3 items, while the host was asked once for 4 files, the live
    // photo giving both its still and its video.
    EXPECT_EQ(host.deleteCalls, QList<int>{4});
    EXPECT_TRUE(itemPaths().isEmpty());
    EXPECT_TRUE(library_->selectedItems().isEmpty());
    // Both parts went through the camera: the phone's files were not touched.
    EXPECT_TRUE(phone_->files.contains(*items[1]->pairedVideo));
}

// No Host is made, so nothing answers on the channel. The dialog then shows the file-only note,
// and after the run both photos are listed as failed and stay in the library, with the two buttons
// now reading close and retry.
TEST_F(DeleteDialog, WithoutTheChannelEveryItemFailsAsUnsupported) {
    const QList<MediaItemPtr> items = library(2);
    QPointer<QObject> dialog = open(items);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "deleteNote"); }, 5000));
    EXPECT_EQ(text(dialog, "deleteNote"), tr("delete.note_file_only"));
    EXPECT_EQ(text(dialog, "deleteCancel"), tr("common.cancel"));
    EXPECT_EQ(text(dialog, "deleteConfirm"), tr("delete.confirm"));

    press(dialog, "deleteConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "deleteFailures"); }, 5000));
    EXPECT_EQ(text(dialog, "deleteFailedTitle"), tr("delete.failed", {{"count", "2"}}));
    EXPECT_EQ(text(dialog, "deleteReason"), tr("delete.reason.unsupported"));
    EXPECT_EQ(qobject_cast<QQuickItem*>(part(dialog, "deleteFailedList"))->property("count").toInt(), 2);
    EXPECT_EQ(text(dialog, "deleteCancel"), tr("common.close"));
    EXPECT_EQ(text(dialog, "deleteConfirm"), tr("common.retry"));
    EXPECT_EQ(itemPaths().size(), 2);
}

// At the smallest window a long failures list scrolls; the buttons stay in
// the window, in both languages.
TEST_F(DeleteDialog, AtTheSmallestWindowTheButtonsStayInViewAboveALongFailuresList) {
    window_->resize(960, 620);
    // Thirty items with no host to take them all fail, which gives a list far longer than the
    // window is high.
    const QList<MediaItemPtr> items = library(30);
    for (const char* language : {"fa", "en"}) {
        SCOPED_TRACE(language);
        Localization::instance()->setLanguage(QString::fromLatin1(language));
        QPointer<QObject> dialog = open(items);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "deleteNote"); }, 5000));
        press(dialog, "deleteConfirm");
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "deleteFailures"); }, 5000));
        // opened turns true only after the opening transition has finished. Measured earlier, the
        // buttons could still be moving or scaled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000));
        settle();
        for (const char* name : {"deleteCancel", "deleteConfirm"}) {
            auto* button = qobject_cast<QQuickItem*>(part(dialog, name));
            const QRectF at = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            // contains holds only if the whole rectangle lies inside, so a button cut off at the
            // bottom edge fails even when part of it is visible.
            EXPECT_TRUE(button->isVisible() && QRectF(0, 0, 960, 620).contains(at)) << name;
        }
        QMetaObject::invokeMethod(dialog, "close");
        // Waits for the destruction and not just the hiding, so the next language starts with a
        // new dialog that carries no failures over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 3000));
    }
}

TEST_F(DeleteDialog, RetryDeletesOnlyWhatFailed) {
    Host host(messenger_);
    const QList<MediaItemPtr> items = library(10);
    // The first run deletes IMG_0001 to IMG_0007 and leaves IMG_0008 to IMG_0010 for the retry.
    for (int i = 0; i < 7; ++i)
        host.gone.insert(items[i]->name.toUpper());
    QPointer<QObject> dialog = open(items);
    ASSERT_NE(dialog, nullptr);

    press(dialog, "deleteConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(dialog, "deleteFailures"); }, 5000));
    EXPECT_EQ(text(dialog, "deleteFailedTitle"), tr("delete.failed", {{"count", "3"}}));
    // Some went, so the host gave no reason for the rest.
    EXPECT_FALSE(shown(dialog, "deleteReason"));
    EXPECT_EQ(itemPaths().size(), 3);

    host.gone.clear();
    host.gone = {"IMG_0008.JPG", "IMG_0009.JPG", "IMG_0010.JPG"};
    // Holding the second run keeps the dialog in its running state, where the progress line and
    // the disabled buttons can be checked before the host answers.
    host.holdDeletes = true;
    press(dialog, "deleteConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.heldDeletes.size() == 1; }, 5000));
    EXPECT_EQ(dialog->property("runItems").toList().size(), 3);
    EXPECT_EQ(text(dialog, "deleteProgressLine"), tr("transfer.progress", {{"done", "0"}, {"total", "3"}}));
    EXPECT_FALSE(part(dialog, "deleteConfirm")->property("enabled").toBool());
    EXPECT_FALSE(part(dialog, "deleteCancel")->property("enabled").toBool());
    const int before = toast()->property("serial").toInt();
    host.releaseDeletes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, 5000));
    // The second call carries 3 files, not 10: what was already deleted is not sent again. The
    // toast likewise counts only the items of the last run.
    EXPECT_EQ(host.deleteCalls, (QList<int>{10, 3}));
    EXPECT_EQ(toast()->property("serial").toInt(), before + 1);
    EXPECT_EQ(toast()->property("message").toString(), tr("delete.done", {{"count", "3"}}));
}

// While the host waits for the catalogue the dialog asks its state every
// 2 seconds, never with a call still out, shows why it waits, and cannot be
// closed.
TEST_F(DeleteDialog, ALockedPhoneShowsTheUnlockLabelWhileTheRunWaits) {
    Host host(messenger_);
    const QList<MediaItemPtr> items = library(2);
    host.gone = {"IMG_0001.JPG", "IMG_0002.JPG"};
    host.holdDeletes = true;
    host.holdStatus = true;
    host.status = QVariantMap{{"hasCamera", true}, {"sessionOpen", false}, {"ready", false}, {"percent", 0}, {"files", 0}};
    QPointer<QObject> dialog = open(items);
    ASSERT_NE(dialog, nullptr);
    // Installed before the press, because the run started there does its polling on this clock.
    // The qWaitFor calls still use real time and keep the event loop going.
    clock_ = std::make_unique<VirtualClock>();
    Clock::setCurrent(clock_.get());

    press(dialog, "deleteConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.heldDeletes.size() == 1; }, 5000));
    // Until a first status has arrived there is nothing to say about waiting, so the bar is still
    // an ordinary one.
    EXPECT_FALSE(part(dialog, "deleteBar")->property("indeterminate").toBool());
    const auto statusCalls = [&] { return host.calls.count(QStringLiteral("catalogStatus")); };
    EXPECT_EQ(statusCalls(), 0);
    clock_->advance(2s);
    settle();
    EXPECT_EQ(statusCalls(), 1);
    // The first call is still out: the next tick asks nothing.
    clock_->advance(2s);
    settle();
    EXPECT_EQ(statusCalls(), 1);
    host.releaseStatus();
    settle();
    EXPECT_EQ(text(dialog, "deleteProgressLine"), tr("delete.waiting_unlock"));
    EXPECT_TRUE(part(dialog, "deleteBar")->property("indeterminate").toBool());

    // The session is open now but not ready, so the line changes from the unlock text to the
    // reading text. The host sends percent as 40, which the dialog shows as the fraction 0.4.
    host.status[QStringLiteral("sessionOpen")] = true;
    host.status[QStringLiteral("percent")] = 40;
    host.status[QStringLiteral("files")] = 1200;
    host.holdStatus = false;
    clock_->advance(2s);
    settle();
    EXPECT_EQ(statusCalls(), 2);
    EXPECT_EQ(text(dialog, "deleteProgressLine"),
              tr("delete.reading_catalog", {{"percent", Fmt::percent(0.4, false)}, {"count", Fmt::number(1200, false)}}));

    QTest::keyClick(window_, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(dialog->property("visible").toBool());

    host.releaseDeletes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, 5000));
    const int calls = statusCalls();
    // Three polling intervals pass after the run has ended; a poll left running would raise the
    // count here.
    clock_->advance(6s);
    settle();
    EXPECT_EQ(statusCalls(), calls);
}

TEST_F(DeleteDialog, ItemsNeverImportedAreCountedInAWarningThatLeavesDeleteEnabled) {
    const QList<MediaItemPtr> items = library(3);
    struct Case {
        const char* name;
        QSet<QString> imported;
        QString warning;  // empty: no line
    };
    // The warning counts the opened items that are missing from the imported paths: with items 0
    // and 2 imported out of three, 1 is left. At 0 the line is hidden.
    const Case cases[] = {
        {"none imported", {}, tr("delete.not_imported", {{"count", "3"}})},
        {"one left", {items[0]->path, items[2]->path}, tr("delete.not_imported", {{"count", "1"}})},
        {"all imported", {items[0]->path, items[1]->path, items[2]->path}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library_->setImportedPaths(c.imported);
        QPointer<QObject> dialog = open(items);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(shown(dialog, "deleteNotImported"), !c.warning.isEmpty());
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(text(dialog, "deleteNotImported"), c.warning);
        }
        EXPECT_TRUE(qobject_cast<QQuickItem*>(part(dialog, "deleteConfirm"))->isEnabled());
        QMetaObject::invokeMethod(dialog, "close");
        settle();
    }

    // An item a transfer imports while the dialog is open leaves the count.
    library_->setImportedPaths({items[0]->path});
    QPointer<QObject> dialog = open(items);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, "deleteNotImported"), tr("delete.not_imported", {{"count", "2"}}));
    // With one path already imported this makes two of three, so the open dialog must go from 2 to
    // 1 without being opened again.
    library_->markImported(items[1]->path);
    const QString one = tr("delete.not_imported", {{"count", "1"}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(dialog, "deleteNotImported") == one; }, 2000));
    QMetaObject::invokeMethod(dialog, "close");
    settle();
}

TEST_F(DeleteDialog, AnEmptySelectionOpensNothing) {
    library(2);
    EXPECT_EQ(open({}), nullptr);
    // A null result alone would also fit a dialog that was made but not returned, so the window is
    // searched for one as well.
    EXPECT_EQ(find("deleteDialog"), nullptr);
}

}  // namespace
}  // namespace corvane
