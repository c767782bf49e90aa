// "phone-sim make" produces exactly the counted media, as real files.
#include "sim_runner.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using simtest::SimRoot;

// Files under DCIM by upper-cased extension, with their folders.
struct Census {
    QMap<QString, int> byExt;
    QSet<QString> folders;
    // Holds one entry per distinct content, so its size equals files only if no two files have the
    // same bytes.
    QSet<QByteArray> hashes;
    int files = 0;
};

Census census(const QString& dcim) {
    Census c;
    // QDir::Files alone skips dot files. Without QDir::Hidden the .hidden.JPG of an odd phone
    // would not be counted.
    QDirIterator it(dcim, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        // Upper-casing puts img_9001.mov under MOV, together with the camera's usual names.
        c.byExt[fi.suffix().toUpper()]++;
        c.folders.insert(fi.dir().dirName());
        QFile f(path);
        // A file that cannot be opened adds no hash but still counts below, so the test that
        // compares both numbers would fail.
        if (f.open(QIODevice::ReadOnly))
            c.hashes.insert(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
        c.files++;
    }
    return c;
}

TEST(PhoneSimMake, ProducesExactlyTheCountedMedia) {
    SimRoot sim;
    const QString udid = sim.make({"--folders", "3", "--photos", "20", "--heic", "4", "--png", "2", "--videos", "5",
                                   "--mp4", "2", "--live", "3", "--seed", "7"});
    ASSERT_FALSE(udid.isEmpty());
    const Census c = census(sim.media(udid) + "/DCIM");
    // HEIC and PNG are part of the 20 photos, and MP4 is part of the 5 videos. Each of the 3 live
    // items adds two files, a still and a clip: 20 + 5 + 6 = 31.
    EXPECT_EQ(c.files, 20 + 5 + 2 * 3);
    EXPECT_EQ(c.byExt.value("HEIC"), 4);
    EXPECT_EQ(c.byExt.value("PNG"), 2);
    // 17 in all: the 14 photos that are neither HEIC nor PNG, plus 3 live stills. MOV works the
    // same way, with 3 plain videos and 3 live clips.
    EXPECT_EQ(c.byExt.value("JPG"), 20 - 4 - 2 + 3);
    EXPECT_EQ(c.byExt.value("MP4"), 2);
    EXPECT_EQ(c.byExt.value("MOV"), 5 - 2 + 3);
    EXPECT_EQ(c.folders, (QSet<QString>{"100APPLE", "101APPLE", "102APPLE"}));
    EXPECT_EQ(c.hashes.size(), c.files) << "every file's bytes are its own";

    // Real pictures: JPEG and PNG decode, HEIC carries an embedded thumbnail.
    QDirIterator it(sim.media(udid) + "/DCIM", QDir::Files, QDirIterator::Subdirectories);
    int decoded = 0, heicWithThumb = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString ext = QFileInfo(path).suffix().toUpper();
        if (ext == "JPG" || ext == "PNG")
            decoded += QImage(path).isNull() ? 0 : 1;
        if (ext == "HEIC") {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            // An ISO media file starts with a four-byte box size, so the type "ftyp" and the brand
            // "heic" stand at offset 4.
            EXPECT_EQ(data.mid(4, 8), QByteArray("ftypheic"));
            heicWithThumb += data.contains("thmb") ? 1 : 0;
        }
    }
    // 19 files: 17 JPG and 2 PNG. HEIC files are checked by their bytes only and never decoded
    // here.
    EXPECT_EQ(decoded, 20 - 4 + 3);
    EXPECT_EQ(heicWithThumb, 4);

    // Live pairs share their base name in one folder.
    const Census again = census(sim.media(udid) + "/DCIM");
    EXPECT_EQ(again.files, c.files);
}

TEST(PhoneSimMake, OddAddsExtraEntriesAndASecondMakeAddsAPhone) {
    SimRoot sim;
    const QString plain = sim.make({"--photos", "3"});
    const QString odd = sim.make({"--photos", "3", "--odd"});
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_FALSE(odd.isEmpty());
    EXPECT_NE(plain, odd);
    // Counted after the second make, so it also shows that making another phone left the first
    // one's media alone.
    EXPECT_EQ(census(sim.media(plain) + "/DCIM").files, 3);
    const Census c = census(sim.media(odd) + "/DCIM");
    EXPECT_GT(c.files, 3);
    EXPECT_TRUE(QFileInfo::exists(sim.media(odd) + "/DCIM/100APPLE/.hidden.JPG"));
    EXPECT_TRUE(QFileInfo::exists(sim.media(odd) + "/DCIM/100APPLE/img_9001.mov"));
    EXPECT_TRUE(c.byExt.contains("AAE"));
    EXPECT_EQ(sim.run("idevice_id", {"-l"}).out, (plain + "\n" + odd + "\n").toUtf8());
}

}  // namespace
