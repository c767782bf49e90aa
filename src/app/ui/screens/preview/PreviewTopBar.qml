import QtQuick
import Corvane

// The preview's top bar: close, the file name over the position and date,
// the hidden and favourite badges, the information toggle and the transfer
// button for the item shown.
Item {
    id: bar
    property MediaDetails details
    property int position: 0   // 1-based
    property int count: 0
    property bool infoVisible: true
    signal closeRequested()
    signal infoToggled()
    signal transferRequested()

    implicitHeight: 64

    Row {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ToolIconButton {
            objectName: "previewClose"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            iconColor: "white"
            tooltip: L10n.tr("common.close")
            action: function () { bar.closeRequested() }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            // From the margin, not lead.x: mirrored in Persian, lead.x is the
            // far side of the bar and the name and date were cut to 120 pixels.
            width: Math.max(120, bar.width - lead.anchors.leftMargin - trail.width - 60 - 48)
            spacing: 2
            Text {
                objectName: "previewName"
                width: parent.width
                // Beside the close button in either direction: a Latin file
                // name in Persian went to the far end, away from its date.
                horizontalAlignment: Text.AlignLeft
                text: bar.details ? bar.details.name : ""
                textFormat: Text.PlainText
                color: "white"
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "previewPosition"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: Fmt.digits(String(bar.position), L10n.isFa) + " / " + Fmt.number(bar.count, L10n.isFa)
                      + (bar.details && bar.details.dateText.length > 0 ? "  ·  " + bar.details.dateText : "")
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    Row {
        id: trail
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Badge {
            objectName: "previewHiddenBadge"
            visible: bar.details !== null && bar.details.hidden
            iconName: "visibility_off"
            text: L10n.tr("gallery.hidden_badge")
            tint: "#F59E0B"
        }
        Badge {
            objectName: "previewFavoriteBadge"
            visible: bar.details !== null && bar.details.favorite
            iconName: "favorite"
            text: L10n.tr("gallery.favorite_badge")
            tint: "#F43F5E"
        }
        ToolIconButton {
            objectName: "previewInfoToggle"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "info"
            iconColor: bar.infoVisible ? AppTheme.colors.primary : "white"
            active: bar.infoVisible
            tooltip: L10n.tr("gallery.info")
            action: function () { bar.infoToggled() }
        }
        AppButton {
            objectName: "previewTransfer"
            anchors.verticalCenter: parent.verticalCenter
            kind: "filled"
            iconName: "download"
            text: L10n.tr("gallery.transfer")
            Accessible.name: text
            onClicked: bar.transferRequested()
        }
    }

    component Badge: Rectangle {
        property string iconName
        property string text
        property color tint
        anchors.verticalCenter: parent.verticalCenter
        width: badgeRow.implicitWidth + 18
        height: 28
        radius: 14
        color: AppTheme.alpha(tint, 0.22)
        border.width: 1
        border.color: AppTheme.alpha(tint, 0.5)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 15
                height: 15
                name: parent.parent.iconName
                color: parent.parent.tint
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: parent.parent.text
                color: "white"
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
}
