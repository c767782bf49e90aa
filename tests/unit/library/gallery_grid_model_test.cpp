/*
 * Turns the library's visible list into grid rows and checks the result: a header for a dated or
 * undated section, then rows holding as many tiles as there are columns. Tests change the library,
 * the width or the device session, and the model answers either by regrouping sections, by
 * re-flowing rows or by reporting changed data. regroupCount and signal spies tell these apart,
 * since a needless regroup gives the same rows. The model needs both a library and a width before
 * it has rows.
 */
#include "ui/controls/gallery_grid_model.h"

#include "core/utils/format.h"
#include "library_fixture.h"
#include "providers/library_provider.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::local;
using corvane::test::makeItem;
using corvane::test::names;

namespace {

// Rows as text: "# title count" for a header, the tile names for a row.
QStringList describe(const GalleryGridModel& model) {
    // A section without a title, such as the undated one, is described by its translation key, so
    // the text does not depend on a loaded language.
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r);
        if (i.data(GalleryGridModel::KindRole).toString() == "header") {
            const QString title = i.data(GalleryGridModel::TitleRole).toString();
            out << "# " + (title.isEmpty() ? i.data(GalleryGridModel::TitleKeyRole).toString() : title) + " " +
                       QString::number(i.data(GalleryGridModel::CountRole).toInt());
        } else {
            QStringList tiles;
            for (const QVariant& item : i.data(GalleryGridModel::ItemsRole).toList())
                tiles << item.toMap().value("name").toString();
            out << tiles.join(' ');
        }
    }
    return out;
}

// The members depend on each other in declaration order: the library points to the device, the
// model to the library and the tester to the model. Destruction runs backwards, so keep this
// order. The dates put C.JPG at midnight on 1 March and D.JPG one minute earlier, on 29 February,
// to pin the month boundary.
struct Grid {
    Grid() {
        QList<MediaItemPtr> items = {
            makeItem("A.JPG", MediaType::photo, local(2024, 3, 20)),
            makeItem("B.JPG", MediaType::photo, local(2024, 3, 2)),
            makeItem("C.JPG", MediaType::photo, local(2024, 3, 1, 0)),
            makeItem("D.JPG", MediaType::photo, local(2024, 2, 29, 23, 59)),
            makeItem("E.PNG", MediaType::photo, std::nullopt),
        };
        // An undated item needs both dates empty, because the library falls back on the file date
        // when there is no creation date.
        items[4]->modified.reset();
        DeviceProviderTestAccess::setLibrary(device, items);
        model.setLibrary(&library);
        // 28 + 2 tiles of at most 160 with 8 between + 28: two columns.
        model.setWidth(28 * 2 + 160 * 2 + 8);
        model.setTileSize(160);
    }
    DeviceProvider device{nullptr};
    LibraryProvider library{&device, nullptr};
    GalleryGridModel model;
    // Built before the constructor body runs, so it also watches the first filling of the model.
    // In Fatal mode a broken index or a wrong signal order ends the run at the spot where it
    // happens.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Expected titles come from the same formatter as the model's, so the tests check the grouping and
// not the wording of a month.
QString month(int y, int m) { return Fmt::monthYear(local(y, m, 1), false); }

}  // namespace

TEST(GalleryGridModel, SectionsByMonthAndUndatedPlacement) {
    Grid g;
    EXPECT_EQ(g.model.columns(), 2);
    EXPECT_DOUBLE_EQ(g.model.cellSize(), 160);
    // March has three photos at two columns, so C.JPG gets a row of its own. A section starts on a
    // new row even when the row before has room left.
    EXPECT_EQ(describe(g.model), QStringList({"# " + month(2024, 3) + " 3", "A.JPG B.JPG", "C.JPG",
                                              "# " + month(2024, 2) + " 1", "D.JPG", "# gallery.date_unknown 1",
                                              "E.PNG"}));
    g.library.setSort(SortMode::oldest);
    EXPECT_EQ(describe(g.model), QStringList({"# gallery.date_unknown 1", "E.PNG", "# " + month(2024, 2) + " 1",
                                              "D.JPG", "# " + month(2024, 3) + " 3", "C.JPG B.JPG", "A.JPG"}));
}

