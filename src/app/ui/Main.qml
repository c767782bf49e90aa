import QtQuick
import QtQuick.Controls.Basic
import Corvane

// The window. Its home, the shell, is built once start-up has published the
// state objects (CorvaneApp.homeReady); toasts float above it.
ApplicationWindow {
    id: window
    width: 1280
    height: 820
    minimumWidth: 960
    minimumHeight: 620
    title: CorvaneApp.title
    color: AppTheme.colors.surface
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    LayoutMirroring.enabled: L10n.isFa
    LayoutMirroring.childrenInherit: true

    palette.window: AppTheme.colors.surface
    palette.windowText: AppTheme.colors.onSurface
    palette.base: AppTheme.tokens.surfaceAlt
    palette.text: AppTheme.colors.onSurface
    palette.button: AppTheme.tokens.surfaceAlt
    palette.buttonText: AppTheme.colors.onSurface
    palette.highlight: AppTheme.colors.primary
    palette.highlightedText: AppTheme.colors.onPrimary
    palette.toolTipBase: AppTheme.tokens.surfaceAlt
    palette.toolTipText: AppTheme.colors.onSurface
    palette.placeholderText: AppTheme.tokens.textMuted

    Item {
        id: root
        objectName: "windowRoot"
        anchors.fill: parent
        // Toasts.showToast finds the host through this property.
        property Item toastHost: toasts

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
    }
}
