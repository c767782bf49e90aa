import QtQuick
import Corvane

// The window: a plain Window, so the controls library loads only when a
// screen needs it, which keeps start-up short. Its home, the shell, is built
// once start-up has published the state objects (CorvaneApp.homeReady);
// toasts float above it. In Persian the whole layout mirrors, dialogs and
// menus too: they live in the window's overlay, outside the home item, so
// the mirroring is set on the window itself.
Window {
    id: window
    LayoutMirroring.enabled: L10n.isFa
    LayoutMirroring.childrenInherit: true
    width: 1280
    height: 820
    minimumWidth: 960
    minimumHeight: 620
    title: CorvaneApp.title
    color: AppTheme.colors.surface

    Item {
        id: root
        objectName: "windowRoot"
        anchors.fill: parent
        // Out of reach, for the pointer and for assistive tools alike, while
        // a modal dialog shows (dialogs live in the overlay, not in here).
        enabled: !Dialogs.modalOpen
        // Toasts.showToast finds the host through this property.
        property Item toastHost: toasts
        Component.onCompleted: Dialogs.host = root

        Loader {
            id: home
            objectName: "home"
            anchors.fill: parent
            active: CorvaneApp.homeReady
            sourceComponent: Component { AppShell {} }
        }

        ToastHost {
            id: toasts
            objectName: "toastHost"
            anchors.fill: parent
        }

        Connections {
            target: CorvaneApp
            function onSettingsWriteFailed() { toasts.show(L10n.tr("settings.write_failed"), true) }
        }
    }
}