TEST(GalleryGridModel, NoHeadersForNameAndSizeSorts) {
    for (SortMode mode : {SortMode::name, SortMode::size}) {
        Grid g;
        g.library.setSort(mode);
        // Without dates to group by, the five items form one section with no header, laid out as 2
        // + 2 + 1 tiles in three rows.
        EXPECT_EQ(g.model.sectionCount(), 1);
        for (int r = 0; r < g.model.rowCount(); ++r)
            EXPECT_EQ(g.model.index(r).data(GalleryGridModel::KindRole).toString(), "tiles");
        EXPECT_EQ(g.model.rowCount(), 3);
    }
}

TEST(GalleryGridModel, SameMonthSplitByOtherItemsFormsTwoSections) {
    const QList<MediaItemPtr> list = {
        makeItem("A.JPG", MediaType::photo, local(2024, 3, 20)),
        makeItem("B.JPG", MediaType::photo, local(2024, 2, 10)),
        makeItem("C.JPG", MediaType::photo, local(2024, 3, 5)),
    };
    // The list is passed in an order that no date sort would give. Sections are runs of neighbours
    // with the same month, so March, February, March yields three of them and the two March runs
    // are not merged.
    const auto sections = GalleryGridModel::groupSections(list, SortMode::newest, false);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, sections[2].title);
    // The section's first is an index into the list that was passed, here that of C.JPG.
    EXPECT_EQ(sections[2].first, 2);
    // Persian titles come from the Persian calendar formatting.
    const auto fa = GalleryGridModel::groupSections(list, SortMode::newest, true);
    EXPECT_EQ(fa[0].title, Fmt::monthYear(local(2024, 3, 20), true));
}

TEST(GalleryGridModel, RegroupsOnlyWhenTheVisibleListChanges) {
    Grid g;
    const int regrouped = g.model.regroupCount();
    // Width changes re-flow rows without regrouping.
    g.model.setWidth(28 * 2 + 160 * 3 + 8 * 2);
    EXPECT_EQ(g.model.columns(), 3);
    EXPECT_EQ(describe(g.model)[1], "A.JPG B.JPG C.JPG");
    // At 553 the space inside the margins is 497. Three cells would be (497 - 16) / 3, a little
    // over 160, so a fourth column is needed to stay within the tile size.
    g.model.setWidth(28 * 2 + 160 * 3 + 8 * 2 + 1);  // one more pixel: four narrower cells
    EXPECT_EQ(g.model.columns(), 4);
    EXPECT_LE(g.model.cellSize(), 160);
    // Selection and device notifications with nothing new leave the sections.
    QSignalSpy data(&g.model, &QAbstractItemModel::dataChanged);
    g.library.setSelectionModeQuietly(true);
    g.library.toggle(*g.device.items()[0]);
    DeviceProviderTestAccess::notify(g.device);
    EXPECT_EQ(g.model.regroupCount(), regrouped);
    ASSERT_GE(data.count(), 1);
    // Row 0 is the March header, so row 1 starts with A.JPG, the item just toggled.
    EXPECT_EQ(g.model.index(1).data(GalleryGridModel::SelectedRole).toList().value(0).toBool(), true);
    // A filter, the sort or the language regroup.
    g.library.setQuery("a.jpg");
    EXPECT_EQ(g.model.regroupCount(), regrouped + 1);
    EXPECT_EQ(describe(g.model), QStringList({"# " + month(2024, 3) + " 1", "A.JPG"}));
    g.model.setPersian(true);
    EXPECT_EQ(g.model.regroupCount(), regrouped + 2);
    EXPECT_EQ(g.model.index(0).data(GalleryGridModel::TitleRole).toString(), Fmt::monthYear(local(2024, 3, 20), true));
    g.library.setQuery("nothing");
    // A section without items leaves no header behind.
    EXPECT_EQ(g.model.rowCount(), 0);
}

