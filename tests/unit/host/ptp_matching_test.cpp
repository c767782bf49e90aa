#include "host/ptp_names.h"
#include "session_rig.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace corvane::host;
using namespace corvane::host::testing;

namespace {

QStringList names(const QList<CameraFile>& files) {
    QStringList out;
    for (const CameraFile& f : files)
        out.append(f.name);
    return out;
}

}  // namespace

TEST(PtpMatching, NamesMatchByExactNameThenStemWithinTheFamily) {
    struct Case {
        QStringList catalogue;
        QStringList requested;
        QStringList sent;       // catalogue files the camera is asked to delete
        QStringList deleted;    // the job's answer
        std::optional<QString> error;
    };
    const Case cases[] = {
        {{"IMG_0001.HEIC"}, {"IMG_0001.JPG"}, {"IMG_0001.HEIC"}, {"IMG_0001.JPG"}, std::nullopt},
        {{"IMG_0002.HEIC", "IMG_0002.MOV"}, {"IMG_0002.MOV"}, {"IMG_0002.MOV"}, {"IMG_0002.MOV"}, std::nullopt},
        {{"IMG_0003.HEIC"}, {"IMG_0003.MP4"}, {}, {}, "not_found"},
        {{"IMG_0004.HEIC"}, {"IMG_0004.AAE"}, {"IMG_0004.HEIC"}, {"IMG_0004.AAE"}, std::nullopt},
        {{"IMG_0005.JPG", "IMG_0005.PNG"}, {"IMG_0005.HEIC"}, {}, {}, "not_found"},
        {{"IMG_0006.HEIC"}, {"img_0006.heic", "IMG_0006.HEIC"}, {"IMG_0006.HEIC"}, {"IMG_0006.HEIC"}, std::nullopt},
        // Two names on one file: both reported, the file sent once.
        {{"IMG_0007.HEIC"}, {"IMG_0007.HEIC", "IMG_0007.JPG"}, {"IMG_0007.HEIC"}, {"IMG_0007.HEIC", "IMG_0007.JPG"}, std::nullopt},
        // Partly matched: only the matched names are answered.
        {{"IMG_0008.HEIC"}, {"IMG_0008.HEIC", "IMG_9999.HEIC"}, {"IMG_0008.HEIC"}, {"IMG_0008.HEIC"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SessionRig rig;
        FakeCamera* camera = rig.plugReady(c.catalogue);
        camera->setAutoDelete(true);
        Answer answer;
        rig.session->deleteNames(c.requested, answer.callback());
        VirtualHostClock::drain();
        const QString label = c.requested.join(",");
        ASSERT_TRUE(answer.answered) << label.toStdString();
        if (c.sent.isEmpty())
            EXPECT_TRUE(camera->deleteRequests().isEmpty()) << label.toStdString();
        else
            EXPECT_EQ(names(camera->deleteRequests().value(0)), c.sent) << label.toStdString();
        EXPECT_EQ(answer.deleted, c.deleted) << label.toStdString();
        EXPECT_EQ(answer.error, c.error) << label.toStdString();
    }
}

TEST(PtpMatching, FamiliesAndStems) {
    EXPECT_EQ(fileFamily("a.mov"), "video");
    EXPECT_EQ(fileFamily("a.tiff"), "image");
    EXPECT_EQ(fileFamily("IMG_1.aae"), "AAE");
    EXPECT_EQ(fileFamily("README"), "README");
    EXPECT_EQ(fileFamily("..."), "");
    EXPECT_EQ(fileStem("img_1.tar.gz"), "IMG_1.TAR");
    EXPECT_EQ(fileStem("noext"), "NOEXT");
}

TEST(PtpMatching, UnmatchedNamesLogTheCatalogueSample) {
    SessionRig rig;
    rig.plugReady({"IMG_0010.HEIC", "IMG_0012.HEIC", "IMG_0012.JPG", "NOTES"});
    Answer answer;
    rig.session->deleteNames({"IMG_0012.MP4", "IMG_0099.JPG", "X.JPG"}, answer.callback());
    EXPECT_EQ(answer.error, QStringLiteral("not_found"));
    const qsizetype at = rig.log.indexOf("none of those files are on the device (4 listed, catalogue via 100%)");
    ASSERT_GE(at, 0);
    EXPECT_EQ(rig.log.mid(at + 1), (QStringList{
        "  catalogue by extension: .HEIC=2 (none)=1 .JPG=1",
        "  IMG number range in catalogue: 10 … 12",
        "  IMG_0012.MP4: catalogue has same digits as → IMG_0012.HEIC, IMG_0012.JPG",
        "  IMG_0099.JPG: no catalogue entry with digits 0099",
    }));
}

TEST(PtpMatching, JobsRunOneAtATimeAndWaitForTheCatalogue) {
    SessionRig rig;
    FakeCamera* camera = rig.plug({"IMG_0001.HEIC", "IMG_0002.HEIC"});
    Answer first;
    Answer second;
    rig.session->deleteNames({"IMG_0001.HEIC"}, first.callback());
    EXPECT_TRUE(rig.log.contains("catalogue still building, request is waiting"));
    camera->fireCatalogComplete();
    ASSERT_EQ(camera->deleteRequests().size(), 1);
    rig.session->deleteNames({"IMG_0002.HEIC"}, second.callback());
    EXPECT_EQ(camera->deleteRequests().size(), 1);  // waits silently behind the active job
    camera->replyToDelete(std::nullopt, {"IMG_0001.HEIC"});
    EXPECT_EQ(first.deleted, QStringList{"IMG_0001.HEIC"});
    ASSERT_EQ(camera->deleteRequests().size(), 2);
    camera->replyToDelete(std::nullopt, {"IMG_0002.HEIC"});
    EXPECT_EQ(second.deleted, QStringList{"IMG_0002.HEIC"});
    EXPECT_TRUE(rig.log.contains("job 2: delete finished, 1 removed"));
}

TEST(PtpMatching, ReplyTimeoutGrowsWithTheFilesSent) {
    for (const int files : {10, 1000}) {
        SessionRig rig;
        QStringList catalogue;
        for (int i = 0; i < files; ++i)
            catalogue.append(QStringLiteral("IMG_%1.HEIC").arg(i, 4, 10, QLatin1Char('0')));
        FakeCamera* camera = rig.plugReady(catalogue);
        Answer answer;
        rig.session->deleteNames(catalogue, answer.callback());
        const auto expected = std::chrono::seconds(files == 10 ? 60 : 200);
        rig.clock.advance(expected - 1s);
        EXPECT_FALSE(answer.answered) << files;
        rig.clock.advance(1s);
        EXPECT_EQ(answer.error, QStringLiteral("timeout")) << files;
        EXPECT_TRUE(rig.log.contains(QStringLiteral("job 1: no reply after %1s, moving on").arg(expected.count())));
        // A late reply belongs to no job.
        camera->replyToDelete(std::nullopt, {});
        EXPECT_EQ(rig.log.last(), QStringLiteral("ignored a delete reply that belongs to no live job"));
    }
}

TEST(PtpMatching, CameraErrorReportsOnlyTheFilesThatWent) {
    SessionRig rig;
    const QStringList five = {"IMG_1.HEIC", "IMG_2.HEIC", "IMG_3.HEIC", "IMG_4.HEIC", "IMG_5.HEIC"};
    FakeCamera* camera = rig.plugReady(five);
    Answer partial;
    rig.session->deleteNames(five, partial.callback());
    camera->replyToDelete(QStringLiteral("device refused"), {"IMG_1.HEIC", "IMG_3.HEIC", "IMG_5.HEIC"});
    EXPECT_EQ(partial.deleted, (QStringList{"IMG_1.HEIC", "IMG_3.HEIC", "IMG_5.HEIC"}));
    EXPECT_EQ(partial.error, std::nullopt);
    EXPECT_TRUE(rig.log.contains("job 1: delete reported an error: device refused"));

    Answer none;
    rig.session->deleteNames({"IMG_2.HEIC"}, none.callback());
    camera->replyToDelete(QStringLiteral("device refused"), {});
    EXPECT_TRUE(none.deleted.isEmpty());
    EXPECT_EQ(none.error, QStringLiteral("delete_refused"));

    // With no list to read after the error, nothing counts as deleted.
    Answer unknown;
    rig.session->deleteNames({"IMG_4.HEIC"}, unknown.callback());
    camera->setFiles(std::nullopt);
    camera->replyToDelete(QStringLiteral("device refused"), {});
    EXPECT_EQ(unknown.error, QStringLiteral("delete_refused"));
}
