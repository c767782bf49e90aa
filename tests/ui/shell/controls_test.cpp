/*
 * Exercises the QML controls inside the running application and, for icons, also through the C++
 * renderer directly. A test passes a snippet to make(), which compiles it and shows it in the
 * fixture's window, then finds named parts with findIn() and reads properties, sends input to
 * window_ or calls QML functions. The caller owns the returned item in a unique_ptr, so it is
 * destroyed before TearDown resets the engine. The last test swaps the process-wide message
 * handler to collect warnings while it instantiates the application's QML files.
 */
#include "shell_fixture.h"

#include "core/theme/app_theme.h"
#include "ui/controls/icon_item.h"

#include <QAccessible>
#include <QDirIterator>
#include <QQmlComponent>

namespace corvane {
namespace {

class Controls : public ShellFixture {
protected:
    // Creates a QML snippet (with QtQuick and Corvane imported) inside the
    // window's root, above the shell.
    QQuickItem* make(const QString& body) {
        QQmlComponent component(engine_.get());
        component.setData(("import QtQuick\nimport Corvane\n" + body).toUtf8(), QUrl("file:///snippet.qml"));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(component.create());
        // A function that returns a value cannot use ASSERT, so a failure is recorded here and a
        // null item can still reach the caller.
        EXPECT_NE(item, nullptr);
        if (item) {
            // This sets the visual parent, not the QObject parent: the window root does not own
            // the item, and the caller must delete it.
            item->setParentItem(qobject_cast<QQuickItem*>(find("windowRoot")));
            item->setZ(100);
        }
        return item;
    }
};

TEST_F(Controls, IconsAreMaterialSvgsTintedAtTheirSize) {
    const QImage heart = IconItem::render("favorite", "filled", QSize(40, 40), QColor("#F43F5E"));
    ASSERT_FALSE(heart.isNull());
    EXPECT_EQ(heart.size(), QSize(40, 40));
    // The middle of the heart is the colour, the corner is clear.
    EXPECT_EQ(heart.pixelColor(20, 20).name(), "#f43f5e");
    // name() leaves out the alpha channel, so opacity needs its own check.
    EXPECT_EQ(heart.pixelColor(20, 20).alpha(), 255);
    EXPECT_EQ(heart.pixelColor(0, 39).alpha(), 0);
    // Unknown names and names that leave the folder draw nothing.
    for (const char* name : {"no_such_icon", "../outlined/favorite", "", "Favorite"})
        EXPECT_TRUE(IconItem::render(name, "outlined", QSize(20, 20), Qt::black).isNull()) << name;
    // The style argument is held to the same rule as the name: it may not lead out of its folder
    // either.
    EXPECT_TRUE(IconItem::render("favorite", "../filled", QSize(20, 20), Qt::black).isNull());

    std::unique_ptr<QQuickItem> icon(make("AppIcon { name: \"search\"; width: 24; height: 24 }"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->property("available").toBool());
    // No settle() follows, so available has to change during the property write itself.
    icon->setProperty("name", "no_such_icon");
    EXPECT_FALSE(icon->property("available").toBool());
}

TEST_F(Controls, GradientButtonReactsOnlyWithAnActionAndWhileNotLoading) {
    struct Case {
        const char* name;
        const char* props;
        int hits;  // after a click, Enter, keypad Enter and Space
    };
    // The four hits are one each from the click, Return, keypad Enter and Space; the other two
    // cases must ignore all four.
    const Case cases[] = {
        {"no action", "", 0},
        {"loading", "action: function () { root.hits++ }; loading: true", 0},
        {"action", "action: function () { root.hits++ }", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QQuickItem> root(make(QStringLiteral(
            "Item { id: root; x: 300; y: 300; width: 200; height: 60; property int hits: 0\n"
            "  GradientButton { objectName: \"button\"; label: \"Go\"; %1 } }").arg(c.props)));
        ASSERT_TRUE(root);
        auto* button = qobject_cast<QQuickItem*>(findIn(root.get(), "button"));
        ASSERT_NE(button, nullptr);
        // The new item needs a turn of the event loop before input is sent to its position in the
        // window.
        settle();
        QTest::mouseClick(window_, Qt::LeftButton, {}, button->mapToScene(QPointF(10, 10)).toPoint());
        // Keys go to the item with active focus. Without this, zero hits could merely mean that
        // the keys went elsewhere.
        button->forceActiveFocus();
        QTest::keyClick(window_, Qt::Key_Return);
        QTest::keyClick(window_, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(window_, Qt::Key_Space);
        EXPECT_EQ(root->property("hits").toInt(), c.hits);
        // A button that cannot act fades to 0.55 opacity. The check polls with a tolerance of
        // 0.01, so it also holds when the change is gradual. A working button must show its focus
        // outline instead.
        if (c.hits == 0)
            EXPECT_TRUE(QTest::qWaitFor([&] { return qAbs(button->opacity() - 0.55) < 0.01; }, 1000));
        else
            EXPECT_TRUE(findIn(button, "focusOutline")->property("visible").toBool());
    }
}

TEST_F(Controls, ASecondToastReplacesTheFirstAtOnce) {
    std::unique_ptr<QQuickItem> caller(make(
        "Item { id: me; function say(text, error) { Toasts.showToast(me, text, error) } }"));
    ASSERT_TRUE(caller);
    QObject* host = find("toastHost");
    ASSERT_NE(host, nullptr);
    // Parameters of an untyped QML function are QVariants, so the arguments must be wrapped as
    // such for the call to match.
    QMetaObject::invokeMethod(caller.get(), "say", Q_ARG(QVariant, "first"), Q_ARG(QVariant, false));
    EXPECT_TRUE(host->property("showing").toBool());
    EXPECT_EQ(findIn(host, "toastMessage")->property("text").toString(), "first");
    QMetaObject::invokeMethod(caller.get(), "say", Q_ARG(QVariant, "second"), Q_ARG(QVariant, true));
    // There is no wait between the two calls, so the second text must be in place at once rather
    // than queued behind the first.
    EXPECT_TRUE(host->property("showing").toBool());
    EXPECT_EQ(findIn(host, "toastMessage")->property("text").toString(), "second");
    EXPECT_TRUE(host->property("error").toBool());
    // serial goes up by one per toast shown, which makes it possible to tell a replaced toast from
    // one that was ignored.
    EXPECT_EQ(host->property("serial").toInt(), 2);

    // Without a host in its tree, showToast does nothing.
    std::unique_ptr<QQuickItem> orphan(make(
        "Item { id: me; function say(text) { Toasts.showToast(me, text, false) } }"));
    // Detaching the item cuts its path up to the window root, while the unique_ptr keeps it alive
    // for the call.
    orphan->setParentItem(nullptr);
    QMetaObject::invokeMethod(orphan.get(), "say", Q_ARG(QVariant, "lost"));
    EXPECT_EQ(host->property("serial").toInt(), 2);
}

// A colour and the active state are both set, and the missing action must still win over them.
TEST_F(Controls, ToolIconButtonWithoutActionIsFaintEvenWithAColour) {
    std::unique_ptr<QQuickItem> button(make(
        "ToolIconButton { iconName: \"heart\"; iconColor: \"#FF0000\"; active: true }"));
    ASSERT_TRUE(button);
    EXPECT_EQ(findIn(button.get(), "toolIcon")->property("color").value<QColor>(),
              AppTheme::instance()->tokens().textFaint);
}

// Loads every QML file of the application; any warning (a broken binding,
// a missing type, a wrong property) fails the test.
// A screen reader activates the drawn buttons through their press action, and
// a button that is not on screen is not offered to it at all.
TEST_F(Controls, ScreenReadersPressTheDrawnButtonsAndNeverSeeHiddenOnes) {
    // The %1 in each snippet takes the object name, the action and, for the second copy, visible:
    // false.
    const char* const buttons[] = {
        "GradientButton { label: \"Go\"; %1 }",
        "ToolIconButton { tooltip: \"Go\"; iconName: \"search\"; %1 }",
        "NavItem { label: \"Go\"; icon: \"photo_library\"; %1 }",
        "QuickToggle { label: \"Go\"; icon: \"dark_mode\"; %1 }",
    };
    for (const char* button : buttons) {
        SCOPED_TRACE(button);
        const QString shown = QString::fromLatin1(button).arg(
            QStringLiteral("objectName: \"shown\"; action: function () { root.hits++ }"));
        const QString hidden = QString::fromLatin1(button).arg(
            QStringLiteral("objectName: \"hidden\"; visible: false; action: function () { root.hits++ }"));
        // The column has an accessible role of its own, so it gets an interface whose children can
        // be listed below.
        std::unique_ptr<QQuickItem> root(make(QStringLiteral(
            "Column { id: root; x: 300; y: 300; width: 200; property int hits: 0\n"
            "  Accessible.role: Accessible.Grouping; Accessible.name: \"Group\"\n%1\n%2 }").arg(shown, hidden)));
        ASSERT_TRUE(root);
        settle();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(findIn(root.get(), "shown"));
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Go"));
        ASSERT_NE(iface->actionInterface(), nullptr);
        // The action runs within this call, so hits is read straight afterwards without a wait.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(root->property("hits").toInt(), 1);

        QAccessibleInterface* column = QAccessible::queryAccessibleInterface(root.get());
        ASSERT_NE(column, nullptr);
        QStringList offered;
        for (int i = 0; i < column->childCount(); ++i)
            offered << column->child(i)->object()->objectName();
        // Both buttons are children of the column, but the hidden one must be missing from the
        // accessible list.
        EXPECT_EQ(offered, QStringList{QStringLiteral("shown")});
    }
}

TEST_F(Controls, EveryQmlFileLoadsWithoutWarnings) {
    // The handler is a plain function pointer and its lambda cannot capture, so the list has to be
    // static. It then outlives one run and is cleared first.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg && !message.contains("does not support raise()"))
                warnings << message;
        });
    int loaded = 0;
    // Subfolders are not searched, which matches the flat qrc:/Corvane/<name>.qml address built
    // below.
    QDirIterator it(":/Corvane", {"*.qml"}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString type = QFileInfo(path).completeBaseName();
        if (type == "Main")
            continue;  // the window itself, already shown by the fixture
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const bool singleton = file.readLine().startsWith("pragma Singleton");
        // A singleton cannot be created through createObject, so reading its name in a binding
        // instantiates it. Other types become children of the holder and go away with it at the
        // end of the round.
        std::unique_ptr<QQuickItem> holder(make(
            singleton ? QStringLiteral("Item { property var probe: %1 }").arg(type)
                      : QStringLiteral("Item { width: 400; height: 300; Component.onCompleted: "
                                       "Qt.createComponent(\"qrc:/Corvane/%1.qml\").createObject(this) }")
                            .arg(type)));
        settle();
        ++loaded;
    }
    qInstallMessageHandler(previous);
    // Guards against a pass with nothing loaded, for instance when the resource folder is empty.
    EXPECT_GT(loaded, 20);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

}  // namespace
}  // namespace corvane
