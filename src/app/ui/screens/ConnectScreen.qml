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
        objectName: "connectFlick"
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
                onRestoreEncryptionRequested: encryptionRestore.open()
            }

            MissingLibsCard {
                Layout.fillWidth: true
                visible: DeviceProvider.missingLibs.length > 0
            }

            DriverCard {
                Layout.fillWidth: true
                visible: DeviceProvider.appleDriver === "missing" || DeviceProvider.appleDriver === "stopped"
            }

            // The steps card and the tools card, side by side (steps at the
            // start) or one above the other. Placed by hand rather than by a
            // GridLayout: a grid does not lay itself out again when only the
            // direction changes, so switching the language at run time left
            // the two cards on the wrong sides.
            Item {
                id: cards
                objectName: "cardsRow"
                readonly property bool sideBySide: column.width > 760
                readonly property real cardWidth: sideBySide ? (width - 20) / 2 : width
                Layout.fillWidth: true
                implicitHeight: sideBySide ? Math.max(steps.implicitHeight, tools.implicitHeight)
                                           : steps.implicitHeight + 20 + tools.implicitHeight
                StepsCard {
                    id: steps
                    width: cards.cardWidth
                    height: implicitHeight
                    x: cards.sideBySide && L10n.isFa ? cards.width - width : 0
                }
                ToolsCard {
                    id: tools
                    width: cards.cardWidth
                    height: implicitHeight
                    x: cards.sideBySide && !L10n.isFa ? cards.width - width : 0
                    y: cards.sideBySide ? 0 : steps.height + 20
                    onDiagnosticsRequested: root.showDiagnosticsDialog()
                }
            }
        }
    }

    DiagnosticsDialog {
        id: diagnostics
        toastContext: root
    }

    EncryptionRestoreDialog {
        id: encryptionRestore
        toastContext: root
    }
}
