// The albums screen in the running application: the groups and their cards
// built from the loaded Photos database and the scanned items, the empty
// state, and opening an album in the gallery.
#include "ui/gallery/gallery_fixture.h"

#include "core/utils/format.h"
#include "ui/controls/album_list_model.h"

#include <QAbstractItemModelTester>

namespace corvane {
namespace {

QString tr(const char* key, const QVariantMap& args = {}) { return Localization::instance()->translate(key, args); }

// Upper-cases the name only: "img_2.jpg" gives "DCIM/100APPLE/IMG_2.JPG". Members and covers both
// pass through here, so their keys agree in form.
QString keyOf(const QString& name) { return "DCIM/100APPLE/" + name.toUpper(); }

// The cover is a bare file name like those in `names`. It is not added to the members, and without
// one coverKey keeps its default.
Album album(qint64 id, AlbumKind kind, const QString& title, const QStringList& names,
            std::optional<QString> cover = std::nullopt) {
    Album a;
    a.id = id;
    a.kind = kind;
    a.title = title;
    for (const QString& name : names)
        a.assetKeys.insert(keyOf(name));
    if (cover)
        a.coverKey = keyOf(*cover);
    return a;
}

class AlbumsScreen : public GalleryFixture {
protected:
    // The library: the scan found IMG_1..IMG_4; the database also knows
    // IMG_9, whose file the scan did not find.
    void show(QList<Album> albums) {
        auto db = std::make_shared<PhotoDatabase>();
        db->albums = std::move(albums);
        db->parsedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 30));
        QList<MediaItemPtr> items;
        // IMG_1 to IMG_4 are dated 1 to 4 February 2024, so each item has a day of its own.
        for (int i = 1; i <= 4; ++i)
            items << dated(QStringLiteral("IMG_%1.JPG").arg(i), QDate(2024, 2, i));
        DeviceProviderTestAccess::setLibrary(*device_, items, db);
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
        go("albums");
        // A fatal failure here ends show() only; the calling test goes on to its own checks.
        ASSERT_TRUE(QTest::qWaitFor([this] { return find("albumsScreen") != nullptr; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return find("connectScreen") == nullptr; }, 3000));
        settle();
    }

    // The visible cards of a group, in order.
    QList<QQuickItem*> cards(const QString& section) const {
        QList<QObject*> found;
        collect(find(section), "albumCard", found);
        QList<QQuickItem*> out;
        // isVisible() is also false under a hidden parent, so a hidden group yields an empty list
        // even if its cards still exist.
        for (QObject* o : found)
            if (auto* it = qobject_cast<QQuickItem*>(o); it && it->isVisible())
                out << it;
        return out;
    }
    QStringList titles(const QString& section) const {
        QStringList out;
        for (QQuickItem* card : cards(section))
            out << findIn(card, "albumTitle")->property("text").toString();
        return out;
    }
    // The first visible card with this title, or null when the group has none.
    QQuickItem* card(const QString& section, const QString& title) const {
        for (QQuickItem* c : cards(section))
            if (findIn(c, "albumTitle")->property("text").toString() == title)
                return c;
        return nullptr;
    }
    // An empty path stands for a card without a visible cover, whatever item the hidden cover
    // still holds.
    static QString coverPath(QQuickItem* card) {
        auto* cover = qobject_cast<QQuickItem*>(findIn(card, "albumCover"));
        return cover && cover->isVisible() ? cover->property("item").toMap().value("path").toString() : QString();
    }
    // A missing item counts as not visible, so a check for false does not prove that the item
    // exists.
    bool visible(const QString& name) const {
        auto* it = qobject_cast<QQuickItem*>(find(name));
        return it && it->isVisible();
    }
};

