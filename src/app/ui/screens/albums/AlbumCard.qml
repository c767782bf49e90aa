import QtQuick
import QtQuick.Layouts
import Corvane

// One album: the cover (the cover item's thumbnail, or a gradient of the
// kind's accent with its icon) with a kind badge, the title and the item
// count. Rises by 3 with a primary border and a shadow under the pointer.
Item {
    id: root
    objectName: "albumCard"
    // Set by the section from its model's roles (plain properties, so the
    // card can also be made on its own).
    property var albumId: null
    property string kind: ""
    property string title: ""
    property int assetCount: 0
    property var cover: null
    signal activated(var id)

    readonly property color accent: kind === "hidden" ? "#F59E0B"
        : kind === "favorites" ? "#F43F5E"
        : kind === "recentlyDeleted" ? AppTheme.tokens.textMuted
        : kind === "smart" ? "#0EA5E9" : "#5B5BF6"
    readonly property string icon: kind === "hidden" ? "visibility_off"
        : kind === "favorites" ? "favorite"
        : kind === "recentlyDeleted" ? "delete"
        : kind === "smart" ? "auto_awesome" : "bookmark"
    readonly property string shownTitle: kind === "hidden" ? L10n.tr("albums.hidden_album")
        : kind === "favorites" ? L10n.tr("albums.favorites")
        : kind === "recentlyDeleted" ? L10n.tr("albums.recently_deleted") : title
    readonly property bool hovered: mouse.containsMouse

    Accessible.role: Accessible.Button
    Accessible.name: shownTitle
    Accessible.onPressAction: if (enabled) root.activated(root.albumId)

    Item {
        id: lift
        width: parent.width
        height: parent.height
        y: root.hovered ? -3 : 0
        Behavior on y { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

        SoftShadow {
            anchors.fill: frame
            anchors.margins: -blur
            radius: 16
            blur: 18
            offsetY: 8
            color: AppTheme.alpha("#000000", AppTheme.isDark ? 0.45 : 0.16)
            opacity: root.hovered ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 160 } }
        }
        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 16
            color: AppTheme.tokens.card
            border.width: root.hovered ? 1.5 : 1
            border.color: root.hovered ? AppTheme.colors.primary : AppTheme.tokens.border
            Behavior on border.color { ColorAnimation { duration: 160 } }
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                MediaThumb {
                    objectName: "albumCover"
                    anchors.fill: parent
                    visible: root.cover !== undefined && root.cover !== null
                    item: visible ? root.cover : null
                }
                GradientBox {
                    objectName: "albumPlaceholder"
                    anchors.fill: parent
                    visible: root.cover === undefined || root.cover === null
                    radius: 10
                    from: AppTheme.alpha(root.accent, 0.35)
                    to: AppTheme.alpha(root.accent, 0.08)
                    AppIcon {
                        anchors.centerIn: parent
                        width: 40
                        height: 40
                        name: root.icon
                        color: root.accent
                    }
                }
                Rectangle {
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.margins: 8
                    width: 26
                    height: 26
                    radius: 7
                    color: AppTheme.alpha("#000000", 0.45)
                    AppIcon {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        name: root.icon
                        color: "#FFFFFF"
                    }
                }
            }
            AppText {
                objectName: "albumTitle"
                Layout.fillWidth: true
                leftPadding: 4
                rightPadding: 4
                text: root.shownTitle
                textStyle: "label"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "albumCount"
                Layout.fillWidth: true
                leftPadding: 4
                rightPadding: 4
                bottomPadding: 2
                text: L10n.tr("albums.count", {count: Fmt.number(root.assetCount, L10n.isFa)})
                textStyle: "bodySmall"
                color: AppTheme.tokens.textMuted
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated(root.albumId)
    }
}
