/*
 * Checks which catalogue files a delete request may touch, and how the session carries such
 * requests out. A table runs the matcher alone on small catalogues. The other tests go through the
 * session with a fake camera: a job waits for the catalogue, is matched, has the months of its
 * missing names listed again, is sent, and ends with the camera's completion or a time-out. A
 * completion comes from the camera's automatic delete or from replyToDelete, and time moves only
 * when the test advances the clock.
 */
#include "host/ptp_matcher.h"
#include "session_rig.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace corvane::host;
using namespace corvane::host::testing;

namespace {

// A catalogue file written "MONTH/NAME" or "MONTH/NAME:SIZE" (its month
// folder, so the id tells same-named files apart).
CameraFile file(const QString& text) {
    // "202403/IMG_0001.HEIC:100" becomes the id "/store_00010001/202403__/IMG_0001.HEIC" with size
    // 100. Without ":SIZE" the last section is empty and the size is -1, which means not known.
    // The size is not part of the id, so two files that differ only in size need an id set by
    // hand.
    const QString month = text.section('/', 0, 0);
    const QString rest = text.section('/', 1);
    const QString name = rest.section(':', 0, 0);
    const QString size = rest.section(':', 1);
    const QString folder = "/store_00010001/" + month + "__";
    return CameraFile{folder + "/" + name, name, folder, true, size.isEmpty() ? -1 : size.toLongLong(), month};
}

// A request written "NAME", "NAME:MONTH" or "NAME:MONTH:SIZE".
PtpRequest request(const QString& text) {
    // A missing month becomes an empty string and a missing size -1. The parts go by position, so
    // a size can be given only after a month.
    const QStringList p = text.split(':');
    return PtpRequest{p[0], p.value(1), p.size() > 2 ? p[2].toLongLong() : -1};
}

// An id starts with a slash, so section 0 is empty and section 1 is the store. Cutting from
// section 2 leaves "202403__/IMG_0001.HEIC", which still tells the months apart.
QStringList ids(const QList<CameraFile>& files) {
    QStringList out;
    for (const CameraFile& f : files)
        out.append(f.id.section('/', 2));
    return out;
}

}  // namespace

