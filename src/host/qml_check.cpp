#include "host/qml_check.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace corvane::host {

namespace {

QtMessageHandler g_previous = nullptr;
QStringList* g_warnings = nullptr;

// Platform plug-ins without a window system (offscreen) tell what they
// cannot do; that is no fault of the program.
bool platformNotice(const QString& message) {
    return message.startsWith(QLatin1String("This plugin does not support"));
}

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg && !platformNotice(message))
        *g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Lets the event loop run for `ms` (bindings, loaders and timers settle).
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

QmlCheck::QmlCheck() {
    g_warnings = &warnings_;
    g_previous = qInstallMessageHandler(collect);
}

QmlCheck::~QmlCheck() {
    qInstallMessageHandler(g_previous);
    g_warnings = nullptr;
    g_previous = nullptr;
}

int QmlCheck::run(QQmlApplicationEngine& engine) {
    const QList<QObject*> roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
    if (!window) {
        std::fputs("corvane: check-qml: the window did not load\n", stderr);
        return 1;
    }
    // The shell is built after the first frame; give the start-up its time.
    const QDeadlineTimer started(10000);
    while (!window->isExposed() && !started.hasExpired())
        settle(20);
    settle(300);

    QQuickItem* const parent = window->contentItem();
    int loaded = 0;
    QDirIterator it(QStringLiteral(":/Corvane"), {QStringLiteral("*.qml")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString type = QFileInfo(path).completeBaseName();
        if (type == QLatin1String("Main"))
            continue;  // the window itself, already loaded
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            warnings_ << QStringLiteral("cannot read %1").arg(path);
            continue;
        }
        const bool singleton = file.readLine().startsWith("pragma Singleton");
        // Created from QML, as the screens create them, inside a holder of
        // a usual size; dialogs (popups) take the holder as their parent.
        const QString body =
            singleton ? QStringLiteral("Item { property var probe: %1 }").arg(type)
                      : QStringLiteral("Item { width: 400; height: 300; Component.onCompleted: "
                                       "Qt.createComponent(\"qrc:/Corvane/%1.qml\").createObject(this) }")
                            .arg(type);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Corvane\n%1\n").arg(body).toUtf8(),
                          QUrl(QStringLiteral("file:///check/%1.qml").arg(type)));
        std::unique_ptr<QObject> holder(component.create());
        if (!holder) {
            warnings_ << QStringLiteral("%1: %2").arg(type, component.errorString().trimmed());
            continue;
        }
        if (auto* item = qobject_cast<QQuickItem*>(holder.get())) {
            item->setParentItem(parent);
            item->setZ(100);
        }
        settle(30);
        holder.reset();
        settle(10);
        ++loaded;
    }

    if (loaded == 0)
        warnings_ << QStringLiteral("no QML files found in the resources");
    std::fprintf(stdout, "corvane: check-qml: %d QML files loaded, %lld warnings\n", loaded,
                 static_cast<long long>(warnings_.size()));
    std::fflush(stdout);
    return warnings_.isEmpty() ? 0 : 1;
}

}  // namespace corvane::host
