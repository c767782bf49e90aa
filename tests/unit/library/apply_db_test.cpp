// Merging a parsed Photos database into the scanned items.
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::local;
using corvane::test::makeItem;

namespace {

// The key has no leading slash, while makeItem gives paths that start with /DCIM/100APPLE/. The
// tests that expect a match therefore rely on _applyDb treating the two forms as the same file.
AssetMeta asset(const QString& name) {
    AssetMeta meta;
    meta.key = QStringLiteral("DCIM/100APPLE/") + name.toUpper();
    return meta;
}

// Albums name their assets by the same key strings, so a caller takes them from meta.key and does
// not write them again by hand.
std::shared_ptr<PhotoDatabase> database(const QList<AssetMeta>& assets, QList<Album> albums = {}) {
    auto db = std::make_shared<PhotoDatabase>();
    for (const AssetMeta& meta : assets)
        db->assets.insert(meta.key, meta);
    db->albums = std::move(albums);
    return db;
}

}  // namespace

TEST(ApplyDb, LivePhotoVideoWithItsOwnAssetBecomesAnOrdinaryVideo) {
    DeviceProvider device(nullptr);
    // First pair: the database below lists the HEIC but not the MOV. A MOV without an asset of its
    // own is the motion half, so applying the database has to set isPairedVideo, which the test
    // leaves unset here.
    auto live1 = makeItem("IMG_0001.HEIC", MediaType::livePhoto, std::nullopt);
    live1->pairedVideo = "/DCIM/100APPLE/IMG_0001.MOV";
    auto mov1 = makeItem("IMG_0001.MOV", MediaType::video, std::nullopt);
    // Second pair: both files have an asset, so the pairing by file name is undone. The MOV stays
    // an ordinary video, and the HEIC loses its pairedVideo path and turns from live photo into
    // photo.
    auto live2 = makeItem("IMG_0002.HEIC", MediaType::livePhoto, std::nullopt);
    live2->pairedVideo = "/DCIM/100APPLE/IMG_0002.MOV";
    auto mov2 = makeItem("IMG_0002.MOV", MediaType::video, std::nullopt);
    auto live3 = makeItem("IMG_0003.HEIC", MediaType::livePhoto, std::nullopt);
    live3->pairedVideo = "/DCIM/100APPLE/IMG_0003.MOV";  // not scanned: both stay as they are
    DeviceProviderTestAccess::setLibrary(device, {live1, mov1, live2, mov2, live3});

    DeviceProviderTestAccess::applyDb(
        device, database({asset("IMG_0001.HEIC"), asset("IMG_0002.HEIC"), asset("IMG_0002.MOV")}));
    EXPECT_TRUE(mov1->isPairedVideo);
    EXPECT_EQ(live1->type, MediaType::livePhoto);
    EXPECT_FALSE(mov2->isPairedVideo);
    EXPECT_FALSE(live2->pairedVideo);
    EXPECT_EQ(live2->type, MediaType::photo);
    EXPECT_EQ(live3->type, MediaType::livePhoto);
    EXPECT_TRUE(live3->pairedVideo);
}