TEST(PtpMatching, ExactNameWithinTheMonthThenSizeAndOnlyHeicToItsOwnJpeg) {
    struct Case {
        const char* what;
        QStringList catalogue;
        QStringList requested;
        QStringList sent;  // "MONTH__/NAME" of the files the camera is asked to delete
        QStringList ambiguous;
        QStringList missing;
    };
    // An exact name wins. A HEIC request may fall back to a JPG or JPEG of the same number in the
    // requested month, but not if the exact name exists in another month, and not if two such
    // copies are there. The reverse, from JPEG to HEIC, does not happen. Several candidates make a
    // name ambiguous and none makes it missing, and either way nothing is sent for it. Sizes are
    // compared when both sides have one: 300 against 200 is missing.
    const Case cases[] = {
        {"exact name beside another type", {"202403/IMG_0002.HEIC", "202403/IMG_0002.MOV"}, {"IMG_0002.MOV"},
         {"202403__/IMG_0002.MOV"}, {}, {}},
        {"case and duplicates", {"202403/IMG_0006.HEIC"}, {"img_0006.heic", "IMG_0006.HEIC"},
         {"202403__/IMG_0006.HEIC"}, {}, {}},
        {"the phone's converted copy", {"202403/IMG_0001.JPG"}, {"IMG_0001.HEIC:202403"},
         {"202403__/IMG_0001.JPG"}, {}, {}},
        {"never a JPEG request to the HEIC", {"202403/IMG_0001.HEIC"}, {"IMG_0001.JPG:202403"}, {}, {},
         {"IMG_0001.JPG"}},
        {"no family fallback", {"202403/IMG_0003.HEIC"}, {"IMG_0003.MP4", "IMG_0004.AAE"}, {}, {},
         {"IMG_0003.MP4", "IMG_0004.AAE"}},
        {"converted copy in another month", {"202404/IMG_0001.JPG"}, {"IMG_0001.HEIC:202403"}, {}, {},
         {"IMG_0001.HEIC"}},
        {"exact name elsewhere blocks the conversion", {"202404/IMG_0001.HEIC", "202403/IMG_0001.JPG"},
         {"IMG_0001.HEIC:202403"}, {}, {}, {"IMG_0001.HEIC"}},
        {"two converted copies", {"202403/IMG_0005.JPG", "202403/IMG_0005.JPEG"}, {"IMG_0005.HEIC:202403"}, {},
         {"IMG_0005.HEIC"}, {}},
        {"the requested month", {"202403/IMG_0001.HEIC", "202404/IMG_0001.HEIC"}, {"IMG_0001.HEIC:202404"},
         {"202404__/IMG_0001.HEIC"}, {}, {}},
        {"no month, two months", {"202403/IMG_0001.HEIC", "202404/IMG_0001.HEIC"}, {"IMG_0001.HEIC"}, {},
         {"IMG_0001.HEIC"}, {}},
        {"a size both sides know must agree", {"202403/IMG_0001.HEIC:300"}, {"IMG_0001.HEIC:202403:200"}, {}, {},
         {"IMG_0001.HEIC"}},
        {"the name in a month stands for one file", {"202403/IMG_0007.HEIC:100"}, {"IMG_0007.HEIC", "IMG_0007.JPG"},
         {"202403__/IMG_0007.HEIC"}, {}, {"IMG_0007.JPG"}},
    };
    for (const Case& c : cases) {
        QList<CameraFile> catalogue;
        for (const QString& f : c.catalogue)
            catalogue.append(file(f));
        QList<PtpRequest> requests;
        for (const QString& r : c.requested)
            requests.append(request(r));
        // The session upper-cases and collapses names before matching.
        QList<PtpRequest> unique;
        QStringList seen;
        for (PtpRequest r : requests) {
            // Names alone are compared, so the first request for a name keeps its month and size
            // and later ones are dropped: "img_0006.heic" and "IMG_0006.HEIC" become one request.
            r.name = r.name.toUpper();
            if (!seen.contains(r.name)) {
                seen.append(r.name);
                unique.append(r);
            }
        }
        const PtpMatcher::Outcome out = PtpMatcher::match(unique, catalogue);
        // The matcher returns missing entries as whole requests, because their months are needed
        // to list folders again; the table compares names only.
        QStringList missing;
        for (const PtpRequest& r : out.missing)
            missing.append(r.name);
        EXPECT_EQ(ids(out.toDelete), c.sent) << c.what;
        EXPECT_EQ(out.ambiguous, c.ambiguous) << c.what;
        EXPECT_EQ(missing, c.missing) << c.what;
    }
}

