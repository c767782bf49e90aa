import QtQuick
import QtQuick.Layouts
import Corvane

// Runtime libraries the found tools lack, one per line.
AppCard {
    objectName: "missingLibsCard"
    padding: 22
    radius: 20
    ColumnLayout {
        width: parent.width
        spacing: 8
        AppText {
            text: L10n.tr("connect.missing_libs")
            textStyle: "title"
        }
        AppText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: L10n.tr("connect.missing_libs_hint")
            color: AppTheme.tokens.textMuted
        }
        TextEdit {
            textFormat: TextEdit.PlainText
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            text: DeviceProvider.missingLibs.join("\n")
            font.family: AppTheme.monoFamily
            color: AppTheme.tokens.danger
        }
    }
}