TEST(ApplyDb, FlagsAndDatesFollowEachDatabaseButFilledValuesStay) {
    DeviceProvider device(nullptr);
    // The three sizes cover three cases: 0 is a size the scan could not tell and may be filled, 50
    // is known and must survive the database's 999, and 70 belongs to an item without an asset.
    auto photo = makeItem("IMG_0001.JPG", MediaType::photo, local(2020, 1, 1), 0);
    auto video = makeItem("IMG_0002.MOV", MediaType::video, std::nullopt, 50);
    auto other = makeItem("IMG_0009.JPG", MediaType::photo, local(2020, 5, 5), 70);
    other->favorite = true;
    DeviceProviderTestAccess::setLibrary(device, {photo, video, other});
    // Read after setLibrary, which raises the revision itself, so the later comparison measures
    // applyDb alone.
    const int revision = device.libraryRevision();

    AssetMeta first = asset("IMG_0001.JPG");
    first.favorite = true;
    first.hidden = true;
    first.created = local(2024, 3, 1);
    first.width = 4032;
    first.height = 3024;
    first.latitude = 35.7;
    first.longitude = 51.4;
    first.fileSize = 123456;
    AssetMeta firstVideo = asset("IMG_0002.MOV");
    firstVideo.duration = 3.5;
    firstVideo.fileSize = 999;
    // The photo is in both albums, so the albumIds check below can tell a user album from a
    // built-in one.
    const Album trip{7, "Trip", AlbumKind::user, {first.key, firstVideo.key}, {}};
    const Album hiddenAlbum{-1, "Hidden", AlbumKind::hidden, {first.key}, {}};
    DeviceProviderTestAccess::applyDb(device, database({first, firstVideo}, {trip, hiddenAlbum}));
    EXPECT_GT(device.libraryRevision(), revision);
    EXPECT_TRUE(photo->favorite && photo->hidden);
    EXPECT_EQ(photo->created, local(2024, 3, 1));
    EXPECT_EQ(photo->width, 4032);
    EXPECT_EQ(photo->size, 123456);  // the scan did not know it
    EXPECT_EQ(video->size, 50);      // the scan's size stays
    EXPECT_EQ(video->duration, 3.5);
    EXPECT_EQ(photo->albumIds, decltype(MediaItem::albumIds)({7}));  // built-in albums are not listed
    EXPECT_TRUE(other->favorite);                    // no asset: untouched
    EXPECT_EQ(other->created, local(2020, 5, 5));

    // A second database: flags, dates and albums follow it; dimensions,
    // duration and position already set stay.
    AssetMeta second = asset("IMG_0001.JPG");
    // Favourite and hidden stay at their defaults here, so the flags set by the first database
    // have to be taken back. The sizes of 1 and the latitude of 0 differ from the first values, so
    // an overwrite would show.
    second.created = local(2024, 4, 2);
    second.width = 1;
    second.height = 1;
    second.latitude = 0;
    AssetMeta secondVideo = asset("IMG_0002.MOV");
    secondVideo.trashed = true;
    secondVideo.duration = 99;
    // No albums are passed, so the photo's album 7 must be removed, not merely left without
    // additions.
    DeviceProviderTestAccess::applyDb(device, database({second, secondVideo}));
    EXPECT_FALSE(photo->favorite || photo->hidden);
    EXPECT_EQ(photo->created, local(2024, 4, 2));
    EXPECT_EQ(photo->width, 4032);
    EXPECT_EQ(photo->height, 3024);
    EXPECT_EQ(photo->latitude, 35.7);
    EXPECT_TRUE(photo->albumIds.isEmpty());
    EXPECT_TRUE(video->trashed);
    EXPECT_EQ(video->duration, 3.5);
}

TEST(ApplyDb, MissingFilesCountAssetsWithoutFileUnlessTrashed) {
    DeviceProvider device(nullptr);
    DeviceProviderTestAccess::setLibrary(device, {makeItem("IMG_0001.JPG", MediaType::photo, std::nullopt)});
    AssetMeta gone = asset("IMG_0002.JPG");
    AssetMeta goneTrashed = asset("IMG_0003.JPG");
    goneTrashed.trashed = true;
    AssetMeta otherFolder = asset("IMG_0001.JPG");
    // The helper writes the 100APPLE folder, so the key is replaced afterwards. The file name
    // equals that of the scanned item, which shows that matching goes by the whole path.
    otherFolder.key = "DCIM/101APPLE/IMG_0001.JPG";
    DeviceProviderTestAccess::applyDb(device, database({asset("IMG_0001.JPG"), gone, goneTrashed, otherFolder}));
    // Of four assets, 100APPLE/IMG_0001.JPG has its file and IMG_0003.JPG is trashed. IMG_0002.JPG
    // and the one in 101APPLE remain, which makes 2.
    EXPECT_EQ(device.missingFiles(), 2);
}