// A view fills itself while the model resets: without a width it must see no
// rows (else a one-tile row per item), and at the reset the cell size it
// binds to must already be the new one (else hundreds of flat rows).
TEST(GalleryGridModel, RowsWaitForTheWidthAndComeAfterTheirCellSize) {
    // Grid is not used here because it sets the width in its constructor, and this test has to see
    // the model before that.
    DeviceProvider device{nullptr};
    LibraryProvider library{&device, nullptr};
    DeviceProviderTestAccess::setLibrary(device, {makeItem("A.JPG", MediaType::photo, local(2024, 3, 20)),
                                                  makeItem("B.JPG", MediaType::photo, local(2024, 3, 2)),
                                                  makeItem("C.JPG", MediaType::photo, local(2024, 3, 1))});
    GalleryGridModel model;
    model.setTileSize(160);
    model.setLibrary(&library);
    EXPECT_EQ(model.rowCount(), 0);

    QStringList seen;
    // Declared after the list that the lambdas write to, so it is destroyed first and takes the
    // connections with it.
    QObject context;
    QObject::connect(&model, &GalleryGridModel::geometryChanged, &context,
                     [&] { seen << QStringLiteral("cell %1").arg(model.cellSize()); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [&] {
        seen << QStringLiteral("rows %1 at cell %2").arg(model.rowCount()).arg(model.cellSize());
    });
    model.setWidth(28 * 2 + 160 * 2 + 8);  // two columns of 160
    // Both lambdas append to one list, so its order is the order of the signals. The three rows
    // are one March header and two rows of tiles.
    EXPECT_EQ(seen, QStringList({"cell 160", "rows 3 at cell 160"}));
    seen.clear();
    model.setWidth(28 * 2 + 160 * 3 + 8 * 2);  // three columns: one header and one row
    EXPECT_EQ(seen, QStringList({"cell 160", "rows 2 at cell 160"}));
    seen.clear();
    model.setWidth(0);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(GalleryGridModel, ColumnsKeepCellsWithinTheTileSize) {
    // The expected count is the smallest one whose cells do not exceed the tile size, with 56 for
    // margins and 8 between cells. For 1200 and 100, ten columns would give (1144 - 72) / 10 =
    // 107.2 and eleven give about 96.7, so the answer is 11. Widths too small for a single tile
    // still give one column.
    const struct {
        double width, tile;
        int columns;
    } cases[] = {{0, 160, 1}, {100, 160, 1}, {56 + 160, 160, 1}, {56 + 161, 160, 2}, {56 + 328, 160, 2},
                 {56 + 329, 160, 3}, {1200, 100, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.tile);
        EXPECT_EQ(GalleryGridModel::columnsFor(c.width, c.tile), c.columns);
    }
}

TEST(GalleryGridModel, ImportedMarksChangeDataNotRows) {
    Grid g;
    const int regrouped = g.model.regroupCount();
    QSignalSpy data(&g.model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&g.model, &QAbstractItemModel::modelReset);
    const auto importedOf = [&g](int row) {
        QList<bool> out;
        for (const QVariant& v : g.model.index(row).data(GalleryGridModel::ImportedRole).toList())
            out << v.toBool();
        return out;
    };
    EXPECT_EQ(importedOf(1), QList<bool>({false, false}));  // A.JPG B.JPG
    g.library.setImportedPaths({"/DCIM/100APPLE/B.JPG", "/DCIM/100APPLE/D.JPG"});
    EXPECT_EQ(importedOf(1), QList<bool>({false, true}));
    // Rows 0 to 2 are the March header and its two tile rows, and row 3 is the February header.
    EXPECT_EQ(importedOf(4), QList<bool>({true}));  // D.JPG
    // B.JPG and D.JPG lie in different rows, yet one signal covers both. Its third argument names
    // the one role that changed, so a view need not read the others again.
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data[0][2].value<QList<int>>(), QList<int>({GalleryGridModel::ImportedRole}));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(g.model.regroupCount(), regrouped);

    // Under the "not yet imported" filter the imported tiles leave the grid.
    g.library.setOnlyNew(true);
    // D.JPG was February's single photo, so that header goes too, and C.JPG moves up into the
    // place B.JPG left.
    EXPECT_EQ(describe(g.model), QStringList({"# " + month(2024, 3) + " 2", "A.JPG C.JPG",
                                              "# gallery.date_unknown 1", "E.PNG"}));
}
