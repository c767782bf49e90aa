import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// What this program is: the logo in a violet glow, the name in the brand
// gradient, the tagline, the version and the running system as pills, and a
// short description, in a card at most 760 wide. Scrolls when it does not fit.
Item {
    id: root
    objectName: "aboutScreen"
    readonly property color violet: "#7C3AED"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        anchors.bottomMargin: 0
        spacing: 0

        SectionHeader {
            Layout.fillWidth: true
            title: L10n.tr("about.title")
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 20
            implicitHeight: 1
            color: AppTheme.colors.divider
        }

        Flickable {
            id: scroller
            objectName: "aboutScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: card.height + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            AppCard {
                id: card
                objectName: "aboutCard"
                y: 24
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(760, scroller.width)
                padding: 32

                ColumnLayout {
                    width: parent.width
                    spacing: 0

                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 128
                        Layout.preferredHeight: 128
                        GlowDisc {
                            anchors.centerIn: parent
                            width: 260
                            height: 260
                            glowColor: root.violet
                            strength: AppTheme.isDark ? 0.34 : 0.24
                        }
                        AppLogo {
                            objectName: "aboutLogo"
                            anchors.centerIn: parent
                            size: 128
                        }
                    }
                    GradientText {
                        objectName: "aboutName"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 20
                        text: "Corvane"
                        font.family: "Inter"
                        font.pixelSize: 40
                        font.weight: Font.Black
                        font.letterSpacing: -0.6
                    }
                    AppText {
                        objectName: "aboutTagline"
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.tr("app.tagline")
                        textStyle: "bodyLarge"
                        color: AppTheme.tokens.textMuted
                        wrapMode: Text.Wrap
                    }
                    Row {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 18
                        spacing: 10
                        StatusPill {
                            objectName: "versionPill"
                            label: L10n.tr("app.version", {version: Fmt.digits(CorvaneApp.version, L10n.isFa)})
                            icon: "new_releases"
                            color: AppTheme.colors.primary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: label
                        }
                        StatusPill {
                            objectName: "platformPill"
                            label: L10n.tr("about.platform") + ": " + PlatformInfo.name
                            icon: "computer"
                            color: AppTheme.brandSky
                            Accessible.role: Accessible.StaticText
                            Accessible.name: label
                        }
                    }
                    AppText {
                        objectName: "aboutDescription"
                        Layout.fillWidth: true
                        Layout.topMargin: 22
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.tr("about.description")
                        wrapMode: Text.Wrap
                        color: AppTheme.colors.onSurface
                    }
                }
            }
        }
    }
}
