// The preview dialog over the gallery: how it opens, stepping with buttons
// and keys (mirrored in Persian), the information panel, pan and zoom.
#include "preview_fixture.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QWheelEvent>

namespace corvane {
namespace {

using Preview = PreviewFixture;

const QString kFolder = QStringLiteral("/DCIM/100APPLE/");

QList<MediaItemPtr> photos(const QStringList& names) {
    QList<MediaItemPtr> items;
    for (const QString& name : names)
        items << GalleryFixture::dated(name, QDate(2024, 5, 1 + int(items.size())));
    return items;
}

QStringList pathsOf(const QList<MediaItemPtr>& items) {
    QStringList paths;
    for (const MediaItemPtr& item : items)
        paths << item->path;
    return paths;
}

TEST_F(Preview, ATileTapOpensItOnThatItemAmongTheVisibleItems) {
    // The gallery shows the newest first: the list is not the library's order.
    const QList<MediaItemPtr> items = photos({"A.JPG", "B.JPG", "C.JPG", "D.JPG"});
    open(items);
    const QStringList visible = library_->visiblePaths();
    ASSERT_EQ(visible.size(), 4);
    ASSERT_NE(visible, pathsOf(items));

    click(tile("C.JPG"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("previewDialog") != nullptr; }, 3000));
    dialog_ = find("previewDialog");
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog_->property("opened").toBool(); }, 3000));
    EXPECT_EQ(dialog_->property("items").toStringList(), visible);
    EXPECT_EQ(index(), visible.indexOf(items[2]->path));
    EXPECT_EQ(part("previewName")->property("text").toString(), "C.JPG");
}

// Each case opens the dialog afresh on `start` among A, B, C, runs the steps
// ("right"/"left" keys, "next"/"previous" buttons) and checks where it is.
TEST_F(Preview, SteppingStopsAtTheEndsAndFollowsTheLayoutDirection) {
    struct Case {
        const char* name;
        const char* language;
        const char* start;
        QStringList steps;
        int index;
        const char* position;
    };
    const Case cases[] = {
        {"an item missing from the list starts at the first", "en", "X.JPG", {}, 0, "1 / 3"},
        {"left arrow on the first does nothing", "en", "A.JPG", {"left"}, 0, "1 / 3"},
        {"previous on the first does nothing", "en", "A.JPG", {"previous"}, 0, "1 / 3"},
        {"right arrow goes forward", "en", "A.JPG", {"right", "right"}, 2, "3 / 3"},
        {"right arrow and next on the last do nothing", "en", "C.JPG", {"right", "next"}, 2, "3 / 3"},
        {"in Persian right arrow goes back", "fa", "C.JPG", {"right"}, 1, "۲ / ۳"},
        {"in Persian left arrow goes forward up to the last", "fa", "A.JPG", {"left", "left", "left"}, 2, "۳ / ۳"},
        {"in Persian the buttons keep their meaning", "fa", "B.JPG", {"next", "previous", "previous"}, 0, "۱ / ۳"},
    };
    const QList<MediaItemPtr> items = photos({"A.JPG", "B.JPG", "C.JPG"});
    open(items);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Localization::instance()->setLanguage(c.language);
        ASSERT_NE(show(kFolder + c.start, pathsOf(items)), nullptr);
        for (const QString& step : c.steps) {
            if (step == "right" || step == "left")
                key(step == "right" ? Qt::Key_Right : Qt::Key_Left);
            else
                click(part(step == "next" ? "previewNext" : "previewPrevious"));
        }
        QTest::qWait(200);  // the dimming fades over 150 ms
        ASSERT_FALSE(dialog_.isNull()) << "the dialog closed";
        EXPECT_EQ(index(), c.index);
        EXPECT_TRUE(part("previewPosition")->property("text").toString().startsWith(QString::fromUtf8(c.position)))
            << part("previewPosition")->property("text").toString().toStdString();
        EXPECT_EQ(part("previewName")->property("text").toString(), items[c.index]->name);
        // The name and date take the bar's free width in either direction
        // (mirrored, they were once cut to 120 pixels).
        EXPECT_GT(part("previewPosition")->width(), window_->width() / 3) << "in " << c.language;
        EXPECT_DOUBLE_EQ(part("previewPrevious")->opacity(), c.index == 0 ? 0.25 : 1.0);
        EXPECT_DOUBLE_EQ(part("previewNext")->opacity(), c.index == 2 ? 0.25 : 1.0);
        closePreview();
    }
}

