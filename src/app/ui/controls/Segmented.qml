import QtQuick
import Corvane

// A horizontally scrolling row of segments in a surfaceAlt box. The
// selected segment is a card with a small shadow, a primary icon and
// on-surface text; the others are transparent and muted. Changes animate
// over 160 ms; tapping a segment emits `itemSelected(item)`.
Rectangle {
    id: root
    property var items: []
    property var selected
    property var labelOf: function (item) { return String(item) }
    property var iconOf: null
    signal itemSelected(var item)

    implicitHeight: 40
    implicitWidth: Math.min(row.implicitWidth + 8, 640)
    radius: 12
    color: AppTheme.tokens.surfaceAlt
    border.width: 1
    border.color: AppTheme.tokens.border

    Flickable {
        anchors.fill: parent
        anchors.margins: 4
        contentWidth: row.implicitWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            height: parent.height
            spacing: 2
            Repeater {
                model: root.items
                delegate: Item {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool isSelected: root.selected === modelData
                    readonly property string iconName: root.iconOf ? root.iconOf(modelData) : ""
                    objectName: "segment_" + index
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: root.labelOf(modelData)
                    Accessible.checkable: true
                    Accessible.checked: isSelected
                    Accessible.onPressAction: if (enabled) root.itemSelected(modelData)
                    height: row.height
                    width: content.implicitWidth + 28

                    SoftShadow {
                        anchors.fill: parent
                        anchors.margins: -blur
                        radius: 9
                        blur: 4
                        offsetY: 1
                        color: AppTheme.alpha("#000000", AppTheme.isDark ? 0.35 : 0.10)
                        opacity: segment.isSelected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 160 } }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 9
                        color: segment.isSelected ? AppTheme.tokens.card : "transparent"
                        Behavior on color { ColorAnimation { duration: 160 } }
                    }
                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon {
                            visible: segment.iconName.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            name: segment.iconName
                            color: segment.isSelected ? AppTheme.colors.primary : AppTheme.tokens.textMuted
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.labelOf(segment.modelData)
                            textStyle: "label"
                            color: segment.isSelected ? AppTheme.colors.onSurface : AppTheme.tokens.textMuted
                            Behavior on color { ColorAnimation { duration: 160 } }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.itemSelected(segment.modelData)
                    }
                }
            }
        }
    }
}
