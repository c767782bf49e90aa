import QtQuick
import QtQuick.Templates as T
import Corvane

// The information panel beside the preview: a title, then one label–value
// row per known detail (values can be selected and copied), then the albums
// that hold the item as chips. Every text spans the panel and is aligned to
// the layout's start, so in Persian labels and values sit at the right even
// when a value is Latin (file names, paths).
Rectangle {
    id: panel
    objectName: "previewInfoPanel"
    property MediaDetails details

    radius: 18
    color: AppTheme.tokens.card
    border.width: 1
    border.color: AppTheme.tokens.border
    Accessible.role: Accessible.Pane
    Accessible.name: L10n.tr("gallery.info")

    // Clicks on the panel stay on it (the backdrop behind closes the dialog).
    MouseArea { anchors.fill: parent }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 20
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: flick.width
            spacing: 14

            AppText {
                objectName: "infoTitle"
                width: column.width
                horizontalAlignment: Text.AlignLeft
                text: L10n.tr("gallery.info")
                textStyle: "title"
                font.weight: Font.Bold
            }

            Repeater {
                model: panel.details ? panel.details.rows : []
                delegate: Column {
                    required property var modelData
                    objectName: "infoRow_" + modelData.labelKey
                    width: column.width
                    spacing: 3
                    AppText {
                        objectName: "infoLabel"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: L10n.tr(modelData.labelKey)
                        textStyle: "caption"
                        color: AppTheme.tokens.textMuted
                    }
                    TextEdit {
                        objectName: "infoValue"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        horizontalAlignment: TextEdit.AlignLeft
                        wrapMode: TextEdit.Wrap
                        text: (modelData.valueKey ? L10n.tr(modelData.valueKey) : "") + modelData.value
                        color: AppTheme.colors.onSurface
                        selectionColor: AppTheme.alpha(AppTheme.colors.primary, 0.35)
                        selectedTextColor: AppTheme.colors.onSurface
                        font.family: modelData.mono ? AppTheme.monoFamily : AppTheme.fontFamily
                        font.pixelSize: modelData.mono ? 12 : 14
                        Accessible.role: Accessible.StaticText
                        Accessible.name: L10n.tr(modelData.labelKey) + ": " + text
                    }
                }
            }

            AppText {
                objectName: "infoAlbumsHeading"
                width: column.width
                horizontalAlignment: Text.AlignLeft
                visible: albums.count > 0
                text: L10n.tr("gallery.albums_of_item")
                textStyle: "caption"
                color: AppTheme.tokens.textMuted
            }
            Flow {
                width: column.width
                spacing: 6
                visible: albums.count > 0
                Repeater {
                    id: albums
                    model: panel.details ? panel.details.albums : []
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "albumChip"
                        property string title: modelData.title
                        width: chipRow.implicitWidth + 20
                        height: chipRow.implicitHeight + 12
                        radius: 10
                        color: AppTheme.tokens.surfaceAlt
                        border.width: 1
                        border.color: AppTheme.tokens.border
                        Accessible.role: Accessible.StaticText
                        Accessible.name: title
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                name: "photo_library"
                                color: AppTheme.tokens.textMuted
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.title
                                textFormat: Text.PlainText
                                color: AppTheme.colors.onSurface
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 13
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, column.width - 60)
                            }
                        }
                    }
                }
            }
        }
    }
}