// The phone pulled out with the preview open: the library closes and the
// preview with it, rather than stay over items whose details are gone.
TEST_F(Preview, ClosesWhenTheLibraryCloses) {
    const QList<MediaItemPtr> items = photos({"A.JPG", "B.JPG"});
    open(items);
    DeviceProviderTestAccess::setOpenLibrary(*device_, std::make_shared<test::FakeAfcBackend>(), DeviceInfo{});
    ASSERT_NE(show(items[0]->path, pathsOf(items)), nullptr);
    DeviceProviderTestAccess::setOpenLibrary(*device_, nullptr, std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialog_.isNull(); }, 3000));
}

TEST_F(Preview, KeyIFlipsTheInformationPanelAndEscapeCloses) {
    const QList<MediaItemPtr> items = photos({"A.JPG", "B.JPG"});
    open(items);
    ASSERT_NE(show(items[0]->path, pathsOf(items)), nullptr);
    EXPECT_TRUE(part("previewInfoPanel")->isVisible());
    key(Qt::Key_I);
    EXPECT_FALSE(part("previewInfoPanel")->isVisible());
    key(Qt::Key_Right);  // moving keeps the choice
    EXPECT_FALSE(part("previewInfoPanel")->isVisible());
    key(Qt::Key_I);
    EXPECT_TRUE(part("previewInfoPanel")->isVisible());
    key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialog_.isNull(); }, 3000));
}

TEST_F(Preview, ZoomStaysInsideItsLimitsAndTheNextItemShowsUnzoomed) {
    const QList<MediaItemPtr> items = photos({"A.JPG", "B.JPG"});
    phone_.files[items[0]->path] = picture(QSize(1200, 800), 20);
    phone_.files[items[1]->path] = picture(QSize(1200, 800), 200);
    useService();
    open(items);
    ASSERT_NE(show(items[0]->path, pathsOf(items)), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return part("previewPicture") && part("previewPicture")->property("status").toInt() == 1; }, 5000));
    // Decoded at its own size, not scaled up to the 4096 limit (45 MB for
    // this photo once), and fitted whole into the frame.
    QQuickItem* picture = part("previewPicture");
    EXPECT_EQ(picture->implicitWidth(), 1200);
    EXPECT_EQ(picture->implicitHeight(), 800);
    EXPECT_NEAR(picture->width() / picture->height(), 1.5, 0.01);
    EXPECT_TRUE(qAbs(picture->width() - part("previewContent")->width()) < 1 ||
                qAbs(picture->height() - part("previewContent")->height()) < 1);
    QQuickItem* mouse = part("previewMouse");
    QQuickItem* content = part("previewContent");
    const QPoint centre = mouse->mapToScene(QPointF(mouse->width() / 2, mouse->height() / 2)).toPoint();

    QTest::mouseDClick(window_, Qt::LeftButton, Qt::NoModifier, centre);
    settle();
    ASSERT_FALSE(dialog_.isNull()) << "a click on the picture must not close the dialog";
    EXPECT_DOUBLE_EQ(content->scale(), 2.0);

    // Far more wheel than needed: the zoom stops at 8×.
    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel{QPointF(centre), QPointF(centre), QPoint(), QPoint(0, 720), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false};
        QCoreApplication::sendEvent(window_, &wheel);
    }
    settle();
    EXPECT_DOUBLE_EQ(content->scale(), 8.0);

    // A long drag leaves the picture covering the frame.
    QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, centre);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window_, centre + QPoint(i * 400, i * 400));
    QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, centre + QPoint(4000, 4000));
    settle();
    ASSERT_FALSE(dialog_.isNull());
    EXPECT_DOUBLE_EQ(content->x(), 0.0);
    EXPECT_DOUBLE_EQ(content->y(), 0.0);
    EXPECT_DOUBLE_EQ(dialog_->property("zoom").toDouble(), 8.0);

    key(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return part("previewContent") && part("previewContent") != content; }, 3000));
    EXPECT_EQ(index(), 1);
    EXPECT_DOUBLE_EQ(part("previewContent")->scale(), 1.0);
    EXPECT_DOUBLE_EQ(part("previewContent")->x(), 0.0);
    EXPECT_DOUBLE_EQ(dialog_->property("zoom").toDouble(), 1.0);
}

