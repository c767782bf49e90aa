/*
 * Starts the built corvane-probe program as a child process on temporary folders that stand in for
 * phones, then checks the JSON line it prints against the files left on disk. Both sides matter,
 * because a file reported as deleted must be gone and its neighbours must remain. Runs that should
 * succeed go through runProbe, which expects exit code 0, while the usage errors start the process
 * themselves.
 */
#include "test_paths.h"
#include "core/platform/scratch_dir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Makes the parent folders too. A failed ASSERT here leaves only this helper, and the calling test
// runs on.
void touch(const QString& path, const QByteArray& data = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Returns the output even when an expectation failed, so the caller's own checks still run and
// show what was printed.
QByteArray runProbe(const QStringList& arguments) {
    QProcess probe;
    probe.start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"), QStringList{"ptp-delete"} + arguments);
    EXPECT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return probe.readAllStandardOutput().trimmed();
}

}  // namespace

// The probe runs the host's handler and session and the App's client over
// one messenger, here against a folder camera.
TEST(PtpDeleteProbe, DeletesThroughTheChannelAndPrintsTheOutcome) {
    corvane::ScratchDir phone;
    touch(phone.path() + "/DCIM/100APPLE/IMG_0001.JPG");
    touch(phone.path() + "/DCIM/100APPLE/IMG_0002.MOV");
    // The request img_0001.heic removes IMG_0001.JPG, so letter case and extension need not match.
    // The reply carries the requested name in capitals, not the name on disk.
    const QByteArray line = runProbe({"--camera-dir", phone.path(), "img_0001.heic", "IMG_0404.HEIC"});
    // Checked on the raw bytes because QJsonObject sorts its keys, which hides the printed order
    // once the line is parsed.
    EXPECT_TRUE(line.startsWith("{\"available\":true,\"status\":{")) << line.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(out.keys(), (QStringList{"available", "deleted", "errorText", "notDeleted", "status"}));
    EXPECT_EQ(out.value("deleted").toVariant(), QVariant(QVariantList{"IMG_0001.HEIC"}));
    EXPECT_EQ(out.value("notDeleted").toArray(),
              (QJsonArray{QJsonObject{{"name", "IMG_0404.HEIC"}, {"reason", "not_found"}}}));
    EXPECT_TRUE(out.value("errorText").isNull());
    // The count is taken after the delete: two files less one.
    EXPECT_EQ(out.value("status").toObject().value("files").toInt(), 1);
    EXPECT_FALSE(QFile::exists(phone.path() + "/DCIM/100APPLE/IMG_0001.JPG"));
    EXPECT_TRUE(QFile::exists(phone.path() + "/DCIM/100APPLE/IMG_0002.MOV"));
}

// Two phones with the same names; targets with month and size.
TEST(PtpDeleteProbe, DeletesOnTheNamedPhoneByMonthAndSize) {
    corvane::ScratchDir a;
    corvane::ScratchDir b;
    for (const QString& root : {a.path(), b.path()}) {
        // The length of the content is the size that the targets below are matched against: 3, 2
        // and 4 bytes.
        touch(root + "/202403__/IMG_0001.HEIC", "aaa");
        touch(root + "/202403__/IMG_0002.HEIC", "bb");
        touch(root + "/202404__/IMG_0001.HEIC", "cccc");
    }
    // A target reads name:month:size. 202404:4 fits the four-byte file on PHONE-B, while 202403:3
    // fits nothing because IMG_0002.HEIC there has 2 bytes, so it ends as not_found.
    const QByteArray line = runProbe({"--camera", "PHONE-A=" + a.path(), "--camera", "PHONE-B=" + b.path(), "--udid",
                                      "PHONE-B", "IMG_0001.HEIC:202404:4", "IMG_0002.HEIC:202403:3"});
    const QJsonObject out = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(out.value("deleted").toVariant(), QVariant(QVariantList{"IMG_0001.HEIC"})) << line.toStdString();
    EXPECT_EQ(out.value("notDeleted").toArray(),
              (QJsonArray{QJsonObject{{"name", "IMG_0002.HEIC"}, {"reason", "not_found"}}}));
    EXPECT_FALSE(QFile::exists(b.path() + "/202404__/IMG_0001.HEIC"));
    for (const char* left : {"/202403__/IMG_0001.HEIC", "/202403__/IMG_0002.HEIC"})
        EXPECT_TRUE(QFile::exists(b.path() + left)) << left;
    for (const char* left : {"/202403__/IMG_0001.HEIC", "/202403__/IMG_0002.HEIC", "/202404__/IMG_0001.HEIC"})
        EXPECT_TRUE(QFile::exists(a.path() + left)) << left;

    // Several cameras and no phone named, or a malformed target: usage.
    for (const QStringList& bad : {QStringList{"--camera", "PHONE-A=" + a.path(), "--camera", "PHONE-B=" + b.path(), "X.HEIC"},
                                   QStringList{"--camera-dir", a.path(), "X.HEIC:2024"}}) {
        // Not run through runProbe, whose expectation of exit code 0 would fail here.
        QProcess probe;
        probe.start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"), QStringList{"ptp-delete"} + bad);
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 2);
    }
}