// Same name on one phone: the month, then the size, picks the file; when
// neither tells them apart, nothing goes and the name says why.
TEST(PtpMatching, RepeatedNamesDeleteOnlyTheListedFileOrNone) {
    SessionRig rig;
    FakeCamera* camera = rig.plugReady({});
    camera->setFiles(QList<CameraFile>{file("202403/IMG_0001.HEIC:100"), file("202404/IMG_0001.HEIC:100"),
                                       file("202405/IMG_0002.HEIC:100"), file("202405/IMG_0002.HEIC:250")});
    // The two IMG_0002 files differ only in size: give them distinct ids.
    QList<CameraFile> files = *camera->mediaFiles();
    // This is a local copy, so the change counts only after setFiles. The copy also keeps the four
    // entries to compare with below, whatever the camera deletes meanwhile.
    files[3].id += "#2";
    camera->setFiles(files);
    camera->setAutoDelete(true);

    Answer month;
    // Both IMG_0001 files have size 100, so the month alone decides and picks files[1].
    rig.session->deleteFiles(kUdid, {PtpRequest{"IMG_0001.HEIC", "202404", 100}}, month.callback());
    VirtualHostClock::drain();
    ASSERT_EQ(camera->deleteRequests().size(), 1);
    EXPECT_EQ(camera->deleteRequests()[0], QList<CameraFile>{files[1]});
    EXPECT_EQ(month.deleted, QStringList{"IMG_0001.HEIC"});

    Answer size;
    // Both IMG_0002 files are in 202405, so the size decides: 250 picks files[3] and leaves the
    // one of 100.
    rig.session->deleteFiles(kUdid, {PtpRequest{"IMG_0002.HEIC", "202405", 250}}, size.callback());
    VirtualHostClock::drain();
    ASSERT_EQ(camera->deleteRequests().size(), 2);
    EXPECT_EQ(camera->deleteRequests()[1], QList<CameraFile>{files[3]});

    // Two files of one name, month and size are left alone.
    files = *camera->mediaFiles();
    files.append(file("202403/IMG_0001.HEIC:100"));
    files.last().id += "#2";
    camera->setFiles(files);
    Answer twins;
    rig.session->deleteFiles(kUdid, {PtpRequest{"IMG_0001.HEIC", "202403", 100}}, twins.callback());
    VirtualHostClock::drain();
    // Still the two requests from above: an ambiguous name sends nothing to the camera.
    EXPECT_EQ(camera->deleteRequests().size(), 2);
    EXPECT_TRUE(twins.deleted.isEmpty());
    EXPECT_EQ(twins.notDeleted, (QList<PtpNotDeleted>{{"IMG_0001.HEIC", "ambiguous"}}));
    EXPECT_EQ(twins.error, QStringLiteral("ambiguous"));
}

// The three names are looked for again in a single refresh that holds each month once, although
// two of them share 202403. When that finds nothing either, the job ends with not_found and logs
// hints about what the catalogue does hold.
TEST(PtpMatching, UnmatchedNamesAreListedAgainOnceThenLogTheCatalogueSample) {
    SessionRig rig;
    FakeCamera* camera = rig.plugReady({"IMG_0010.HEIC", "IMG_0012.HEIC", "IMG_0012.JPG", "NOTES"});
    Answer answer;
    rig.session->deleteFiles(kUdid, {PtpRequest{"IMG_0012.MP4", "202403", -1}, PtpRequest{"IMG_0099.JPG", "202405", -1},
                                      PtpRequest{"X.JPG", "202403", -1}},
                             answer.callback());
    VirtualHostClock::drain();
    EXPECT_EQ(camera->refreshRequests(), (QList<QStringList>{{"202403", "202405"}}));
    EXPECT_EQ(answer.error, QStringLiteral("not_found"));
    EXPECT_EQ(answer.notDeleted.size(), 3);
    const qsizetype at = rig.log.indexOf("none of those files are on the device (4 listed, catalogue via 100%)");
    ASSERT_GE(at, 0);
    // The rest of the log must match exactly. NOTES has no extension and counts as (none).
    // IMG_0012.MP4 shares its digits with two entries, which are named but not deleted. X.JPG has
    // no digits to compare and gets no line.
    EXPECT_EQ(rig.log.mid(at + 1), (QStringList{
        "  catalogue by extension: .HEIC=2 (none)=1 .JPG=1",
        "  IMG number range in catalogue: 10 … 12",
        "  IMG_0012.MP4: catalogue has same digits as → IMG_0012.HEIC, IMG_0012.JPG",
        "  IMG_0099.JPG: no catalogue entry with digits 0099",
    }));
}

