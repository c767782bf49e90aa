/*
 * Checks the transfers screen, its job cards and the mini bar against the application's transfer
 * service, with a phone whose reads wait for permission. Tests enqueue jobs, let a chosen number
 * of reads through with pass(), which also moves the job clock, and then compare the shown texts
 * with figures worked out by hand. A job with no reads allowed stays running, which lets a test
 * inspect it for as long as it likes. Changes reach the interface through the event loop, so
 * settle() comes between an action and the reading of its effect.
 */
#include "transfer_fixture.h"

#include "core/utils/format.h"
#include "models/transfer_job_list.h"

#include <QAccessible>
#include <QDir>
#include <QSignalSpy>

namespace corvane {
namespace {

using TransfersScreen = TransferFixture;

// Works both kinds of control: those with a trigger() method are called through it, the others get
// their clicked signal emitted. On null the assertion returns from this helper only, and the
// calling test carries on with a recorded failure.
void press(QObject* button) {
    ASSERT_NE(button, nullptr);
    if (button->metaObject()->indexOfMethod("trigger()") >= 0)
        QMetaObject::invokeMethod(button, "trigger");
    else
        QMetaObject::invokeMethod(button, "clicked");
}

// No read is allowed at first, so the job is held running while the sections are visited one after
// another.
TEST_F(TransfersScreen, MiniBarShowsTheRunningJobEverywhereButTransfersAndClosesOnlyOnceItEnded) {
    DeviceProviderTestAccess::setLibrary(*device_, {item("/DCIM/100APPLE/IMG_1.JPG", MediaType::photo)});
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    TransferJob* job = enqueue({file("A.JPG", 4000), file("B.JPG", 4000)});
    waitStatus(job, TransferStatus::running);
    QObject* bar = find("transferMiniBar");
    for (const QString section : {"device", "photos", "albums", "settings", "about", "transfers"}) {
        SCOPED_TRACE(section.toStdString());
        go(section);
        settle();
        // The bar's own visibility and the shell's flag are both compared, so the two cannot drift
        // apart unnoticed.
        const bool expected = section != "transfers";
        EXPECT_EQ(qobject_cast<QQuickItem*>(bar)->isVisible(), expected);
        EXPECT_EQ(shell_->property("miniBarShown").toBool(), expected);
    }
    go("about");
    settle();
    EXPECT_EQ(text(bar, "miniBarStatus"), tr("transfer.running"));
    // Nothing has been let through yet, so the count stands at 0 of 2.
    EXPECT_EQ(text(bar, "miniBarCount"), Fmt::number(0, true) + "/" + Fmt::number(2, true));
    EXPECT_TRUE(shown(bar, "miniBarCancel"));
    EXPECT_FALSE(shown(bar, "miniBarClose"));
    EXPECT_FALSE(shown(bar, "miniBarOpenFolder"));

    pass(job, 2);
    waitStatus(job, TransferStatus::completed);
    EXPECT_EQ(text(bar, "miniBarStatus"), tr("transfer.completed"));
    EXPECT_FALSE(shown(bar, "miniBarCancel"));
    EXPECT_TRUE(shown(bar, "miniBarClose"));
    // Ended: the bytes copied, no speed or estimate.
    EXPECT_EQ(text(bar, "miniBarDetail"), Fmt::bytes(8000, true));
    // The fixture's handler records the path instead of opening a file manager. Comparing the
    // whole list also shows that it was called just once.
    press(findIn(bar, "miniBarOpenFolder"));
    EXPECT_EQ(opened_, QStringList{destination_.path()});
}

// Builds three jobs with different statuses, from oldest to newest completed, failed and running,
// then takes the banner away from them one by one.
TEST_F(TransfersScreen, ClosingABannerShowsTheNextNotDismissedJobUntilNoneIsLeft) {
    TransferJob* older = enqueue({file("A.JPG", 10)});
    pass(older, 1);
    waitStatus(older, TransferStatus::completed);
    TransferJob* newer = enqueue({file("B.JPG", 10, true)});
    // A failed read counts as processed too, so pass() returns although the file is missing on the
    // phone.
    pass(newer, 1);
    waitStatus(newer, TransferStatus::failed);
    TransferJob* newest = enqueue({file("C.JPG", 10)});
    waitStatus(newest, TransferStatus::running);
    QObject* bar = find("transferMiniBar");
    // Dismissed through the service because the bar shows no close button for a running job.
    service_->dismissBanner(newest->id());
    settle();
    // The banner goes to the newest not dismissed, whatever its status.
    EXPECT_EQ(bar->property("job").value<TransferJob*>(), newer);
    EXPECT_EQ(text(bar, "miniBarStatus"), tr("transfer.failed"));
    // The expected text is the size followed by the error count. The failed file's 10 listed bytes
    // are included although nothing was copied.
    EXPECT_EQ(text(bar, "miniBarDetail"),
              tr("transfer.errors", {{"count", Fmt::number(1, true)}}).prepend(Fmt::bytes(10, true) + "  ·  "));
    press(findIn(bar, "miniBarClose"));
    settle();
    EXPECT_EQ(bar->property("job").value<TransferJob*>(), older);
    press(findIn(bar, "miniBarClose"));
    settle();
    EXPECT_FALSE(qobject_cast<QQuickItem*>(bar)->isVisible());
    EXPECT_FALSE(shell_->property("miniBarShown").toBool());
}

// The first job holds the single running place because its read is never allowed, so jobs added
// later stay queued.
TEST_F(TransfersScreen, ClearingFinishedKeepsRunningAndQueuedJobs) {
    go("transfers");
    settle();
    EXPECT_TRUE(shown(window_->contentItem(), "transfersEmpty"));
    TransferJob* running = enqueue({file("A.JPG", 10)});
    TransferJob* queued = enqueue({file("B.JPG", 10)});
    waitStatus(running, TransferStatus::running);
    // Nothing ended yet: no clearing offered.
    EXPECT_FALSE(shown(window_->contentItem(), "clearDoneButton"));
    EXPECT_FALSE(shown(window_->contentItem(), "transfersEmpty"));
    // A job cancelled while still queued counts as ended, and that alone brings up the clear
    // button.
    queued->cancel();
    settle();
    ASSERT_TRUE(shown(window_->contentItem(), "clearDoneButton"));
    // Added so that one running, one queued and one ended job are present when clearing happens.
    TransferJob* third = enqueue({file("C.JPG", 10)});
    settle();
    press(find("clearDoneButton"));
    settle();
    // Jobs are listed newest first, so the third comes before the running one.
    EXPECT_EQ(service_->jobs(), (QList<TransferJob*>{third, running}));
    EXPECT_EQ(find("jobList")->property("count").toInt(), 2);
    EXPECT_NE(find("jobCard_" + running->id()), nullptr);
    EXPECT_NE(find("jobCard_" + third->id()), nullptr);
    EXPECT_FALSE(shown(window_->contentItem(), "clearDoneButton"));
}

TEST_F(TransfersScreen, CardFiguresFollowWhatTheJobKnows) {
    go("transfers");
    settle();
    // Unknown sizes: progress by count, no byte figures and no estimate.
    TransferJob* unknown = enqueue({file("A.JPG", 0), file("B.JPG", 0)});
    waitStatus(unknown, TransferStatus::running);
    // One of two files is done, so the progress bar goes by count to 1 / 2 = 0.5, and the current
    // file is the second, waiting at the gate.
    pass(unknown, 1);
    QObject* card = find("jobCard_" + unknown->id());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(text(card, "figureProgress"),
              tr("transfer.progress", {{"done", Fmt::number(1, true)}, {"total", Fmt::number(2, true)}}));
    EXPECT_FALSE(shown(card, "figureBytes"));
    EXPECT_FALSE(shown(card, "figureEta"));
    EXPECT_FALSE(shown(card, "figureSpeed"));
    EXPECT_DOUBLE_EQ(findIn(card, "jobProgress")->property("value").toDouble(), 0.5);
    EXPECT_EQ(text(card, "jobCurrent"), "/DCIM/100APPLE/B.JPG");
    pass(unknown, 1);
    waitStatus(unknown, TransferStatus::completed);
    EXPECT_FALSE(shown(card, "jobCurrent"));

    // Three items, one failing: one error pill and one line in the details,
    // which start collapsed.
    TransferJob* partly = enqueue({file("C.JPG", 100), file("D.JPG", 100, true), file("E.JPG", 100)});
    // With one failure among successes the job still ends as completed; a job counts as failed
    // when none of its files got through, as in the banner test.
    waitStatus(partly, TransferStatus::running);
    pass(partly, 3);
    waitStatus(partly, TransferStatus::completed);
    card = find("jobCard_" + partly->id());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(shown(card, "jobErrors"));
    EXPECT_EQ(findIn(card, "jobErrors")->property("label").toString(),
              tr("transfer.errors", {{"count", Fmt::number(1, true)}}));
    // The failed file's 100 bytes count as processed, so the figure reaches 300 of 300.
    EXPECT_EQ(text(card, "figureBytes"), Fmt::bytes(300, true) + " / " + Fmt::bytes(300, true));
    QObject* details = findIn(card, "jobDetails");
    ASSERT_TRUE(shown(card, "jobDetails"));
    EXPECT_FALSE(shown(details, "detailsLines"));
    press(findIn(details, "detailsToggle"));
    settle();
    ASSERT_TRUE(shown(details, "detailsLines"));
    EXPECT_EQ(findIn(details, "detailsLines")->property("count").toInt(), 1);
    EXPECT_EQ(text(details, "detailsLine"), QString::fromUtf8("D.JPG — Exception: read failed"));
    press(findIn(card, "jobOpenFolder"));
    EXPECT_EQ(opened_, QStringList{destination_.path()});

    // The phone pulled out: after the failed read the rest fails at once, and
    // the details say so in the interface's words.
    phone_->attached = false;
    TransferJob* unplugged = enqueue({file("F.JPG", 100, true), file("G.JPG", 100)});
    // One read is allowed for two files. The job can end because the second file fails without a
    // read of its own.
    pass(unplugged, 1);
    // Cut short by the unplug: interrupted, to resume once the phone is back.
    waitStatus(unplugged, TransferStatus::interrupted);
    card = find("jobCard_" + unplugged->id());
    ASSERT_NE(card, nullptr);
    details = findIn(card, "jobDetails");
    ASSERT_NE(details, nullptr);
    press(findIn(details, "detailsToggle"));
    settle();
    QObject* lines = findIn(details, "detailsLines");
    ASSERT_EQ(lines->property("count").toInt(), 2);
    QQuickItem* second = nullptr;
    // Called by name because the list view's C++ class is not public. The delegate at index 1
    // belongs to G.JPG, and the result is null if the view has not created it.
    QMetaObject::invokeMethod(lines, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, second), Q_ARG(int, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(second, "detailsLine"), "G.JPG — " + tr("transfer.error.phone_disconnected"));
}

TEST_F(TransfersScreen, PerFileProgressUpdatesTheCardAndTheBarWithoutRebuildingTheList) {
    go("transfers");
    settle();
    // An ended job sits beside the running one, so that a rebuild of the list would also destroy a
    // card that has nothing to update.
    TransferJob* done = enqueue({file("A.JPG", 100)});
    pass(done, 1);
    waitStatus(done, TransferStatus::completed);
    TransferJob* job = enqueue({file("B.JPG", 1000), file("C.JPG", 1000), file("D.JPG", 1000)});
    waitStatus(job, TransferStatus::running);

    // The counters: delegates destroyed, and list changes of any kind.
    QObject* running = find("jobCard_" + job->id());
    QObject* finished = find("jobCard_" + done->id());
    ASSERT_NE(running, nullptr);
    ASSERT_NE(finished, nullptr);
    int destroyed = 0;
    // Counting stops with the test body (the cards go later, with the window).
    QObject counting;
    for (QObject* card : {running, finished})
        QObject::connect(card, &QObject::destroyed, &counting, [&destroyed] { ++destroyed; });
    TransferJobList* list = service_->jobList();
    // The spies start after both jobs are in the list, so their own insertions are not counted.
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(list, &QAbstractItemModel::dataChanged);

    pass(job, 1, std::chrono::seconds(2));
    EXPECT_EQ(text(running, "figureProgress"),
              tr("transfer.progress", {{"done", Fmt::number(1, true)}, {"total", Fmt::number(3, true)}}));
    // 1000 bytes in 2 s; 2000 bytes left at 500 B/s.
    EXPECT_EQ(text(running, "figureSpeed"), tr("transfer.speed", {{"speed", Fmt::bytes(500, true)}}));
    EXPECT_EQ(text(running, "figureEta"),
              tr("transfer.eta", {{"eta", Fmt::eta(std::chrono::seconds(4), true)}}));
    // Takes the default of one second, which brings the clock to 3 s for 2000 bytes; the bar's
    // figures further down rest on that.
    pass(job, 1);
    EXPECT_EQ(text(running, "figureProgress"),
              tr("transfer.progress", {{"done", Fmt::number(2, true)}, {"total", Fmt::number(3, true)}}));

    EXPECT_EQ(destroyed, 0);
    // The same pointers are found again, so the cards were updated in place and not replaced.
    EXPECT_EQ(find("jobCard_" + job->id()), running);
    EXPECT_EQ(find("jobCard_" + done->id()), finished);
    // The list model stays silent during per-file progress, so the cards must get their figures
    // from the job itself. A change that routes progress through the model would fail here.
    EXPECT_EQ(resets.count() + inserts.count() + removals.count() + changes.count(), 0);

    // The bar follows the same notifications.
    go("about");
    settle();
    QObject* bar = find("transferMiniBar");
    EXPECT_EQ(text(bar, "miniBarCount"), Fmt::number(2, true) + "/" + Fmt::number(3, true));
    // 2000 bytes in 3 s; 1000 left, 1.5 s rounded up.
    EXPECT_EQ(text(bar, "miniBarDetail"), "D.JPG  ·  " + tr("transfer.speed", {{"speed", Fmt::bytes(667, true)}}) +
                                              "  ·  " + tr("transfer.eta", {{"eta", Fmt::eta(std::chrono::seconds(2), true)}}));
    pass(job, 1);
    EXPECT_EQ(text(bar, "miniBarCount"), Fmt::number(3, true) + "/" + Fmt::number(3, true));
}

// Holds a read at the gate after some bytes have reached the target, then shuts the service down
// in that state.
TEST_F(TransfersScreen, QuittingMidTransferLeavesNoPartialFile) {
    phone_->partial = "half a photo";
    TransferJob* job = enqueue({file("A.JPG", 4000), file("B.JPG", 4000)});
    waitStatus(job, TransferStatus::running);
    // Hidden entries are listed as well, so a partial copy under a name starting with a dot would
    // be noticed.
    const auto inDestination = [this] {
        return QDir(destination_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Waits for the partial file to appear first; without it the emptiness check below would pass
    // with nothing to remove.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inDestination().size() == 1; }, 3000));
    // What the application does on its way out.
    service_->shutdown();
    // No event loop turn lies between the shutdown and this check, so the file must be gone by the
    // time shutdown() returns, while the read is still waiting.
    EXPECT_TRUE(inDestination().isEmpty()) << inDestination().join(", ").toStdString();
    // Releases the waiting read, which then reports failure. The last check shows that its late
    // return does not bring the file back.
    phone_->closing = true;
    waitStatus(job, TransferStatus::cancelled);
    EXPECT_TRUE(inDestination().isEmpty());
}

}  // namespace

namespace {

TEST_F(TransfersScreen, AnInterruptedJobSaysSoAndOffersResumeOnlyWhileItsPhoneIsOpen) {
    go("transfers");
    settle();
    // The second argument tells phones apart. The same value is given again below, which is how
    // the job finds its phone.
    service_->setBackend(phone_, "phone-u");
    // The phone pulled out during the first read: cut short.
    phone_->attached = false;
    TransferJob* job = enqueue({file("A.JPG", 100, true), file("B.JPG", 100)});
    // The first file is missing and uses up the one allowed read; the second fails with the phone
    // detached, which ends the job as interrupted.
    pass(job, 1);
    waitStatus(job, TransferStatus::interrupted);
    QObject* card = find("jobCard_" + job->id());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(findIn(card, "jobStatus")->property("label").toString(), tr("transfer.interrupted"));

    // Its phone's library closed: no button.
    service_->setBackend(nullptr);
    settle();
    EXPECT_FALSE(shown(card, "jobResume"));
    // The destination folder is local, so it can be opened whether or not the phone is there.
    EXPECT_TRUE(shown(card, "jobOpenFolder"));

    // Open again: the button, named for a screen reader, takes the job up.
    phone_->attached = true;
    // The file was missing in the first run. It now has the 100 bytes the item lists, so the size
    // check after copying can succeed.
    phone_->files.insert("/DCIM/100APPLE/A.JPG", QByteArray(100, 'x'));
    service_->setBackend(phone_, "phone-u");
    settle();
    ASSERT_TRUE(shown(card, "jobResume"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(findIn(card, "jobResume"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), tr("transfer.resume"));
    // Copied before the press, because the job object behind the pointer is replaced on resuming.
    const QString id = job->id();
    press(findIn(card, "jobResume"));
    // The job goes on under the same id (as a new job object).
    const auto statusOf = [this, id] {
        // Looks the job up by id on each poll instead of keeping a pointer. While no job has that
        // id it answers interrupted, so the wait goes on.
        for (TransferJob* j : service_->jobs())
            if (j->id() == id)
                return j->status();
        return TransferStatus::interrupted;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf() != TransferStatus::interrupted; }, 3000));
    settle();
    // Fetched again, since the earlier card belonged to the job object that was replaced.
    card = find("jobCard_" + id);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(shown(card, "jobResume"));
    // Let it end before the application goes (its card's running animation
    // outlived the window at the end otherwise). What it copies is the
    // engine's business (tests/unit/transfer).
    TransferJob* resumed = card->property("transferJob").value<TransferJob*>();
    ASSERT_NE(resumed, nullptr);
    // Neither file was copied in the first run, so the resumed job needs two reads.
    phone_->allowed += 2;
    EXPECT_TRUE(QTest::qWaitFor([&] { return service_->activeCount() == 0; }, 5000))
        << resumed->statusName().toStdString();
    QTest::qWait(600);  // the card's progress animation
}

}  // namespace
}  // namespace corvane
