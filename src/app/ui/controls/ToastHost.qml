import QtQuick
import QtQuick.Layouts
import Corvane

// Shows one floating toast at a time, 24 from the sides and 96 from the
// bottom, for 3 seconds; a new toast replaces the one shown at once. Put one
// over the window's content and give its owner a `toastHost` property that
// points at it (see Toasts.showToast).
Item {
    id: root
    property int duration: 3000
    property string message
    property bool error: false
    readonly property bool showing: toast.shown
    // number of toasts shown so far; lets tests tell a replacement apart
    property int serial: 0

    function show(text, isError) {
        timer.stop()
        root.message = text
        root.error = !!isError
        root.serial += 1
        toast.shown = true
        timer.restart()
    }

    function hide() {
        timer.stop()
        toast.shown = false
    }

    Timer {
        id: timer
        interval: root.duration
        onTriggered: toast.shown = false
    }

    Item {
        id: toast
        objectName: "toast"
        property bool shown: false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: shown ? 96 : 80
        height: row.implicitHeight + 28
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

        SoftShadow {
            anchors.fill: parent
            anchors.margins: -blur
            radius: 12
            blur: 16
            offsetY: 6
            color: AppTheme.alpha("#000000", AppTheme.isDark ? 0.4 : 0.14)
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppTheme.tokens.surfaceAlt
            border.width: 1
            border.color: AppTheme.tokens.border
        }
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            AppIcon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                name: root.error ? "error" : "check"
                color: root.error ? AppTheme.tokens.danger : AppTheme.tokens.success
            }
            AppText {
                objectName: "toastMessage"
                Layout.fillWidth: true
                text: root.message
                wrapMode: Text.WordWrap
            }
        }
    }
}
