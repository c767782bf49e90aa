import QtQuick

import QtQuick.Layouts
import Corvane

// The device section: where the device session stands, the one action that
// fits its stage, the phone's properties, the scan progress, the tools and
// the diagnostics report. Holds no state of its own.
Item {
    id: root
    objectName: "connectScreen"
    // The shell's open-photos action.
    property var openPhotos: null

    function showDiagnosticsDialog() {
        diagnostics.open()
    }

    ConnectBackdrop {
        anchors.fill: parent
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds


        ColumnLayout {
            id: column
            width: Math.min(980, flick.width - 48)
            x: (flick.width - width) / 2
            y: 32
            spacing: 20

            ConnectHero {
                Layout.fillWidth: true
                openPhotos: root.openPhotos
            }

            MissingLibsCard {
                Layout.fillWidth: true
                visible: DeviceProvider.missingLibs.length > 0
            }

            DriverCard {
                Layout.fillWidth: true
                visible: DeviceProvider.appleDriver === "missing" || DeviceProvider.appleDriver === "stopped"
            }

            GridLayout {
                Layout.fillWidth: true
                columns: column.width > 760 ? 2 : 1
                columnSpacing: 20
                rowSpacing: 20
                StepsCard {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                }
                ToolsCard {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    onDiagnosticsRequested: root.showDiagnosticsDialog()
                }
            }
        }
    }

    DiagnosticsDialog {
        id: diagnostics
        toastContext: root
    }
}
