import QtQuick
import QtQuick.Layouts
import Corvane

// Every shared control on one page, for the look-and-feel screenshots.
Rectangle {
    id: page
    color: AppTheme.colors.surface

    // colourful backdrop so the glass panel has something to blur
    Item {
        id: backdrop
        anchors.fill: parent
        GradientBox {
            x: parent.width - 420; y: 300; width: 260; height: 260; radius: 130
        }
        GradientBox {
            x: parent.width - 260; y: 420; width: 180; height: 180; radius: 40
            from: "#F59E0B"; to: "#F43F5E"
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 20

        SectionHeader {
            Layout.fillWidth: true
            title: L10n.tr("nav.photos")
            subtitle: L10n.tr("connect.searching")
            ToolIconButton { iconName: "refresh"; tooltip: "Refresh"; action: function () {} }
            ToolIconButton { iconName: "favorite"; tooltip: "Favourites"; active: true; action: function () {} }
            ToolIconButton { iconName: "delete"; tooltip: "Disabled" }
        }
        RowLayout {
            spacing: 12
            StatusPill { label: L10n.tr("connect.paired"); color: AppTheme.tokens.success; pulse: true }
            StatusPill { label: L10n.tr("connect.trust_required"); color: AppTheme.tokens.warning; icon: "warning" }
            StatusPill { label: L10n.tr("common.error"); color: AppTheme.tokens.danger; icon: "error" }
            Segmented {
                items: ["newest", "oldest", "name", "size"]
                selected: "oldest"
                iconOf: function (item) { return item === "newest" ? "auto_awesome" : "" }
            }
        }
        RowLayout {
            spacing: 12
            GradientButton { label: L10n.tr("nav.transfers"); icon: "transfers"; action: function () {} }
            GradientButton { label: L10n.tr("nav.device"); loading: true; action: function () {} }
            GradientButton { label: L10n.tr("nav.albums"); compact: true }
            AppButton { text: L10n.tr("nav.settings"); kind: "outlined"; iconName: "settings" }
            AppButton { text: L10n.tr("nav.about"); kind: "text" }
            AppChip { text: L10n.tr("nav.favorites"); iconName: "favorite"; checked: true }
            AppChip { text: L10n.tr("nav.videos"); iconName: "videos" }
            AppSwitch { checked: true }
            AppSwitch { checked: false }
        }
        RowLayout {
            spacing: 20
            AppCard {
                Layout.preferredWidth: 380
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    AppText { text: L10n.tr("nav.device"); textStyle: "title" }
                    InfoRow { Layout.fillWidth: true; label: "UDID"; value: "00008110-001A2B3C4D5E801E"; monospace: true }
                    InfoRow { Layout.fillWidth: true; label: L10n.tr("nav.photos"); value: Fmt.number(12480, L10n.isFa) }
                    AppProgressBar { Layout.fillWidth: true; value: 0.62 }
                    AppTextField { Layout.fillWidth: true; placeholderText: L10n.tr("nav.albums") }
                }
            }
            GlassPanel {
                Layout.preferredWidth: 340
                backdrop: backdrop
                ColumnLayout {
                    width: parent.width
                    AppText { text: "GlassPanel"; textStyle: "title" }
                    AppText {
                        Layout.fillWidth: true
                        text: L10n.tr("connect.searching") + " " + L10n.tr("connect.trust_required")
                        wrapMode: Text.WordWrap
                        color: AppTheme.tokens.textMuted
                    }
                }
            }
        }
        EmptyState {
            Layout.alignment: Qt.AlignHCenter
            icon: "photo_album"
            title: L10n.tr("nav.albums")
            message: L10n.tr("connect.no_device")
            GradientButton { label: L10n.tr("nav.device"); icon: "phone"; action: function () {} }
        }
        Item { Layout.fillHeight: true }
    }
}
