/*
 * Brings the application to its settings screen for the tests and gives them ways to act on it.
 * Set-up goes through the shell fixture first, then fixes English and opens the screen, so
 * expected texts can be written out. Helpers look items up by name on each call, and clicks go
 * through the window as real mouse events, followed by settling.
 */
#pragma once

#include "ui/shell/shell_fixture.h"

#include "core/l10n/localization.h"
#include "providers/settings_provider.h"
#include "support/qt_printers.h"

#include <QQmlContext>
#include <QQmlExpression>

namespace corvane {

// The application on the settings screen, in English.
class SettingsFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it is checked
        // here before anything uses the shell.
        if (HasFatalFailure())
            return;
        settings_ = SettingsProvider::instance();
        ASSERT_NE(settings_, nullptr);
        Localization::instance()->setLanguage("en");
        openSettings();
    }

    void openSettings() {
        go("settings");
        ASSERT_TRUE(QTest::qWaitFor([this] { return find("settingsScreen") != nullptr; }, 5000));
        // The outgoing page fades out; wait until only this screen is left.
        EXPECT_TRUE(QTest::qWaitFor([this] { return find("connectScreen") == nullptr; }, 3000));
        settle();
    }

    QQuickItem* quick(const QString& name) const { return qobject_cast<QQuickItem*>(find(name)); }
    QQuickItem* itemIn(const QString& parent, const QString& name) const {
        return qobject_cast<QQuickItem*>(findIn(find(parent), name));
    }

    // Scrolls the settings list until the item is in view, then clicks its middle.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        if (QObject* scroller = find("settingsScroller")) {
            auto* flick = qobject_cast<QQuickItem*>(scroller);
            const QPointF at = target->mapToItem(flick, QPointF(0, target->height() / 2));
            if (at.y() < 0 || at.y() > flick->height()) {
                // Puts the item's middle at half the list's height: with contentY 100, a height of
                // 600 and the middle at 900, the new offset is 100 + 900 - 300 = 700.
                const double y = flick->property("contentY").toDouble() + at.y() - flick->height() / 2;
                flick->setProperty("contentY", std::max(0.0, y));
                settle();
            }
        }
        // Taken only now, because scrolling has moved the item in the scene.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settle();
    }

    // Evaluates a QML expression in the shell's context.
    QVariant eval(const QString& expression) {
        QQmlExpression e(qmlContext(shell_), shell_, expression);
        const QVariant value = e.evaluate();
        EXPECT_FALSE(e.hasError()) << e.error().toString().toStdString();
        return value;
    }

    // Empty also when the row has no subtitle label.
    QString rowSubtitle(const QString& row) const {
        QObject* label = findIn(find(row), "rowSubtitle");
        return label ? label->property("text").toString() : QString();
    }

    // Not owned; null until SetUp gets past the base fixture.
    SettingsProvider* settings_ = nullptr;
};

}  // namespace corvane