// A photo taken after the catalogue was built is found by listing its
// month again; a name in a folder that could not be listed fails with
// that folder's reason.
TEST(PtpMatching, MissingNamesRefreshTheirMonthAndIncompleteFoldersGiveTheirReason) {
    SessionRig rig;
    FakeCamera* camera = rig.plugReady({"IMG_0001.HEIC"});
    camera->setAutoDelete(true);
    // This file appears only when the camera lists again, so the first match misses it and the
    // second finds it.
    camera->addOnRefresh({file("202405/IMG_0002.HEIC")});
    camera->setUnlisted({{"/store_00010001/202404__", "timeout"}});
    Answer answer;
    rig.session->deleteFiles(kUdid, {PtpRequest{"IMG_0002.HEIC", "202405", -1}, PtpRequest{"IMG_0003.HEIC", "202404", -1},
                                      PtpRequest{"IMG_0004.HEIC", "202403", -1}},
                             answer.callback());
    VirtualHostClock::drain();
    EXPECT_EQ(camera->refreshRequests().size(), 1);
    EXPECT_EQ(answer.deleted, QStringList{"IMG_0002.HEIC"});
    // The folder of 202404 could not be listed, so IMG_0003 may well be there and gets that
    // folder's reason. The folder of 202403 has no such failure, so IMG_0004 is truly not found.
    EXPECT_EQ(answer.notDeleted,
              (QList<PtpNotDeleted>{{"IMG_0003.HEIC", "timeout"}, {"IMG_0004.HEIC", "not_found"}}));
    // One file was deleted, so the job as a whole carries no error.
    EXPECT_EQ(answer.error, std::nullopt);

    // A name without month lists every folder again.
    Answer whole;
    rig.remove({"IMG_0404.HEIC"}, whole.callback());
    // An empty month list asks for all folders. The name could lie in the one that failed, so the
    // answer is timeout and not not_found.
    EXPECT_EQ(camera->refreshRequests().value(1), QStringList{});
    EXPECT_EQ(whole.error, QStringLiteral("timeout"));
}

TEST(PtpMatching, JobsRunOneAtATimeAndWaitForTheCatalogue) {
    SessionRig rig;
    FakeCamera* camera = rig.plug({"IMG_0001.HEIC", "IMG_0002.HEIC"});
    Answer first;
    Answer second;
    rig.remove({"IMG_0001.HEIC"}, first.callback());
    EXPECT_TRUE(rig.log.contains("catalogue still building, request is waiting"));
    // Completing the catalogue releases the waiting job, and its delete goes out without another
    // request.
    camera->fireCatalogComplete();
    ASSERT_EQ(camera->deleteRequests().size(), 1);
    rig.remove({"IMG_0002.HEIC"}, second.callback());
    EXPECT_EQ(camera->deleteRequests().size(), 1);  // waits silently behind the active job
    // The first argument is the camera's error, here none, and the second the names that went. The
    // completion answers the first job and sends the second.
    camera->replyToDelete(std::nullopt, {"IMG_0001.HEIC"});
    EXPECT_EQ(first.deleted, QStringList{"IMG_0001.HEIC"});
    ASSERT_EQ(camera->deleteRequests().size(), 2);
    camera->replyToDelete(std::nullopt, {"IMG_0002.HEIC"});
    EXPECT_EQ(second.deleted, QStringList{"IMG_0002.HEIC"});
    EXPECT_TRUE(rig.log.contains("job 2: delete finished, 1 removed"));
}

// Ten files get 60 seconds and a thousand get 200. Each limit is checked from both sides: at 59 s
// or 199 s there is no answer, and one second later the job ends with timeout.
TEST(PtpMatching, ReplyTimeoutGrowsWithTheFilesSent) {
    for (const int files : {10, 1000}) {
        SessionRig rig;
        QStringList catalogue;
        for (int i = 0; i < files; ++i)
            catalogue.append(QStringLiteral("IMG_%1.HEIC").arg(i, 4, 10, QLatin1Char('0')));
        FakeCamera* camera = rig.plugReady(catalogue);
        Answer answer;
        rig.remove(catalogue, answer.callback());
        const auto expected = std::chrono::seconds(files == 10 ? 60 : 200);
        rig.clock.advance(expected - 1s);
        EXPECT_FALSE(answer.answered) << files;
        rig.clock.advance(1s);
        EXPECT_EQ(answer.error, QStringLiteral("timeout")) << files;
        EXPECT_TRUE(rig.log.contains(QStringLiteral("job 1: no reply after %1s, moving on").arg(expected.count())));
        // After the time-out the camera is told to give up exactly the request that was sent, by
        // its sequence number.
        EXPECT_EQ(camera->abandoned(), QList<quint64>{camera->deleteSeqs().value(0)});
    }
}

