#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The probe runs the host's handler and session and the App's client over
// one messenger, here against a folder camera.
TEST(PtpDeleteProbe, DeletesThroughTheChannelAndPrintsTheOutcome) {
    QTemporaryDir phone;
    QDir().mkpath(phone.path() + "/DCIM/100APPLE");
    for (const char* name : {"IMG_0001.HEIC", "IMG_0002.MOV"}) {
        QFile f(phone.path() + "/DCIM/100APPLE/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QProcess probe;
    probe.start(QStringLiteral(CORVANE_BIN_DIR "/corvane-probe"),
                {"ptp-delete", "--camera-dir", phone.path(), "img_0001.jpg", "IMG_0404.HEIC"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QByteArray line = probe.readAllStandardOutput().trimmed();
    EXPECT_TRUE(line.startsWith("{\"available\":true,\"status\":{")) << line.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(out.value("deleted").toVariant(), QVariant(QVariantList{"IMG_0001.JPG"}));
    EXPECT_TRUE(out.value("errorText").isNull());
    EXPECT_EQ(out.value("status").toObject().value("files").toInt(), 1);
    EXPECT_FALSE(QFile::exists(phone.path() + "/DCIM/100APPLE/IMG_0001.HEIC"));
    EXPECT_TRUE(QFile::exists(phone.path() + "/DCIM/100APPLE/IMG_0002.MOV"));
}
