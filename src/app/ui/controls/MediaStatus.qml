import QtQuick
import QtQuick.Templates as T
import Corvane

// A centred translucent panel (radius 18) over dark media: a small busy
// indicator or an icon in the muted colour, then a text of at most two lines.
Rectangle {
    id: status
    property bool busy: false
    property string iconName
    property string text

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 420, row.implicitWidth + 40)
    height: row.implicitHeight + 28
    radius: 18
    color: Qt.rgba(0.1, 0.1, 0.12, 0.72)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.08)
    Accessible.role: Accessible.StatusBar
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 12
        T.BusyIndicator {
            id: spinner
            visible: status.busy
            running: status.busy
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            contentItem: Item {
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, 0.18)
                }
                Rectangle {
                    width: 5
                    height: 5
                    radius: 2.5
                    color: Qt.rgba(1, 1, 1, 0.8)
                    x: parent.width / 2 - 2.5
                    y: -1
                }
                RotationAnimator on rotation {
                    running: spinner.running
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
        }
        AppIcon {
            visible: !status.busy && status.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            name: status.iconName
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, (status.parent ? status.parent.width - 32 : 420) - 80)
            text: status.text
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.85)
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