// The camera answers the first request after its time-out: that late
// completion frees the camera for the next job but answers nothing, and the
// next job's result holds only its own names.
TEST(PtpMatching, ALateCompletionAnswersOnlyItsOwnRequest) {
    SessionRig rig;
    FakeCamera* camera = rig.plugReady({"IMG_0001.HEIC", "IMG_0002.HEIC"});
    Answer first;
    Answer second;
    rig.remove({"IMG_0001.HEIC"}, first.callback());
    rig.clock.advance(60s);
    EXPECT_EQ(first.error, QStringLiteral("timeout"));
    rig.remove({"IMG_0002.HEIC"}, second.callback());
    // The worker has not finished the first batch: nothing more is sent.
    EXPECT_EQ(camera->deleteRequests().size(), 1);
    EXPECT_TRUE(rig.log.contains("job 2 is waiting: the previous delete has not answered"));

    // The third argument says which request has completed. The first caller already has its
    // timeout, so this completion only lets the second delete go out, under a new sequence number.
    camera->replyToDelete(std::nullopt, {"IMG_0001.HEIC"}, camera->deleteSeqs()[0]);
    EXPECT_FALSE(second.answered);
    ASSERT_EQ(camera->deleteRequests().size(), 2);
    EXPECT_NE(camera->deleteSeqs()[1], camera->deleteSeqs()[0]);
    // A stray repeat of the old completion does not finish the new job.
    camera->replyToDelete(std::nullopt, {}, camera->deleteSeqs()[0]);
    EXPECT_FALSE(second.answered);
    camera->replyToDelete(std::nullopt, {"IMG_0002.HEIC"}, camera->deleteSeqs()[1]);
    EXPECT_EQ(second.deleted, QStringList{"IMG_0002.HEIC"});
}

TEST(PtpMatching, CameraErrorReportsOnlyTheFilesThatWent) {
    SessionRig rig;
    const QStringList five = {"IMG_1.HEIC", "IMG_2.HEIC", "IMG_3.HEIC", "IMG_4.HEIC", "IMG_5.HEIC"};
    FakeCamera* camera = rig.plugReady(five);
    Answer partial;
    rig.remove(five, partial.callback());
    // The camera reports an error although three of the five files went. Those three count as
    // deleted, the other two get delete_refused, and the job has no overall error because
    // something was deleted.
    camera->replyToDelete(QStringLiteral("device refused"), {"IMG_1.HEIC", "IMG_3.HEIC", "IMG_5.HEIC"});
    EXPECT_EQ(partial.deleted, (QStringList{"IMG_1.HEIC", "IMG_3.HEIC", "IMG_5.HEIC"}));
    EXPECT_EQ(partial.notDeleted, (QList<PtpNotDeleted>{{"IMG_2.HEIC", "delete_refused"}, {"IMG_4.HEIC", "delete_refused"}}));
    EXPECT_EQ(partial.error, std::nullopt);
    EXPECT_TRUE(rig.log.contains("job 1: delete reported an error: device refused"));

    Answer none;
    rig.remove({"IMG_2.HEIC"}, none.callback());
    camera->replyToDelete(QStringLiteral("device refused"), {});
    EXPECT_TRUE(none.deleted.isEmpty());
    // Nothing went this time, so the refusal becomes the error of the whole job.
    EXPECT_EQ(none.error, QStringLiteral("delete_refused"));

    // With no list to read after the error, nothing counts as deleted.
    Answer unknown;
    rig.remove({"IMG_4.HEIC"}, unknown.callback());
    camera->setFiles(std::nullopt);
    camera->replyToDelete(QStringLiteral("device refused"), {});
    EXPECT_EQ(unknown.error, QStringLiteral("delete_refused"));
}
