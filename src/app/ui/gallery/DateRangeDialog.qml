import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// Picks the gallery's date range: presets, a start and an end field, and
// clear / cancel / done. Works on a copy of `from` and `to`; Done hands
// {from, to} (either may be null) to `done`, cancel hands nothing.
AppDialog {
    id: root
    objectName: "dateRangeDialog"
    property var from: null
    property var to: null
    property var done: null
    readonly property bool fa: L10n.isFa
    // Local midnight of the day the dialog was built.
    readonly property var today: {
        const now = new Date()
        return new Date(now.getFullYear(), now.getMonth(), now.getDate())
    }

    width: Math.min(520, (parent ? parent.width : 560) - 40)
    height: Math.min(implicitHeight, (parent ? parent.height : 720) - 120)
    padding: 0
    topPadding: 0
    title: ""

    function setFrom(d) {
        from = d
        if (d && to && d > to)
            to = d
    }
    function setTo(d) {
        to = d
        if (d && from && d < from)
            from = d
    }
    // Calendar days, so a clock change in between never shifts the day.
    function daysBefore(d, n) { return new Date(d.getFullYear(), d.getMonth(), d.getDate() - n) }
    function yearStart() {
        if (!fa)
            return new Date(today.getFullYear(), 0, 1)
        const j = Fmt.toJalali(today.getFullYear(), today.getMonth() + 1, today.getDate())
        return Fmt.fromJalali(j[0], 1, 1)
    }
    function applyPreset(key) {
        switch (key) {
        case "all": from = null; to = null; break
        case "today": from = today; to = today; break
        case "7": from = daysBefore(today, 6); to = today; break
        case "30": from = daysBefore(today, 29); to = today; break
        case "year": from = yearStart(); to = today; break
        }
    }
    function finish() {
        const callback = done
        const result = {from: from, to: to}
        close()
        if (callback)
            callback(result)
    }

    contentItem: Flickable {
        implicitHeight: body.implicitHeight
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 18

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 22
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 12
                Rectangle {
                    width: 40
                    height: 40
                    radius: 12
                    color: AppTheme.alpha(AppTheme.colors.primary, 0.14)
                    AppIcon {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        name: "calendar_month"
                        color: AppTheme.colors.primary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText { text: L10n.tr("gallery.date_filter"); textStyle: "title"; font.weight: Font.Bold }
                    AppText {
                        objectName: "calendarName"
                        text: L10n.tr(root.fa ? "gallery.calendar_jalali" : "gallery.calendar_gregorian")
                        textStyle: "bodySmall"
                        color: AppTheme.tokens.textMuted
                    }
                }
            }

            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 8
                Repeater {
                    model: ["all", "today", "7", "30", "year"]
                    AppChip {
                        required property string modelData
                        objectName: "preset_" + modelData
                        checkable: false
                        iconName: "bolt"
                        text: L10n.tr("gallery.range_" + modelData)
                        Accessible.name: text
                        onClicked: root.applyPreset(modelData)
                    }
                }
            }

            DateField {
                objectName: "fromField"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                label: L10n.tr("gallery.date_from")
                value: root.from
                today: root.today
                onPicked: function (d) { root.setFrom(d) }
            }
            DateField {
                objectName: "toField"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                label: L10n.tr("gallery.date_to")
                value: root.to
                today: root.today
                onPicked: function (d) { root.setTo(d) }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 24
                Layout.bottomMargin: 20
                spacing: 8
                AppButton {
                    objectName: "dateClear"
                    kind: "text"
                    text: L10n.tr("gallery.clear_filter")
                    Accessible.name: text
                    onClicked: { root.from = null; root.to = null }
                }
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "dateCancel"
                    kind: "outlined"
                    text: L10n.tr("common.cancel")
                    Accessible.name: text
                    onClicked: root.close()
                }
                AppButton {
                    objectName: "dateDone"
                    text: L10n.tr("common.done")
                    Accessible.name: text
                    onClicked: root.finish()
                }
            }
        }
    }
}
