#pragma once

#include "ui/gallery/gallery_fixture.h"

#include "services/afc_backend.h"
#include "services/thumbnail_service.h"
#include "support/fake_afc_backend.h"
#include "support/scoped_env.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace corvane {

// The preview dialog opened for real over the application's window (the
// gallery rig with its dialogs let through), with a thumbnail service of its
// own over a phone whose files come from memory, its cache in a scratch
// folder.
class PreviewFixture : public GalleryFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(cache_.isValid());
        env_.set("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
        GalleryFixture::SetUp();
        if (HasFatalFailure())
            return;
        QMetaObject::invokeMethod(dialogs_.get(), "record", Q_ARG(QVariant, false));
        QQmlComponent component(engine_.get());
        component.setData(R"(
            import QtQuick
            import Corvane
            QtObject { function show(item, items) { return Dialogs.showPreview(item, items) } })",
                          QUrl("file:///preview_launcher.qml"));
        launcher_.reset(component.create());
        ASSERT_NE(launcher_, nullptr) << component.errorString().toStdString();
    }

    void TearDown() override {
        closePreview();
        if (device_)
            DeviceProviderTestAccess::setThumbs(*device_, nullptr);
        launcher_.reset();
        GalleryFixture::TearDown();
        service_.reset();
    }

    // The library's thumbnail service, over `backend` (the in-memory phone
    // unless given; not owned).
    void useService(AfcBackend* backend = nullptr) {
        service_ = std::make_shared<ThumbnailService>(QStringLiteral("preview-test"));
        service_->setBackend(backend ? backend : &phone_);
        DeviceProviderTestAccess::setThumbs(*device_, service_);
    }

    // A JPEG of the given size on the phone at `path`: a diagonal gradient
    // with a light disc, coloured by `hue`.
    static QByteArray picture(QSize size, int hue) {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor::fromHsv(hue % 360, 140, 235));
        g.setColorAt(1, QColor::fromHsv((hue + 70) % 360, 200, 110));
        p.fillRect(image.rect(), g);
        p.setBrush(QColor(255, 255, 255, 100));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(size.width() * 0.62, size.height() * 0.4), size.height() * 0.22, size.height() * 0.22);
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 88);
        return bytes;
    }

    // Opens the preview as the gallery does (the chosen item's map, the
    // visible paths) and waits until it is shown.
    QObject* show(const QString& path, const QStringList& paths) {
        QVariant result;
        const QVariantMap chosen{{QStringLiteral("path"), path}};
        QMetaObject::invokeMethod(launcher_.get(), "show", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, chosen),
                                  Q_ARG(QVariant, paths));
        dialog_ = result.value<QObject*>();
        EXPECT_NE(dialog_, nullptr);
        if (!dialog_)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialog_ && dialog_->property("opened").toBool(); }, 3000));
        settle();
        return dialog_;
    }

    // Closes the dialog (if open) and waits until it is gone.
    void closePreview() {
        if (!dialog_)
            return;
        QMetaObject::invokeMethod(dialog_, "close");
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialog_.isNull(); }, 3000));
        QTest::qWait(50);
    }

    // An object of the dialog's content by name.
    QQuickItem* part(const QString& name) const {
        if (!dialog_)
            return nullptr;
        return qobject_cast<QQuickItem*>(findIn(dialog_->property("contentItem").value<QQuickItem*>(), name));
    }
    int index() const { return dialog_ ? dialog_->property("index").toInt() : -1; }

    void key(Qt::Key k) {
        QTest::keyClick(window_, k);
        settle();
    }

    test::ScopedEnv env_;
    corvane::ScratchDir cache_;
    test::FakeAfcBackend phone_;
    std::shared_ptr<ThumbnailService> service_;
    std::unique_ptr<QObject> launcher_;
    QPointer<QObject> dialog_;
};

}  // namespace corvane