// The panel's rows and chips for items with and without each detail.
TEST_F(Preview, ThePanelShowsOnlyWhatIsKnown) {
    auto bare = item(kFolder + "IMG_0001.JPG", MediaType::photo);
    bare->albumIds = {0, 3};
    auto full = item(kFolder + "IMG_0002.MOV", MediaType::video);
    full->width = 1920;
    full->height = 1080;
    full->duration = 12;
    full->latitude = 35.7;
    full->longitude = 51.4;
    full->created = QDateTime(QDate(2024, 5, 1), QTime(9, 30));
    full->albumIds = {5};
    auto db = std::make_shared<PhotoDatabase>();
    for (const auto& [id, title] : QList<QPair<qint64, QString>>{{0, "Root"}, {3, "<b>Trip</b>"}, {5, "Five"}}) {
        Album album;
        album.id = id;
        album.title = title;
        db->albums << album;
    }

    struct Case {
        MediaItemPtr item;
        QStringList shown;
        QStringList absent;
        QString created;
        QStringList chips;
    };
    const QString unknown = Localization::instance()->translate("gallery.date_unknown");
    const Case cases[] = {
        {bare, {"file_name", "type", "size", "created", "path"}, {"dimensions", "duration", "location", "live"},
         unknown, {"<b>Trip</b>"}},
        {full, {"dimensions", "duration", "location"}, {"live"}, "1 May 2024", {"Five"}},
    };
    QList<MediaItemPtr> items{bare, full};
    open(items);
    DeviceProviderTestAccess::setLibrary(*device_, items, db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->name.toStdString());
        ASSERT_NE(show(c.item->path, pathsOf(items)), nullptr);
        QQuickItem* panel = part("previewInfoPanel");
        for (const QString& row : c.shown)
            EXPECT_NE(findIn(panel, "infoRow_gallery." + row), nullptr) << row.toStdString();
        for (const QString& row : c.absent)
            EXPECT_EQ(findIn(panel, "infoRow_gallery." + row), nullptr) << row.toStdString();
        QObject* created = findIn(findIn(panel, "infoRow_gallery.created"), "infoValue");
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(created->property("text").toString().startsWith(c.created))
            << created->property("text").toString().toStdString();
        QStringList chips;
        QList<QObject*> found;
        collect(panel, "albumChip", found);
        for (QObject* chip : found)
            chips << chip->property("title").toString();
        EXPECT_EQ(chips, c.chips);
        closePreview();
    }
}

