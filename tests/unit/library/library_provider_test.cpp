/*
 * Checks which scanned items the library shows and counts, and how selection and imported marks
 * follow changes in the device session. Tests write items, database or phone into the session,
 * whose changed signal leads the provider to update its own state. The visible list is computed
 * when asked for and then kept, so a test about recomputing calls visible() first and compares
 * computeCount afterwards. Selection and imported marks are sets of paths, which lets them outlive
 * the item objects of one scan.
 */
#include "providers/library_provider.h"

#include "core/async/virtual_clock.h"
#include "library_fixture.h"
#include "support/fake_afc_backend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using corvane::test::local;
using corvane::test::makeItem;
using corvane::test::names;

namespace {

// A small camera roll with one item for each rule of the visible list:
//   IMG_0001.HEIC  photo, favourite, in user album 5         2024-03-10 10:00
//   IMG_0002.HEIC  live photo whose motion video is IMG_0002.MOV 2024-03-11
//   IMG_0003.MOV   video, hidden, in album 5 and the Hidden album 2024-02-01
//   IMG_0004.JPG   trashed, in Recently Deleted              2024-01-05
//   IMG_0005.PNG   no date at all
//   IMG_0006.JPG   only a file date, the last millisecond of 2024-03-10
//   img_0007.jpg   the last millisecond of 2024-03-09
struct Library {
    // The sizes are all different, so a sort by size has one right order, and so do the dates of
    // the items that can be visible.
    Library() {
        auto p1 = makeItem("IMG_0001.HEIC", MediaType::photo, local(2024, 3, 10, 10), 500);
        p1->favorite = true;
        auto p2 = makeItem("IMG_0002.HEIC", MediaType::livePhoto, local(2024, 3, 11), 700);
        // setLibrary places the items without running applyDb, so the flags a database would set,
        // and both sides of this live photo pair, are written by hand.
        p2->pairedVideo = QStringLiteral("/DCIM/100APPLE/IMG_0002.MOV");
        auto v2 = makeItem("IMG_0002.MOV", MediaType::video, local(2024, 3, 11), 300);
        v2->isPairedVideo = true;
        auto v3 = makeItem("IMG_0003.MOV", MediaType::video, local(2024, 2, 1), 9000);
        v3->hidden = true;
        auto p4 = makeItem("IMG_0004.JPG", MediaType::photo, local(2024, 1, 5), 100);
        p4->trashed = true;
        auto p5 = makeItem("IMG_0005.PNG", MediaType::photo, std::nullopt, 200);
        auto p6 = makeItem("IMG_0006.JPG", MediaType::photo, std::nullopt, 800);
        p6->modified = local(2024, 3, 10, 23, 59, 59, 999);
        auto p7 = makeItem("img_0007.jpg", MediaType::photo, local(2024, 3, 9, 23, 59, 59, 999), 600);
        items = {p1, p2, v2, v3, p4, p5, p6, p7};

        auto database = std::make_shared<PhotoDatabase>();
        // The items' albumIds stay unfilled, so an album scope has to find its items through these
        // keys. They are paths without the leading slash.
        database->albums = {
            Album{5, "Trip", AlbumKind::user, {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0003.MOV"}, {}},
            Album{-1, "Hidden", AlbumKind::hidden, {"DCIM/100APPLE/IMG_0003.MOV"}, {}},
            Album{-3, "Recently Deleted", AlbumKind::recentlyDeleted, {"DCIM/100APPLE/IMG_0004.JPG"}, {}},
        };
        // Kept in the fixture so that a test can stage a rescan with the same database, or swap
        // the database while the items stay.
        db = database;
        DeviceProviderTestAccess::setLibrary(device, items, db);
    }

    // Declared before the library, which holds a pointer to it and so must be destroyed first.
    // Both exist before the constructor body places the items.
    DeviceProvider device{nullptr};
    LibraryProvider library{&device, nullptr};
    QList<MediaItemPtr> items;
    std::shared_ptr<const PhotoDatabase> db;
};

struct VisibleCase {
    const char* name;
    std::function<void(LibraryProvider&)> setup;
    QStringList expected;
};

}  // namespace

TEST(LibraryProvider, VisibleListFollowsScopeFiltersAndSort) {
    // The first case is the base for the rest: 11 March, 10 March at 23:59:59.999 from the file
    // date, 10 March at 10:00, 9 March, 1 February, then the undated item. In the one-day case the
    // start hour of 15 is later than the end hour of 8. Since the hours are dropped, the items of
    // 10 March at 10:00 and at its last millisecond are in, while the last millisecond of 9 March
    // is out.
    const VisibleCase cases[] = {
        {"newest: undated last, motion video and trashed never", [](LibraryProvider&) {},
         {"IMG_0002.HEIC", "IMG_0006.JPG", "IMG_0001.HEIC", "img_0007.jpg", "IMG_0003.MOV", "IMG_0005.PNG"}},
        {"oldest: undated first", [](LibraryProvider& l) { l.setSort(SortMode::oldest); },
         {"IMG_0005.PNG", "IMG_0003.MOV", "img_0007.jpg", "IMG_0001.HEIC", "IMG_0006.JPG", "IMG_0002.HEIC"}},
        {"name by code units: upper case first", [](LibraryProvider& l) { l.setSort(SortMode::name); },
         {"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.MOV", "IMG_0005.PNG", "IMG_0006.JPG", "img_0007.jpg"}},
        {"size descending", [](LibraryProvider& l) { l.setSort(SortMode::size); },
         {"IMG_0003.MOV", "IMG_0006.JPG", "IMG_0002.HEIC", "img_0007.jpg", "IMG_0001.HEIC", "IMG_0005.PNG"}},
        {"all without hidden", [](LibraryProvider& l) { l.setShowHidden(false); },
         {"IMG_0002.HEIC", "IMG_0006.JPG", "IMG_0001.HEIC", "img_0007.jpg", "IMG_0005.PNG"}},
        {"videos", [](LibraryProvider& l) { l.setScope(LibraryScope::videos); }, {"IMG_0003.MOV"}},
        {"videos without hidden",
         [](LibraryProvider& l) {
             // IMG_0003.MOV is the one video that can be visible, as the other MOV is the motion
             // half of a live photo. It is hidden, so turning hidden items off empties the scope.
             l.setScope(LibraryScope::videos);
             l.setShowHidden(false);
         },
         {}},
        {"hidden scope shows hidden items with showHidden off",
         [](LibraryProvider& l) {
             // The hidden scope overrides this setting. Applying it would leave the scope empty
             // for good.
             l.setShowHidden(false);
             l.setScope(LibraryScope::hidden);
         },
         {"IMG_0003.MOV"}},
        {"favourites", [](LibraryProvider& l) { l.setScope(LibraryScope::favorites); }, {"IMG_0001.HEIC"}},
        {"user album", [](LibraryProvider& l) { l.setScope(LibraryScope::album, 5); },
         {"IMG_0001.HEIC", "IMG_0003.MOV"}},
        {"built-in Hidden album empty while showHidden is off",
         [](LibraryProvider& l) {
             // Unlike the hidden scope, the built-in album obeys showHidden, so the same item is
             // shown in one and left out of the other.
             l.setShowHidden(false);
             l.setScope(LibraryScope::album, -1);
         },
         {}},
        {"trashed only in Recently Deleted", [](LibraryProvider& l) { l.setScope(LibraryScope::album, -3); },
         {"IMG_0004.JPG"}},
        {"unknown album shows nothing", [](LibraryProvider& l) { l.setScope(LibraryScope::album, 99); }, {}},
        {"album scope without an id shows nothing", [](LibraryProvider& l) { l.setScope(LibraryScope::album); },
         {}},
        {"type photos keeps live photos", [](LibraryProvider& l) { l.setTypeFilter(TypeFilter::photos); },
         {"IMG_0002.HEIC", "IMG_0006.JPG", "IMG_0001.HEIC", "img_0007.jpg", "IMG_0005.PNG"}},
        {"type live", [](LibraryProvider& l) { l.setTypeFilter(TypeFilter::live); }, {"IMG_0002.HEIC"}},
        {"only favourites", [](LibraryProvider& l) { l.setOnlyFavorites(true); }, {"IMG_0001.HEIC"}},
        {"only new leaves out the imported",
         [](LibraryProvider& l) {
             // Imported paths carry the leading slash, as item paths do and album keys do not.
             l.setImportedPaths({"/DCIM/100APPLE/IMG_0002.HEIC", "/DCIM/100APPLE/IMG_0005.PNG"});
             l.setOnlyNew(true);
         },
         {"IMG_0006.JPG", "IMG_0001.HEIC", "img_0007.jpg", "IMG_0003.MOV"}},
        {"one day is 00:00:00.000 to 23:59:59.999 local, file date counts, undated dropped",
         [](LibraryProvider& l) { l.setDateRange(local(2024, 3, 10, 15), local(2024, 3, 10, 8)); },
         {"IMG_0006.JPG", "IMG_0001.HEIC"}},
        {"open start", [](LibraryProvider& l) { l.setDateRange(std::nullopt, local(2024, 2, 1, 0)); },
         {"IMG_0003.MOV"}},
        {"query trimmed and case-insensitive", [](LibraryProvider& l) { l.setQuery("  IMG_0007 "); },
         {"img_0007.jpg"}},
        {"query matches the name only", [](LibraryProvider& l) { l.setQuery("100apple"); }, {}},
    };
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the filters of one from leaking into the next.
        Library fixture;
        c.setup(fixture.library);
        EXPECT_EQ(names(fixture.library.visible()), c.expected);
    }
}

TEST(LibraryProvider, CountsIgnoreFiltersTrashedAndMotionVideos) {
    Library f;
    f.library.setScope(LibraryScope::favorites);
    f.library.setQuery("nothing matches");
    // Eight items less the trashed IMG_0004.JPG and the motion video IMG_0002.MOV. The scope and
    // the query above would leave nothing visible, so a count taken from the visible list would be
    // 0.
    EXPECT_EQ(f.library.totalCount(), 6);
    EXPECT_EQ(f.library.videoCount(), 1);  // the live photo's motion video is not counted
    EXPECT_EQ(f.library.favoriteCount(), 1);
    EXPECT_EQ(f.library.hiddenCount(), 1);
    EXPECT_EQ(f.library.albumsWithItemsCount(), 2);  // Recently Deleted holds only a trashed item
}

TEST(LibraryProvider, HasActiveFilters) {
    const struct {
        const char* name;
        std::function<void(LibraryProvider&)> setup;
        bool expected;
    } cases[] = {
        {"defaults", [](LibraryProvider&) {}, false},
        {"showHidden off in all", [](LibraryProvider& l) { l.setShowHidden(false); }, true},
        {"showHidden off in hidden",
         [](LibraryProvider& l) {
             // Turning hidden items off counts as a filter where it takes something away. The
             // hidden scope ignores the setting, so there it does not count.
             l.setShowHidden(false);
             l.setScope(LibraryScope::hidden);
         },
         false},
        {"type", [](LibraryProvider& l) { l.setTypeFilter(TypeFilter::videos); }, true},
        {"favourites", [](LibraryProvider& l) { l.setOnlyFavorites(true); }, true},
        {"only new", [](LibraryProvider& l) { l.setOnlyNew(true); }, true},
        {"end date only", [](LibraryProvider& l) { l.setDateRange(std::nullopt, local(2024, 1, 1)); }, true},
        {"blank query", [](LibraryProvider& l) { l.setQuery("   "); }, false},
        {"cleared",
         [](LibraryProvider& l) {
             l.setQuery("x");
             l.setTypeFilter(TypeFilter::live);
             l.setShowHidden(false);
             l.setOnlyNew(true);
             l.setDateRange(local(2024, 1, 1), local(2024, 2, 1));
             // The sort is changed as well, although clearFilters leaves it alone. The expected
             // false therefore also shows that a sort is not a filter.
             l.setSort(SortMode::name);
             l.clearFilters();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library f;
        c.setup(f.library);
        EXPECT_EQ(f.library.hasActiveFilters(), c.expected);
    }
}

TEST(LibraryProvider, DateRangeCoversWholeLocalDays) {
    Library f;
    // The start moves back from 15:30 to midnight and the end forward from 01:00 to the last
    // millisecond of its day. Items on the end day are thus inside the range whatever their hour.
    f.library.setDateRange(local(2024, 3, 10, 15, 30), local(2024, 3, 12, 1));
    EXPECT_EQ(f.library.from(), local(2024, 3, 10, 0, 0, 0, 0));
    EXPECT_EQ(f.library.to(), local(2024, 3, 12, 23, 59, 59, 999));
    f.library.clearDateRange();
    EXPECT_FALSE(f.library.from());
    EXPECT_FALSE(f.library.to());
}

TEST(LibraryProvider, ClearFiltersKeepsScopeAndSort) {
    Library f;
    f.library.setScope(LibraryScope::album, 5);
    f.library.setSort(SortMode::size);
    f.library.setOnlyFavorites(true);
    f.library.clearFilters();
    EXPECT_EQ(f.library.scope(), LibraryScope::album);
    EXPECT_EQ(f.library.albumId(), 5);
    EXPECT_EQ(f.library.sort(), SortMode::size);
    EXPECT_FALSE(f.library.onlyFavorites());
    // Cleared means on for showHidden, while the other switches are cleared to off.
    EXPECT_TRUE(f.library.showHidden());
    ASSERT_NE(f.library.currentAlbum(), nullptr);
    EXPECT_EQ(f.library.currentAlbum()->title, "Trip");
    // An album id given with a scope other than album is dropped, so no stale album stays current.
    f.library.setScope(LibraryScope::all, 5);
    EXPECT_FALSE(f.library.albumId());
    EXPECT_EQ(f.library.currentAlbum(), nullptr);
}

TEST(LibraryProvider, SelectionOperations) {
    Library f;
    LibraryProvider& l = f.library;
    // The comma operator runs visible() first, so the list is already computed when the count is
    // read. The last checks of this test could otherwise see that first computation as a change.
    const int computed = (l.visible(), l.computeCount());
    const int revision = l.revision();
    QSignalSpy changed(&l, &LibraryProvider::changed);
    const MediaItem& newest = *l.visible()[0];  // IMG_0002.HEIC
    const MediaItem& third = *l.visible()[2];   // IMG_0001.HEIC
    const MediaItem& motion = *f.items[2];      // IMG_0002.MOV, never visible

    // A range with an invisible end does nothing, not even notify.
    l.selectRange(newest, motion);
    EXPECT_TRUE(l.selection().isEmpty());
    EXPECT_EQ(changed.count(), 0);

    // Either direction selects the same span, both ends included.
    l.selectRange(third, newest);
    const QSet<QString> span = l.selection();
    // The span is IMG_0002.HEIC, IMG_0006.JPG and IMG_0001.HEIC, the first three in newest order.
    // The selection is a set, so comparing it with the second one ignores the direction it was
    // made in.
    EXPECT_EQ(span.size(), 3);
    l.clearSelection();
    l.selectRange(newest, third);
    EXPECT_EQ(l.selection(), span);
    EXPECT_FALSE(l.selectionMode());  // a range does not switch the mode on by itself

    // Toggling the last selected item ends selection mode.
    l.clearSelection();
    l.setSelectionModeQuietly(true);
    l.toggle(third);
    EXPECT_TRUE(l.isSelected(third));
    EXPECT_TRUE(l.selectionMode());
    l.toggle(third);
    EXPECT_FALSE(l.isSelected(third));
    EXPECT_FALSE(l.selectionMode());

    // Selecting all visible sets the mode; selected items come in device order.
    l.selectAllVisible();
    EXPECT_TRUE(l.selectionMode());
    EXPECT_EQ(names(l.selectedItems()), QStringList({"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.MOV",
                                                     "IMG_0005.PNG", "IMG_0006.JPG", "img_0007.jpg"}));
    // The sum is 11800. The live photo adds its own 700, but the 300 of its motion video is not
    // included.
    EXPECT_EQ(l.selectedBytes(), 500 + 700 + 9000 + 200 + 800 + 600);
    // Leaving selection mode drops the selection with it, so no invisible selection remains.
    l.setSelectionMode(false);
    EXPECT_TRUE(l.selection().isEmpty());

    // None of this recomputed the visible list or bumped the revision.
    EXPECT_EQ(l.computeCount(), computed);
    EXPECT_EQ(l.revision(), revision);
}

TEST(LibraryProvider, RescanKeepsSelectionOfSurvivingPaths) {
    Library f;
    LibraryProvider& l = f.library;
    l.setSelectionModeQuietly(true);
    l.toggle(*f.items[0]);  // IMG_0001.HEIC
    l.toggle(*f.items[3]);  // IMG_0003.MOV
    const int revision = l.revision();

    // A new list (as a rescan makes) without IMG_0003.MOV.
    QList<MediaItemPtr> rescanned;
    // Each survivor is copied into a new object with the same path, as a real rescan would do. A
    // selection held by pointer would be lost here, one held by path is not.
    for (const MediaItemPtr& item : f.items)
        if (item->name != "IMG_0003.MOV")
            rescanned.append(std::make_shared<MediaItem>(*item));
    DeviceProviderTestAccess::setLibrary(f.device, rescanned, f.db);
    EXPECT_EQ(l.selection(), QSet<QString>({"/DCIM/100APPLE/IMG_0001.HEIC"}));
    EXPECT_TRUE(l.selectionMode());
    EXPECT_GT(l.revision(), revision);

    // This removes IMG_0001.HEIC, the last item still selected. The device holds its own copy of
    // the list, so nothing changes there until the next setLibrary. An emptied selection ends the
    // mode, just as toggling the last item off does.
    rescanned.removeFirst();
    DeviceProviderTestAccess::setLibrary(f.device, rescanned, f.db);
    EXPECT_TRUE(l.selection().isEmpty());
    EXPECT_FALSE(l.selectionMode());
}

TEST(LibraryProvider, DeviceNotificationsWithoutChangesRecomputeNothing) {
    Library f;
    LibraryProvider& l = f.library;
    // Fills the kept list before the counters are read, so the loop below starts from a settled
    // state.
    l.visible();
    const int computed = l.computeCount();
    const int revision = l.revision();
    QSignalSpy changed(&l, &LibraryProvider::changed);
    for (int i = 0; i < 1000; ++i) {
        // notify emits the signal without raising the device's libraryRevision. The provider has
        // to pass the signal on, since a listener may care about other device state, but it must
        // keep its list.
        DeviceProviderTestAccess::notify(f.device);
        l.visible();
    }
    EXPECT_EQ(changed.count(), 1000);  // passed on every time
    EXPECT_EQ(l.revision(), revision);
    EXPECT_EQ(l.computeCount(), computed);

    // The same list with a new database is a change.
    DeviceProviderTestAccess::setLibrary(f.device, f.items, std::make_shared<PhotoDatabase>());
    l.visible();
    EXPECT_EQ(l.computeCount(), computed + 1);
}

namespace {
// Full paths with the leading slash, the form in which selection and imported marks are kept.
const QString kImg1 = QStringLiteral("/DCIM/100APPLE/IMG_0001.HEIC");
const QString kImg2 = QStringLiteral("/DCIM/100APPLE/IMG_0002.HEIC");
const QString kImg3 = QStringLiteral("/DCIM/100APPLE/IMG_0003.MOV");
const QString kImg5 = QStringLiteral("/DCIM/100APPLE/IMG_0005.PNG");
}  // namespace

TEST(LibraryProvider, NewCountAndSelectNewFollowTheVisibleList) {
    Library f;
    LibraryProvider& l = f.library;
    // Nothing known to be imported: everything visible is new.
    EXPECT_EQ(l.newCount(), 6);
    // GONE.JPG matches no scanned item and must not lower the count: six visible less IMG_0001 and
    // IMG_0003 leaves 4.
    l.setImportedPaths({kImg1, kImg3, QStringLiteral("/DCIM/100APPLE/GONE.JPG")});
    EXPECT_TRUE(l.isImported(kImg1));
    EXPECT_FALSE(l.isImported(kImg2));
    EXPECT_EQ(l.newCount(), 4);
    // This counts within the given paths, not the visible list: IMG_0002 and IMG_0005 of the four
    // are new.
    EXPECT_EQ(l.notImportedCount({kImg1, kImg2, kImg3, kImg5}), 2);

    // The count follows the other filters and leaves the new-only filter out.
    l.setDateRange(local(2024, 3, 10), local(2024, 3, 11));  // IMG_0002, IMG_0006, IMG_0001
    // The range leaves three items, and IMG_0001 among them is imported.
    EXPECT_EQ(l.newCount(), 2);
    l.setOnlyNew(true);
    // The visible list falls from 3 to 2 under the filter while newCount stays at 2, so a caller
    // can show the same number whether the filter is on or off.
    EXPECT_EQ(l.visibleCount(), 2);
    EXPECT_EQ(l.newCount(), 2);

    // "Select new" replaces the selection with the visible new items only.
    l.setOnlyNew(false);
    l.setSelectionModeQuietly(true);
    // An imported item is selected beforehand, so the next call has something it must throw out.
    l.togglePath(kImg1);
    l.selectNewVisible();
    EXPECT_TRUE(l.selectionMode());
    // The date range is still in force, which keeps the new items IMG_0005.PNG and img_0007.jpg
    // out of the selection.
    EXPECT_EQ(names(l.selectedItems()), QStringList({"IMG_0002.HEIC", "IMG_0006.JPG"}));
    // With nothing new in view the selection ends.
    l.setImportedPaths({kImg1, kImg2, QStringLiteral("/DCIM/100APPLE/IMG_0006.JPG")});
    l.selectNewVisible();
    EXPECT_TRUE(l.selection().isEmpty());
    EXPECT_FALSE(l.selectionMode());
}

TEST(LibraryProvider, ImportedChangesRecomputeTheListOnlyUnderTheNewFilter) {
    // Declared before the fixture so that it is in place when the provider starts a delay and is
    // still there when the provider is destroyed. Delayed notifications come when the test
    // advances it.
    VirtualClock clock;
    Library f;
    LibraryProvider& l = f.library;
    l.visible();
    const int computed = l.computeCount();
    const int revision = l.revision();
    QSignalSpy changed(&l, &LibraryProvider::changed);
    QSignalSpy imported(&l, &LibraryProvider::importedChanged);

    // A whole set notifies at once; the same set again does nothing.
    l.setImportedPaths({kImg1});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(imported.count(), 1);
    l.setImportedPaths({kImg1});
    EXPECT_EQ(changed.count(), 1);

    // Marks change the state at once and notify once per gathering delay.
    l.markImported(kImg2);
    l.markImported(kImg2);
    l.markImported(kImg5);
    l.unmarkImported(kImg1);
    l.unmarkImported(kImg3);  // never imported: nothing to do
    // Starting from IMG_0001, two marks and one unmark give this set. The state is right before
    // any notification, so newCount is already 6 - 2 = 4.
    EXPECT_EQ(l.importedPaths(), QSet<QString>({kImg2, kImg5}));
    EXPECT_EQ(l.newCount(), 4);
    EXPECT_EQ(changed.count(), 1);
    // Advancing by exactly the delay is enough. The five calls above share one notification, which
    // spares the views an update for each file during an import.
    clock.advance(std::chrono::milliseconds(LibraryProvider::kMarkDelayMs));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(imported.count(), 2);
    // Nothing further arrives, so the repeated mark and the pointless unmark left no second delay
    // running.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(changed.count(), 2);
    l.visible();
    // Without the new-only filter, marks cannot change which items are visible, so the kept list
    // and its revision stay valid.
    EXPECT_EQ(l.revision(), revision);
    EXPECT_EQ(l.computeCount(), computed);

    // Under the filter a mark takes the item out of the list at once.
    l.setOnlyNew(true);
    EXPECT_EQ(names(l.visible()), QStringList({"IMG_0006.JPG", "IMG_0001.HEIC", "img_0007.jpg", "IMG_0003.MOV"}));
    // The clock is not advanced before the next read. The list has to be out of date from the
    // moment of the mark, not from the later notification, or an imported item would still be
    // shown.
    l.markImported(kImg1);
    EXPECT_EQ(names(l.visible()), QStringList({"IMG_0006.JPG", "img_0007.jpg", "IMG_0003.MOV"}));
    // IMG_0001, IMG_0002 and IMG_0005 are imported now, which leaves 3 of 6.
    EXPECT_EQ(l.newCount(), 3);
}

TEST(LibraryProvider, ClosingTheLibraryOrOpeningAnotherPhoneForgetsImported) {
    Library f;
    LibraryProvider& l = f.library;
    // A library counts as open when the session has a backend, so any backend object will do.
    auto phone = std::make_shared<test::FakeAfcBackend>();
    DeviceProviderTestAccess::setSelectedUdid(f.device, "phone-a");
    // The set may come before the session's notification of the open library.
    l.setImportedPaths({kImg1});
    DeviceProviderTestAccess::setOpenLibrary(f.device, phone, DeviceInfo{});
    EXPECT_TRUE(l.isImported(kImg1));
    // A rescan keeps it.
    DeviceProviderTestAccess::setLibrary(f.device, f.items, f.db);
    EXPECT_TRUE(l.isImported(kImg1));

    QSignalSpy imported(&l, &LibraryProvider::importedChanged);
    // The backend stays open and just the phone's id changes. That alone has to drop the marks,
    // because the same path on another phone is another file.
    DeviceProviderTestAccess::setSelectedUdid(f.device, "phone-b");
    EXPECT_FALSE(l.isImported(kImg1));
    EXPECT_EQ(imported.count(), 1);

    l.setImportedPaths({kImg2});
    l.setOnlyNew(true);
    // One of the six visible items is marked for the new phone, so the filter leaves 5.
    EXPECT_EQ(l.visibleCount(), 5);
    // Closing clears the marks while the new-only filter stays on. With nothing marked, the filter
    // takes nothing away and the six items are back, so the list must be recomputed although the
    // items did not change.
    DeviceProviderTestAccess::setOpenLibrary(f.device, nullptr, std::nullopt);
    EXPECT_TRUE(l.importedPaths().isEmpty());
    EXPECT_EQ(l.visibleCount(), 6);
    // One signal each for the change of phone, the set made for the new phone and the closing.
    EXPECT_EQ(imported.count(), 3);
}
