/*
 * Runs the application's gallery for tests on top of the shell fixture, with a thumbnail service
 * of its own and dialogs that are logged instead of opened. A test passes items to `open`, which
 * puts them in the device's library and waits for the screen. It then finds objects by name, sends
 * real mouse and key events to the window, and compares the selection with the dialog log. The
 * thumbnail memo and the service override are shared by the whole process, so setup resets them
 * and teardown withdraws the override.
 */
#pragma once

#include "ui/shell/shell_fixture.h"

#include "core/l10n/localization.h"
#include "services/thumbnail_service.h"
#include "ui/controls/thumb_memo.h"
#include "ui/controls/thumb_request.h"

#include <QQmlComponent>

namespace corvane {

// The application on the gallery: a small library, English, and the dialogs
// recorded instead of opened (unless a test lets them open).
class GalleryFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // An ASSERT in the base setup returns from that function alone, so without this check the
        // code below would go on with a half-built `engine_`.
        if (HasFatalFailure())
            return;
        Localization::instance()->setLanguage("en");
        ThumbMemo::instance().clear();
        ThumbRequest::setServiceOverride(&thumbs_);
        QQmlComponent component(engine_.get());
        component.setData(R"(
            import QtQuick
            import Corvane
            QtObject {
                property var names: []
                property var last: null
                function record(on) {
                    Dialogs.interceptor = on ? function (name, args) { names.push(name); last = args; return null } : null
                }
                Component.onCompleted: record(true)
            })",
                          QUrl("file:///dialog_log.qml"));
        dialogs_.reset(component.create());
        ASSERT_NE(dialogs_, nullptr) << component.errorString().toStdString();
    }

    void TearDown() override {
        // The interceptor is a function of the logging object, so it is taken out before that
        // object goes, and both before the base tears down the engine.
        QMetaObject::invokeMethod(dialogs_.get(), "record", Q_ARG(QVariant, false));
        dialogs_.reset();
        ThumbRequest::setServiceOverride(nullptr);
        ShellFixture::TearDown();
    }

public:
    static MediaItemPtr dated(const QString& name, const QDate& day, MediaType type = MediaType::photo) {
        auto it = item("/DCIM/100APPLE/" + name, type);
        // An invalid day leaves `created` unset, which is how a test gets an undated item.
        if (day.isValid())
            it->created = QDateTime(day, QTime(12, 0));
        it->refreshDateMs();
        return it;
    }

protected:
    // Keys go to whatever has the focus, so click the field first; characters must be Latin-1.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(window_, char(c.toLatin1()));
    }

    // Shows the library on the given section and waits for its screen.
    void open(QList<MediaItemPtr> items, const QString& section = "photos") {
        DeviceProviderTestAccess::setLibrary(*device_, std::move(items));
        DeviceProviderTestAccess::setStage(*device_, ConnectionStage::ready);
        go(section);
        ASSERT_TRUE(QTest::qWaitFor([this] { return find("galleryScreen") != nullptr; }, 20000));
        // The outgoing page fades out; wait until only the gallery is left.
        EXPECT_TRUE(QTest::qWaitFor([this] { return find("connectScreen") == nullptr; }, 10000));
        settle();
    }

    QStringList dialogNames() const { return dialogs_->property("names").toStringList(); }

    // Every object in the window with this object name.
    QList<QObject*> findAll(const QString& name) const {
        QList<QObject*> out;
        collect(window_->contentItem(), name, out);
        return out;
    }
    static void collect(QObject* node, const QString& name, QList<QObject*>& out) {
        if (node->objectName() == name)
            out << node;
        if (auto* item = qobject_cast<QQuickItem*>(node))
            for (QQuickItem* child : item->childItems())
                collect(child, name, out);
    }

    // Skips tiles that exist but are not visible, so a filtered-out item gives null.
    QQuickItem* tile(const QString& name) const {
        for (QObject* t : findAll("mediaTile")) {
            auto* item = qobject_cast<QQuickItem*>(t);
            if (item->isVisible() && item->property("item").toMap().value("name").toString() == name)
                return item;
        }
        return nullptr;
    }

    // A negative x means the centre: a 200 by 100 item is clicked at (100, 50). A null item fails
    // the test, but the ASSERT returns from here and not from the caller.
    void click(QQuickItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPointF at = {-1, -1}) {
        ASSERT_NE(item, nullptr);
        const QPointF local = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
        QTest::mouseClick(window_, Qt::LeftButton, modifiers, item->mapToScene(local).toPoint());
        settle();
    }
    void click(const QString& objectName) { click(qobject_cast<QQuickItem*>(find(objectName))); }

    QStringList selectedNames() const {
        QStringList names;
        for (const MediaItemPtr& it : library_->selectedItems())
            names << it->name;
        // Sorted, so expected lists are alphabetical and not in order of picking.
        names.sort();
        return names;
    }

    ThumbnailService thumbs_{QStringLiteral("gallery-test")};
    std::unique_ptr<QObject> dialogs_;
};

}  // namespace corvane