// Shows two sets of albums one after the other in the same window, so the second pass also covers
// a changed database. The checks after the loop read what the second case left on screen, as only
// that case has Trip and Lost.
TEST_F(AlbumsScreen, GroupsCardsCoversAndCounts) {
    struct Case {
        const char* name;
        QList<Album> albums;
        QStringList builtin;
        QStringList user;
        QStringList smart;
    };
    const Album hidden = album(-1, AlbumKind::hidden, "Hidden", {"IMG_2.JPG"});
    // Favorites has no assets, yet its card is expected: an empty built-in album is still listed
    // when the database has it.
    const Album favorites = album(-2, AlbumKind::favorites, "Favorites", {});
    const Album trash = album(-3, AlbumKind::recentlyDeleted, "Recently Deleted", {"IMG_9.JPG"});
    // The keys sort as IMG_3, IMG_4, IMG_9. IMG_9 is the chosen cover but has no scanned item, so
    // the cover falls to IMG_3 while the count stays 3.
    const Album trip = album(5, AlbumKind::user, "Trip", {"IMG_4.JPG", "IMG_3.JPG", "IMG_9.JPG"}, "IMG_9.JPG");
    const Album lost = album(6, AlbumKind::user, "Lost", {"IMG_9.JPG"});
    const Album selfies = album(7, AlbumKind::smart, "Selfies", {"IMG_1.JPG"}, "IMG_1.JPG");
    // A folder is no album to open: it is passed in the first case and expected in none of the
    // three groups.
    const Album folder = album(8, AlbumKind::folder, "Trips", {});
    const Case cases[] = {
        {"no trashed assets, no user albums", {hidden, favorites, selfies, folder}, {"Hidden", "Favorites"}, {}, {"Selfies"}},
        {"all three groups", {hidden, favorites, trash, trip, lost, selfies},
         {"Hidden", "Favorites", "Recently Deleted"}, {"Trip", "Lost"}, {"Selfies"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.albums);
        EXPECT_FALSE(visible("albumsEmpty"));
        EXPECT_EQ(titles("albumsBuiltin"), c.builtin);
        EXPECT_EQ(titles("albumsUser"), c.user);
        EXPECT_EQ(titles("albumsSmart"), c.smart);
        // The group itself must hide when it has no cards; the first case has no user albums and
        // covers this.
        EXPECT_EQ(visible("albumsUser"), !c.user.isEmpty());
        EXPECT_EQ(find("albumsLoadButton")->property("text").toString(), tr("albums.reload"));
    }

    // The cover item is not found: the first found asset in text order.
    EXPECT_EQ(coverPath(card("albumsUser", "Trip")), "/DCIM/100APPLE/IMG_3.JPG");
    // The count includes the asset the scan did not find.
    EXPECT_EQ(findIn(card("albumsUser", "Trip"), "albumCount")->property("text").toString(),
              tr("albums.count", {{"count", "3"}}));
    // Nothing found: the gradient.
    EXPECT_EQ(coverPath(card("albumsUser", "Lost")), QString());
    EXPECT_TRUE(qobject_cast<QQuickItem*>(findIn(card("albumsUser", "Lost"), "albumPlaceholder"))->isVisible());
    EXPECT_EQ(coverPath(card("albumsSmart", "Selfies")), "/DCIM/100APPLE/IMG_1.JPG");
    // Hidden names no cover, so its only member, IMG_2, supplies the picture.
    EXPECT_EQ(coverPath(card("albumsBuiltin", "Hidden")), "/DCIM/100APPLE/IMG_2.JPG");
}

TEST_F(AlbumsScreen, HiddenOpensTheAlbumScopeOnTheBuiltInAlbum) {
    show({album(-1, AlbumKind::hidden, "Hidden", {"IMG_2.JPG"}), album(-2, AlbumKind::favorites, "Favorites", {})});
    // The card is looked up by the translated name, so it is found only if it shows that text.
    click(card("albumsBuiltin", tr("albums.hidden_album")));
    EXPECT_EQ(section(), "photos");
    EXPECT_EQ(library_->scopeName(), "album");
    // The gallery must be scoped by the album's id, here the negative one given to Hidden above.
    EXPECT_EQ(library_->albumId(), std::optional<qint64>(-1));
}

TEST_F(AlbumsScreen, WithoutADatabaseInvitesToLoadIt) {
    // No database is passed: scanned items alone must not be enough to show the album list.
    DeviceProviderTestAccess::setLibrary(*device_, {dated("IMG_1.JPG", QDate(2024, 2, 1))});
    DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
    go("albums");
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("albumsScreen") != nullptr; }, 5000));
    settle();
    EXPECT_TRUE(visible("albumsEmpty"));
    EXPECT_FALSE(visible("albumsList"));
    EXPECT_EQ(find("albumsLoadButton")->property("text").toString(), tr("albums.load"));
    // The button in the empty state and the one that is always looked up as albumsLoadButton lead
    // to the same dialog, hence two equal entries.
    click("albumsEmptyLoad");
    click("albumsLoadButton");
    EXPECT_EQ(dialogNames(), QStringList({"backup", "backup"}));
}

TEST(AlbumListModel, KeepsTheModelContract) {
    AlbumListModel model;
    // Fatal mode aborts the program on a breach of the model rules. The tester is declared after
    // the model, so it goes first and never watches a destroyed one.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setGroup("user");
    model.setGroup("builtin");
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace corvane