// In Persian every text of the panel and the bar's name and date line sit at
// the right (the layout's start), a Latin file name or path too; in English
// at the left.
TEST_F(Preview, ThePanelAndTheBarReadFromTheLayoutsStart) {
    auto photo = item(kFolder + "IMG_0001.JPG", MediaType::photo);
    photo->created = QDateTime(QDate(2024, 5, 1), QTime(9, 30));
    const QList<MediaItemPtr> items{photo};
    open(items);
    const auto restore = qScopeGuard([] { Localization::instance()->setLanguage("en"); });
    for (const char* language : {"en", "fa"}) {
        SCOPED_TRACE(language);
        Localization::instance()->setLanguage(language);
        ASSERT_NE(show(photo->path, pathsOf(items)), nullptr);
        const int start = QString(language) == "fa" ? Qt::AlignRight : Qt::AlignLeft;
        QQuickItem* panel = part("previewInfoPanel");
        QList<QObject*> texts{findIn(panel, "infoTitle")};
        for (const char* name : {"infoLabel", "infoValue"})
            collect(panel, name, texts);
        ASSERT_GE(texts.size(), 11);
        const QQuickItem* column = qobject_cast<QQuickItem*>(texts[0])->parentItem();
        for (QObject* text : texts) {
            auto* shown = qobject_cast<QQuickItem*>(text);
            SCOPED_TRACE(text->property("text").toString().toStdString());
            EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), start);
            EXPECT_NEAR(shown->width(), column->width(), 1);
        }
        for (const char* name : {"previewName", "previewPosition"})
            EXPECT_EQ(part(name)->property("effectiveHorizontalAlignment").toInt(), start) << name;
        closePreview();
    }
}

// A modal dialog puts what lies beneath out of reach: the window's page, and
// the preview under a dialog opened over it. A screen reader once pressed
// the language button through the preview's dark barrier. Presses go through
// the accessibility interface, as an assistive tool sends them.
TEST_F(Preview, ControlsBeneathAModalCannotBePressed) {
    const QList<MediaItemPtr> items = photos({"A.JPG", "B.JPG"});
    open(items);
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Corvane\nQtObject { function shortcuts() { return Dialogs.showShortcuts() } }",
                      QUrl("file:///shortcuts_launcher.qml"));
    std::unique_ptr<QObject> launcher(component.create());
    ASSERT_NE(launcher, nullptr) << component.errorString().toStdString();
    QPointer<QObject> shortcuts;
    const auto cleanUp = qScopeGuard([&] {
        if (shortcuts)
            QMetaObject::invokeMethod(shortcuts, "close");
        Localization::instance()->setLanguage("en");
    });
    const auto openShortcuts = [&] {
        QVariant result;
        QMetaObject::invokeMethod(launcher.get(), "shortcuts", Q_RETURN_ARG(QVariant, result));
        shortcuts = result.value<QObject*>();
        ASSERT_NE(shortcuts, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts->property("opened").toBool(); }, 3000));
    };
    const auto closeShortcuts = [&] {
        QMetaObject::invokeMethod(shortcuts, "close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts.isNull(); }, 3000));
    };
    // Presses `item` as an assistive tool does. (Qt 6.4 does not yet report
    // a disabled item's state as disabled; the press is what counts.)
    const auto press = [](QQuickItem* item) {
        QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->actionInterface(), nullptr);
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
    };
    auto* language = qobject_cast<QQuickItem*>(find("languageToggle"));
    auto* nav = qobject_cast<QQuickItem*>(find("nav_settings"));
    ASSERT_NE(language, nullptr);
    ASSERT_NE(nav, nullptr);
    const QString section = shell_->property("section").toString();

    {
        SCOPED_TRACE("the preview over the page");
        ASSERT_NE(show(items[0]->path, pathsOf(items)), nullptr);
        press(language);
        press(nav);
        EXPECT_EQ(Localization::instance()->language(), "en");
        EXPECT_EQ(shell_->property("section").toString(), section);
    }
    {
        SCOPED_TRACE("a dialog over the preview");
        openShortcuts();
        press(part("previewNext"));
        EXPECT_EQ(index(), 0);
        press(language);
        EXPECT_EQ(Localization::instance()->language(), "en");
        closeShortcuts();
        press(part("previewNext"));
        EXPECT_EQ(index(), 1);
        closePreview();
    }
    {
        SCOPED_TRACE("a dialog over the page");
        openShortcuts();
        press(language);
        EXPECT_EQ(Localization::instance()->language(), "en");
        closeShortcuts();
    }
    // Nothing open: the page answers again.
    press(language);
    EXPECT_EQ(Localization::instance()->language(), "fa");
}

}  // namespace
}  // namespace corvane
