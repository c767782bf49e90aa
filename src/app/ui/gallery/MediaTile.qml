import QtQuick
import Corvane

// A gallery tile: the thumbnail with a shade, the item's badges (video
// length, live label, HEIC tag, favourite, hidden and imported marks; the
// kind's text gives way when the marks need its room), a play disc for
// videos on hover or in selection mode, and the selection check at the
// leading top corner. A tap runs `tapped(modifiers)`, a double tap
// `doubleTapped()`, a tap on the check `toggled()`.
Item {
    id: root
    property var item: null    // an item map
    property int visibleIndex: -1  // the item's place in the visible list
    property bool selected: false
    property bool selectionMode: false
    // Already imported to this computer.
    property bool imported: false
    // The colour behind the grid (the tile's corners are cut to it).
    property color backdrop: AppTheme.colors.surface
    readonly property bool hovered: hover.hovered
    readonly property bool isVideo: item !== null && item.type === "video"
    readonly property bool isLive: item !== null && item.type === "livePhoto"
    readonly property bool checkShown: selected || selectionMode || hovered

    signal tapped(int modifiers)
    signal doubleTapped()
    signal toggled()

    objectName: "mediaTile"
    Accessible.role: Accessible.Button
    Accessible.name: item ? item.name : ""
    Accessible.description: imported ? L10n.tr("gallery.imported_badge") : ""
    Accessible.checkable: true
    Accessible.checked: selected
    // Activating a tile opens it as a double click does; toggling selects it.
    Accessible.onPressAction: if (enabled) root.doubleTapped()
    Accessible.onToggleAction: if (enabled) root.toggled()
    Accessible.ignored: !visible

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }


    // The frame: selected tiles shrink by 6 into a primary-tinted backing.
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 14
        color: root.selected ? AppTheme.alpha(AppTheme.colors.primary, 0.16) : "transparent"
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
    }

    Item {
        id: content
        property real pad: root.selected ? 6 : 0
        readonly property real radius: root.selected ? 9 : 12
        x: pad
        y: pad
        width: root.width - 2 * pad
        height: root.height - 2 * pad
        Behavior on pad { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }

        MediaThumb {
            anchors.fill: parent
            item: root.item
            visibleIndex: root.visibleIndex
        }

        // Rounds the thumbnail's corners: a ring in the colour around the
        // tile whose inner edge is the tile's rounded outline.
        Rectangle {
            readonly property real ring: 6
            x: -ring
            y: -ring
            width: parent.width + 2 * ring
            height: parent.height + 2 * ring
            radius: content.radius + ring
            color: "transparent"
            border.width: ring
            border.color: root.selected ? Qt.tint(root.backdrop, AppTheme.alpha(AppTheme.colors.primary, 0.16))
                                        : root.backdrop
        }

        // The shade: darker at the top on hover or in selection mode, and
        // always at the bottom, under the badges.
        Rectangle {
            anchors.fill: parent
            radius: content.radius
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, root.hovered || root.selectionMode ? 0.28 : 0.1) }
                GradientStop { position: 0.35; color: "transparent" }
                GradientStop { position: 0.65; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.45) }
            }
        }

        Rectangle {
            anchors.fill: parent
            visible: root.hovered && !root.selected
            radius: 12
            color: "transparent"
            border.width: 1.5
            border.color: Qt.rgba(1, 1, 1, 0.35)
        }

        // Badges along the bottom: the kind at the start, the marks at the end.
        Item {
            id: badges
            objectName: "tileBadges"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.bottomMargin: 7
            height: 16
            // What the kind's badge may take beside the marks; its text
            // gives way first, so the two never overlap.
            readonly property real kindRoom: width - (marks.width > 0 ? marks.width + 6 : 0)

            Row {
                objectName: "videoBadge"
                visible: root.isVideo
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                AppIcon { name: "play_arrow"; variant: "round"; width: 16; height: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "videoLength"
                    visible: 19 + implicitWidth <= badges.kindRoom
                    anchors.verticalCenter: parent.verticalCenter
                    text: !root.item ? ""
                          : root.item.duration !== undefined && root.item.duration !== null
                            ? Fmt.seconds(root.item.duration, L10n.isFa) : root.item.extension
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
            Row {
                objectName: "liveBadge"
                visible: root.isLive
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                AppIcon { name: "motion_photos_on"; width: 14; height: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "liveLabel"
                    visible: 17 + implicitWidth <= badges.kindRoom
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr("gallery.live")
                    color: "white"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                }
            }
            Rectangle {
                objectName: "heicTag"
                visible: !root.isVideo && !root.isLive && root.item !== null && root.item.heic === true
                         && width <= badges.kindRoom
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: heicText.implicitWidth + 10
                height: heicText.implicitHeight + 4
                radius: 5
                color: Qt.rgba(0, 0, 0, 0.45)
                Text {
                    textFormat: Text.PlainText
                    id: heicText
                    anchors.centerIn: parent
                    text: "HEIC"
                    color: "white"
                    font.family: "Inter"
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    font.letterSpacing: 0.5
                }
            }
            Row {
                id: marks
                objectName: "tileMarks"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                AppIcon {
                    objectName: "favoriteMark"
                    visible: root.item !== null && root.item.favorite === true
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    name: "favorite"
                    variant: "filled"
                    color: "white"
                }
                AppIcon {
                    objectName: "hiddenMark"
                    visible: root.item !== null && root.item.hidden === true
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    name: "visibility_off"
                    color: "white"
                }
                // Imported: a check in a green disc, at the trailing corner.
                Rectangle {
                    objectName: "importedMark"
                    visible: root.imported
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16
                    radius: 8
                    color: AppTheme.tokens.success
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.9)
                    Accessible.role: Accessible.Graphic
                    Accessible.name: L10n.tr("gallery.imported_badge")
                    Accessible.ignored: !visible
                    AppIcon {
                        anchors.centerIn: parent
                        width: 12; height: 12
                        name: "check"
                        color: "white"
                    }
                }
            }
        }

        // The play disc.
        Rectangle {
            objectName: "playDisc"
            visible: root.isVideo && (root.hovered || root.selectionMode)
            anchors.centerIn: parent
            width: 44
            height: 44
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.45)
            border.width: 1.5
            border.color: Qt.rgba(1, 1, 1, 0.8)
            AppIcon { anchors.centerIn: parent; width: 26; height: 26; name: "play_arrow"; variant: "round"; color: "white" }
        }
    }

    // Clicks on the tile (the check has its own area, above this one).
    MouseArea {
        objectName: "tileArea"
        anchors.fill: parent
        onClicked: function (mouse) { root.tapped(mouse.modifiers) }
        onDoubleClicked: root.doubleTapped()
    }

    // The selection check at the leading top corner.
    Item {
        id: check
        objectName: "tileCheck"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.topMargin: 8
        anchors.leftMargin: 8
        width: 22
        height: 22
        opacity: root.checkShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 120 } }

        SoftShadow {
            anchors.fill: parent
            anchors.margins: -6
            radius: 11
            blur: 6
            color: Qt.rgba(0, 0, 0, 0.25)
        }
        Rectangle {
            anchors.fill: parent
            radius: 11
            color: root.selected ? AppTheme.colors.primary : Qt.rgba(0, 0, 0, 0.35)
            border.width: 1.5
            border.color: root.selected ? AppTheme.colors.primary : Qt.rgba(1, 1, 1, 0.85)
            Behavior on color { ColorAnimation { duration: 140 } }
            AppIcon {
                anchors.centerIn: parent
                visible: root.selected
                width: 15; height: 15
                name: "check"
                color: "white"
            }
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            enabled: check.visible
            onClicked: root.toggled()
        }
    }

    // The selected tile's primary outline, over everything.
    Rectangle {
        anchors.fill: content
        visible: root.selected
        radius: 9
        color: "transparent"
        border.width: 2
        border.color: AppTheme.colors.primary
    }
}
