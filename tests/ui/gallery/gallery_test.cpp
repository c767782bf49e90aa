/*
 * Drives the gallery through its window and checks what the user would see: selection, search,
 * month sections, empty views, tile badges, imported marks and thumbnail loading. Most tests open
 * a small library, act by clicks, keys or calls on `library_`, let the interface settle, and then
 * read QML properties by object name. Several walk a table of cases in one window, so state left
 * by one case has to be reset before the next. The late-thumbnail test swaps in its own service
 * and a phone that holds reads back, and the last test calls the section grouping directly without
 * a window.
 */
#include "gallery_fixture.h"

#include "core/utils/format.h"
#include "providers/settings_provider.h"
#include "support/fake_afc_backend.h"
#include "support/wait_for.h"
#include "ui/controls/gallery_grid_model.h"

#include <QAccessible>
#include <QCoroTimer>
#include <QFile>

namespace corvane {
namespace {

using Gallery = GalleryFixture;

// Four photos over two months (A newest), an undated one, in visible order
// A B C D U under the newest-first sort.
QList<MediaItemPtr> smallLibrary() {
    return {GalleryFixture::dated("A.JPG", QDate(2024, 5, 20)), GalleryFixture::dated("B.JPG", QDate(2024, 5, 10)),
            GalleryFixture::dated("C.JPG", QDate(2024, 4, 2)), GalleryFixture::dated("D.JPG", QDate(2024, 4, 1)),
            GalleryFixture::dated("U.JPG", QDate())};
}

// Plays each case's steps in one shared window, then compares selection, dialogs and selection
// mode. The anchor is the item a shift click spans from, and both a plain tap and a ctrl click set
// it.
TEST_F(Gallery, TapsKeysAndTheAnchor) {
    struct Step {
        const char* what;   // "click", "ctrl", "shift", "key", "ctrl+a", "mode"
        const char* arg;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QStringList selected;
        QStringList dialogs;
        bool selectionMode;
    };
    // In the ctrl case the picks are U and then D, so D is the anchor. Shift on B spans backwards
    // over B, C and D in visible order, and U stays from the earlier pick. In the case before it,
    // the tap on A logs the one preview, and the shift click that follows selects without opening
    // another.
    const Case cases[] = {
        {"shift without an anchor opens the preview", {{"shift", "B.JPG"}}, {}, {"preview"}, false},
        {"shift after a plain tap selects from that anchor", {{"click", "A.JPG"}, {"shift", "C.JPG"}},
         {"A.JPG", "B.JPG", "C.JPG"}, {"preview"}, true},
        {"shift after ctrl keeps earlier picks and spans in visible order",
         {{"ctrl", "U.JPG"}, {"ctrl", "D.JPG"}, {"shift", "B.JPG"}}, {"B.JPG", "C.JPG", "D.JPG", "U.JPG"}, {}, true},
        {"a tap in selection mode toggles", {{"mode", ""}, {"click", "C.JPG"}}, {"C.JPG"}, {}, true},
        {"escape with nothing selected ends selection mode", {{"mode", ""}, {"key", "escape"}}, {}, {}, false},
        {"ctrl+a selects every visible item", {{"ctrl+a", ""}},
         {"A.JPG", "B.JPG", "C.JPG", "D.JPG", "U.JPG"}, {}, true},
        {"delete with a selection opens the delete dialog", {{"ctrl", "A.JPG"}, {"key", "delete"}},
         {"A.JPG"}, {"delete"}, true},
        {"backspace without a selection opens nothing", {{"key", "backspace"}}, {}, {}, false},
    };
    // Tall enough for every tile to be in view below the two lines of filters.
    window_->resize(1280, 960);
    open(smallLibrary());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library_->clearSelection();
        // Key steps reach the gallery only while it has the focus, which an earlier click may have
        // moved elsewhere.
        QMetaObject::invokeMethod(find("galleryScreen"), "forceActiveFocus");
        // An anchor left by the case before would give a shift click a start this case never
        // chose.
        find("galleryScreen")->setProperty("anchorPath", "");
        dialogs_->setProperty("names", QVariantList());
        settle();
        for (const Step& s : c.steps) {
            // "key" has no branch of its own: such steps fall through to the last three, which go
            // by `arg`, and whatever is neither escape nor delete presses Backspace.
            const QString what = s.what;
            if (what == "click")
                click(tile(s.arg));
            else if (what == "ctrl")
                click(tile(s.arg), Qt::ControlModifier);
            else if (what == "shift")
                click(tile(s.arg), Qt::ShiftModifier);
            else if (what == "mode")
                click("selectModeButton");
            else if (what == "ctrl+a")
                QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
            else if (QString(s.arg) == "escape")
                QTest::keyClick(window_, Qt::Key_Escape);
            else if (QString(s.arg) == "delete")
                QTest::keyClick(window_, Qt::Key_Delete);
            else
                QTest::keyClick(window_, Qt::Key_Backspace);
            settle();
        }
        EXPECT_EQ(selectedNames(), c.selected);
        EXPECT_EQ(dialogNames(), c.dialogs);
        EXPECT_EQ(library_->selectionMode(), c.selectionMode);
    }
}

// Selects everything first, so that a Backspace reaching the gallery instead of the field would
// have something to delete and would show up in the dialog log.
TEST_F(Gallery, BackspaceInTheSearchFieldEditsTextAndDeletesNothing) {
    open(smallLibrary());
    library_->selectAllVisible();
    click("gallerySearch");
    type("ab");
    QTest::keyClick(window_, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(find("gallerySearch")->property("text").toString(), "a");
    EXPECT_EQ(library_->query(), "a");
    EXPECT_TRUE(dialogNames().isEmpty());
    // Escape there leaves the selection alone too.
    QTest::keyClick(window_, Qt::Key_Escape);
    EXPECT_GT(library_->selectionCount(), 0);
}

// The field is emptied when the query is cleared from outside, but two typed spaces stay in it
// while the query is "". Copying the query back into the field after each edit would swallow a
// space the user is still typing after.
TEST_F(Gallery, SearchFieldFollowsTheQueryButNotItsSpaces) {
    open(smallLibrary());
    click("gallerySearch");
    type("b");
    settle();
    EXPECT_EQ(library_->query(), "b");
    library_->clearFilters();
    settle();
    EXPECT_EQ(find("gallerySearch")->property("text").toString(), "");
    type("  ");
    settle();
    EXPECT_EQ(find("gallerySearch")->property("text").toString(), "  ");
    EXPECT_EQ(library_->query(), "");
}

TEST_F(Gallery, MonthSectionsByOrder) {
    struct Case {
        const char* sort;
        QStringList titles;
    };
    // Expected titles come from the same formatter and translations as the interface; any day of
    // the month would do, as the title holds month and year alone.
    const QString may = Fmt::monthYear(QDateTime(QDate(2024, 5, 1), QTime(12, 0)), false);
    const QString april = Fmt::monthYear(QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false);
    const QString unknown = Localization::instance()->translate("gallery.date_unknown");
    // Undated items come last under newest and first under oldest. Sorting by name or size has no
    // month sections, so no title may be visible.
    const Case cases[] = {
        {"newest", {may, april, unknown}},
        {"oldest", {unknown, april, may}},
        {"name", {}},
        {"size", {}},
    };
    open(smallLibrary());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        library_->setSortByName(c.sort);
        settle();
        // `findAll` returns titles in the order of the item tree, which need not be the order on
        // screen, so each is paired with its scene y and sorted from top to bottom.
        QList<std::pair<double, QString>> shown;
        for (QObject* title : findAll("sectionTitle")) {
            auto* item = qobject_cast<QQuickItem*>(title);
            if (item->isVisible() && item->parentItem()->isVisible())
                shown.append({item->mapToScene({0, 0}).y(), item->property("text").toString()});
        }
        std::sort(shown.begin(), shown.end());
        QStringList titles;
        for (const auto& [y, text] : shown)
            titles << text;
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(Gallery, EmptyViews) {
    struct Case {
        const char* section;
        bool items;
        const char* query;
        const char* shown;
    };
    // The small library has no item marked hidden or favourite, so those two sections are empty
    // although photos exist, and they ask for a backup instead of calling the library empty.
    const Case cases[] = {
        {"photos", false, "", "emptyLibrary"},
        {"hidden", true, "", "emptyNeedsBackup"},
        {"favorites", true, "", "emptyNeedsBackup"},
        {"photos", true, "zzz", "emptyNoMatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + std::string(" ") + c.shown);
        open(c.items ? smallLibrary() : QList<MediaItemPtr>{}, c.section);
        library_->setQuery(c.query);
        settle();
        // Checks all three views each time, so a second one showing beside the right one fails
        // too.
        for (const char* view : {"emptyLibrary", "emptyNeedsBackup", "emptyNoMatch"})
            EXPECT_EQ(find(view)->property("visible").toBool(), QString(view) == c.shown) << view;
        if (QString(c.shown) == "emptyNoMatch") {
            click("clearAllFilters");
            EXPECT_EQ(library_->query(), "");
            EXPECT_FALSE(find("emptyNoMatch")->property("visible").toBool());
        }
        library_->setQuery("");
        // Leaves the gallery so that the next `open` enters its section from another page.
        go("device");
        settle();
    }
}

TEST_F(Gallery, SelectionBarRisesAboveTheMiniProgressBar) {
    open(smallLibrary());
    auto* bar = qobject_cast<QQuickItem*>(find("selectionBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    click(tile("A.JPG"), Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    // Scene y grows downwards, so a bar that has risen has a smaller y and the difference below is
    // positive.
    const double low = bar->mapToScene({0, 0}).y();
    shell_->setProperty("miniBarShown", true);
    // Gives the bar time to finish moving before its place is measured to half a pixel.
    QTest::qWait(400);
    EXPECT_NEAR(low - bar->mapToScene({0, 0}).y(), 76, 0.5);
    click("transferSelected");
    EXPECT_EQ(dialogNames(), QStringList{"transfer"});
    // The interceptor keeps the arguments of the last dialog, so this shows that the transfer
    // dialog was asked for with exactly the selected item.
    const QVariantList args = dialogs_->property("last").toMap().value("items").toList();
    ASSERT_EQ(args.size(), 1);
    EXPECT_EQ(args[0].toMap().value("name").toString(), "A.JPG");
}

TEST_F(Gallery, TileBadgesAndCheck) {
    auto video = dated("CLIP.MOV", QDate(2024, 5, 3), MediaType::video);
    auto live = dated("LIVE.HEIC", QDate(2024, 5, 2), MediaType::livePhoto);
    auto still = dated("STILL.HEIC", QDate(2024, 5, 1));
    auto both = dated("BOTH.JPG", QDate(2024, 4, 30));
    both->favorite = true;
    both->hidden = true;
    open({video, live, still, both});

    auto child = [this](QQuickItem* t, const char* name) { return ShellFixture::findIn(t, name); };
    auto shown = [&](QQuickItem* t, const char* name) { return child(t, name)->property("visible").toBool(); };
    QQuickItem* v = tile("CLIP.MOV");
    ASSERT_NE(v, nullptr);
    // `dated` sets no duration, so the length label falls back to the file's extension.
    EXPECT_EQ(child(v, "videoLength")->property("text").toString(), "MOV");
    QQuickItem* l = tile("LIVE.HEIC");
    EXPECT_TRUE(shown(l, "liveBadge"));
    // A live photo with a HEIC name shows the live badge alone; the still below has the same
    // extension and gets the tag.
    EXPECT_FALSE(shown(l, "heicTag"));
    EXPECT_TRUE(shown(tile("STILL.HEIC"), "heicTag"));
    QQuickItem* b = tile("BOTH.JPG");
    auto* heart = qobject_cast<QQuickItem*>(child(b, "favoriteMark"));
    auto* eye = qobject_cast<QQuickItem*>(child(b, "hiddenMark"));
    EXPECT_TRUE(heart->isVisible() && eye->isVisible());
    EXPECT_LT(heart->mapToScene({0, 0}).x(), eye->mapToScene({0, 0}).x());

    // The check: hidden, then shown on hover, then in selection mode.
    auto* check = qobject_cast<QQuickItem*>(child(b, "tileCheck"));
    EXPECT_EQ(check->opacity(), 0);
    QTest::mouseMove(window_, b->mapToScene({b->width() / 2, b->height() / 2}).toPoint());
    // The fade must be over, because the opacity is compared with exactly 0 or 1.
    QTest::qWait(300);
    EXPECT_EQ(check->opacity(), 1);
    // A point in the window's corner, away from the tile, ends the hover.
    QTest::mouseMove(window_, QPoint(2, 2));
    QTest::qWait(300);
    EXPECT_EQ(check->opacity(), 0);
    library_->setSelectionMode(true);
    QTest::qWait(300);
    EXPECT_EQ(check->opacity(), 1);
    // A tap on the check toggles and makes the item the anchor.
    click(check);
    EXPECT_EQ(selectedNames(), QStringList{"BOTH.JPG"});
    EXPECT_EQ(find("galleryScreen")->property("anchorPath").toString(), both->path);
}

TEST_F(Gallery, ImportedMarksTheNewFilterCountAndSelectNew) {
    open(smallLibrary());
    const QString prefix = "/DCIM/100APPLE/";
    // Marks go by full path, so the prefix has to match the one `dated` builds. With A and C
    // imported, B, D and U are new and the count is 3; marking B later makes it 2.
    library_->setImportedPaths({prefix + "A.JPG", prefix + "C.JPG"});
    settle();
    // Looks the tile up again on each call, since a filter or a rebuilt row can hide it or give it
    // to another item. The result is null when the item has no visible tile.
    auto mark = [this](const char* name) {
        QQuickItem* t = tile(name);
        return t ? qobject_cast<QQuickItem*>(ShellFixture::findIn(t, "importedMark")) : nullptr;
    };
    ASSERT_NE(mark("A.JPG"), nullptr);
    EXPECT_TRUE(mark("A.JPG")->isVisible());
    EXPECT_FALSE(mark("B.JPG")->isVisible());
    const QString importedName = Localization::instance()->translate("gallery.imported_badge");
    QAccessibleInterface* markNode = QAccessible::queryAccessibleInterface(mark("A.JPG"));
    ASSERT_NE(markNode, nullptr);
    EXPECT_EQ(markNode->role(), QAccessible::Graphic);
    EXPECT_EQ(markNode->text(QAccessible::Name), importedName);
    // The tile repeats the mark's name as its description, so assistive tools learn of the import
    // from the tile itself.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tile("A.JPG"))->text(QAccessible::Description), importedName);
    auto newCount = [this] { return find("galleryNewCount")->property("text").toString(); };
    EXPECT_EQ(newCount(), Localization::instance()->translate("gallery.new_count", {{"count", "3"}}));

    // A mark from a running transfer shows on its tile and in the count.
    library_->markImported(prefix + "B.JPG");
    EXPECT_TRUE(QTest::qWaitFor([&] { return mark("B.JPG")->isVisible(); }, 2000));
    EXPECT_EQ(newCount(), Localization::instance()->translate("gallery.new_count", {{"count", "2"}}));

    // The chip keeps only what is new; "select new" takes what is new in view.
    click("onlyNewChip");
    EXPECT_TRUE(library_->onlyNew());
    EXPECT_EQ(tile("A.JPG"), nullptr);
    EXPECT_NE(tile("D.JPG"), nullptr);
    click("onlyNewChip");
    EXPECT_FALSE(library_->onlyNew());
    // "d" leaves just D.JPG in view, so the button takes D and not U, which is new as well but
    // filtered out. Once the query is cleared, the second click brings in U.
    library_->setQuery("d");
    click("selectNewButton");
    EXPECT_EQ(selectedNames(), QStringList({"D.JPG"}));
    library_->setQuery("");
    click("selectNewButton");
    EXPECT_EQ(selectedNames(), QStringList({"D.JPG", "U.JPG"}));
    // Nothing new: the action is off.
    library_->setImportedPaths({prefix + "A.JPG", prefix + "B.JPG", prefix + "C.JPG", prefix + "D.JPG",
                                prefix + "U.JPG"});
    settle();
    EXPECT_FALSE(find("selectNewButton")->property("usable").toBool());
}

// The imported mark shares the bottom row with the kind's badge: at every
// tile size the two never overlap (the badge's text gives way).
TEST_F(Gallery, ImportedMarkNeverOverlapsTheKindBadge) {
    // All three items are favourite, hidden and imported, so the row of marks is at its fullest
    // and leaves the badge the least room.
    auto video = dated("CLIP.MOV", QDate(2024, 5, 3), MediaType::video);
    video->duration = 3725;  // 1:02:05
    video->favorite = true;
    video->hidden = true;
    auto live = dated("LIVE.HEIC", QDate(2024, 5, 2), MediaType::livePhoto);
    live->favorite = true;
    live->hidden = true;
    auto still = dated("STILL.HEIC", QDate(2024, 5, 1));
    still->favorite = true;
    still->hidden = true;
    open({video, live, still});
    library_->setImportedPaths({video->path, live->path, still->path});
    const auto rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    for (const double size : {100.0, 130.0, 320.0}) {
        // The grid size is set asynchronously, so wait for it before settling and measuring.
        test::waitFor(SettingsProvider::instance()->setGridSize(size));
        settle();
        for (const char* name : {"CLIP.MOV", "LIVE.HEIC", "STILL.HEIC"}) {
            SCOPED_TRACE(testing::Message() << name << " at " << size);
            QQuickItem* t = tile(name);
            ASSERT_NE(t, nullptr);
            auto* marks = qobject_cast<QQuickItem*>(ShellFixture::findIn(t, "tileMarks"));
            EXPECT_TRUE(qobject_cast<QQuickItem*>(ShellFixture::findIn(t, "importedMark"))->isVisible());
            for (const char* badge : {"videoBadge", "liveBadge", "heicTag"}) {
                auto* b = qobject_cast<QQuickItem*>(ShellFixture::findIn(t, badge));
                // A tile has the badges of the other kinds too, but invisible; those take part in
                // no overlap.
                if (!b->isVisible())
                    continue;
                // The badge's visible part: its shown children.
                QRectF shownPart;
                // A badge's own box can be wider than what it draws, so the boxes of its visible
                // children are united. The HEIC tag, or a badge without children, is measured
                // whole.
                for (QQuickItem* child : b->childItems())
                    if (child->isVisible())
                        shownPart |= rect(child);
                if (b->childItems().isEmpty() || QString(badge) == "heicTag")
                    shownPart = rect(b);
                // Rectangles that merely touch do not intersect, and neither does a null one, so a
                // badge whose children have all given way passes.
                EXPECT_FALSE(shownPart.intersects(rect(marks))) << badge;
            }
        }
    }
    // At a roomy size the video's length is shown.
    EXPECT_TRUE(ShellFixture::findIn(tile("CLIP.MOV"), "videoLength")->property("visible").toBool());
}

TEST_F(Gallery, TheMemoIsAskedOncePerItem) {
    open(smallLibrary());
    // Five tiles, five requests; a new language rebuilds the rows and reuses
    // the tiles without asking again.
    EXPECT_TRUE(QTest::qWaitFor([] { return ThumbMemo::instance().size() == 5; }, 3000));
    Localization::instance()->setLanguage("fa");
    settle();
    library_->setSortByName("name");
    settle();
    EXPECT_EQ(ThumbMemo::instance().size(), 5);
    // A thumbnail the service could not make leaves the placeholder icon.
    for (QObject* icon : findAll("thumbPlaceholderIcon")) {
        // The icon's own visibility is what the test checks, so the filter looks two parents up to
        // leave out tiles that are not in use.
        if (qobject_cast<QQuickItem*>(icon)->parentItem()->parentItem()->isVisible()) {
            EXPECT_TRUE(icon->property("visible").toBool());
        }
    }
}

// A phone whose thumbnail reads wait until the test lets that path through.
class HeldThumbPhone : public test::FakeAfcBackend {
public:
    QStringList released;
    // The paths are taken by value because the coroutine outlives the call that started it. It
    // looks every 5 ms whether its path was released, and only then hands over to the base class,
    // so a held read leaves no trace in `owners`.
    QCoro::Task<bool> get(QString remote, QString local, const void* owner) override {
        while (!released.contains(remote))
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await FakeAfcBackend::get(remote, local, owner);
    }
};

TEST_F(Gallery, AThumbnailThatArrivesAfterTheTileMovedOnIsDropped) {
    const QList<MediaItemPtr> items = smallLibrary();
    open(items);
    ThumbnailService service(QStringLiteral("gallery-late-test"));
    // Files cached on disk by an earlier run would answer without reading from the phone, and
    // nothing would be held back.
    test::waitFor(service.clearCache());
    HeldThumbPhone phone;
    const auto thumbOf = [](const MediaItemPtr& it) {
        // For A this gives "/PhotoData/Thumbnails/V2/DCIM/100APPLE/A.JPG/5005.JPG". Each file's
        // content is the item's name, so the bytes tell later whose thumbnail was delivered.
        return "/PhotoData/Thumbnails/V2" + it->path + "/5005.JPG";
    };
    for (const MediaItemPtr& it : items)
        phone.files.insert(thumbOf(it), it->name.toUtf8());
    service.setBackend(&phone);
    // The gallery's tiles have already filled the memo for these same paths through `thumbs_`;
    // without clearing it the request could be answered from there and never reach the phone.
    ThumbRequest::setServiceOverride(&service);
    ThumbMemo::instance().clear();

    // The tile shows A, then is reused for B before A's thumbnail came.
    ThumbRequest request;
    request.setPath(items[0]->path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return request.loading(); }, 3000));
    request.setPath(items[1]->path);
    // Empty `owners` confirms that A's read is still held at the moment the request moves on to B.
    ASSERT_TRUE(QTest::qWaitFor([&] { return request.loading() && phone.owners.isEmpty(); }, 3000));
    phone.released << thumbOf(items[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return phone.owners.size() == 1; }, 3000));
    // Leaves A's finished thumbnail time to come back. The request must still be loading with no
    // source, because it now stands for B.
    QTest::qWait(100);
    EXPECT_TRUE(request.loading());
    EXPECT_TRUE(request.source().isEmpty());
    phone.released << thumbOf(items[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return request.status() == ThumbRequest::Status::ready; }, 3000));
    QFile shown(request.source().toLocalFile());
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    EXPECT_EQ(shown.readAll(), QByteArray("B.JPG"));
    // A later look at A gets A's memoised file at once.
    const QUrl second = request.source();
    request.setPath(items[0]->path);
    // A's result was dropped by the request but kept in the memo, so asking for A again changes
    // the source without another wait for the phone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return request.source() != second; }, 3000));
    EXPECT_EQ(request.status(), ThumbRequest::Status::ready);
    EXPECT_TRUE(request.synchronous());
    QFile first(request.source().toLocalFile());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("A.JPG"));
    // `service` is local to this test, so the override returns to the fixture's service before it
    // is destroyed. The memo is cleared because its entries name files that the next call deletes.
    ThumbRequest::setServiceOverride(&thumbs_);
    ThumbMemo::instance().clear();
    test::waitFor(service.clearCache());
}

// The last argument chooses Persian months. The two dates are 16 and 5 Khordad, one section, but
// in the Gregorian calendar they are June and May, two sections.
TEST(GallerySections, PersianTitlesGroupByThePersianMonth) {
    // 5 June and 25 May 2024 both fall in Khordad 1403.
    const QList<MediaItemPtr> items = {GalleryFixture::dated("A.JPG", QDate(2024, 6, 5)),
                                       GalleryFixture::dated("B.JPG", QDate(2024, 5, 25))};
    EXPECT_EQ(GalleryGridModel::groupSections(items, SortMode::newest, true).size(), 1u);
    EXPECT_EQ(GalleryGridModel::groupSections(items, SortMode::newest, false).size(), 2u);
}

}  // namespace
}  // namespace corvane
