import QtQuick
import QtQuick.Layouts
import Corvane

// One end of the date range: its label, the value (or "any date"), a clear
// button while set, and year, month and day lists in the Persian calendar
// when the language is Persian, the Gregorian one otherwise. Without a value
// the lists show today. Changing a list picks the shown date, the day clamped
// to the month's length.
ColumnLayout {
    id: root
    property string label
    property var value: null  // a Date or null
    property var today: new Date()
    readonly property bool fa: L10n.isFa
    signal picked(var date)

    spacing: 8

    function partsOf(d) {
        return fa ? Fmt.toJalali(d.getFullYear(), d.getMonth() + 1, d.getDate())
                  : [d.getFullYear(), d.getMonth() + 1, d.getDate()]
    }
    function monthLength(y, m) { return fa ? Fmt.jalaliMonthLength(y, m) : new Date(y, m, 0).getDate() }
    function build(y, m, d) {
        const day = Math.min(d, monthLength(y, m))
        return fa ? Fmt.fromJalali(y, m, day) : new Date(y, m - 1, day)
    }

    readonly property var shown: partsOf(value ? value : today)
    readonly property int currentYear: partsOf(today)[0]
    readonly property int shownDay: Math.min(shown[2], monthLength(shown[0], shown[1]))
    readonly property var _persianMonths: ["فروردین", "اردیبهشت", "خرداد", "تیر", "مرداد", "شهریور",
                                           "مهر", "آبان", "آذر", "دی", "بهمن", "اسفند"]
    readonly property var _englishMonths: ["January", "February", "March", "April", "May", "June", "July",
                                           "August", "September", "October", "November", "December"]
    readonly property var years: {
        const out = []
        const last = Math.min(shown[0], currentYear - 25)
        for (let y = currentYear; y >= last; --y)
            out.push({text: Fmt.digits(String(y), fa), value: y})
        return out
    }
    readonly property var months: {
        const names = fa ? _persianMonths : _englishMonths
        return names.map(function (n, i) { return {text: n, value: i + 1} })
    }
    readonly property var days: {
        const out = []
        const n = monthLength(shown[0], shown[1])
        for (let d = 1; d <= n; ++d)
            out.push({text: Fmt.digits(String(d), fa), value: d})
        return out
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        AppText {
            text: root.label
            textStyle: "label"
            color: AppTheme.tokens.textMuted
        }
        AppText {
            objectName: "dateFieldValue"
            Layout.fillWidth: true
            text: root.value ? Fmt.date(root.value, root.fa) : L10n.tr("gallery.date_any")
            textFormat: Text.PlainText
            textStyle: "label"
            color: root.value ? AppTheme.colors.onSurface : AppTheme.tokens.textFaint
        }
        ToolIconButton {
            objectName: "dateFieldClear"
            visible: root.value !== null
            iconName: "close"
            tooltip: L10n.tr("gallery.clear_filter")
            action: function () { root.picked(null) }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        AppComboBox {
            objectName: "yearList"
            Layout.fillWidth: true
            Layout.preferredWidth: 3
            model: root.years
            value: root.shown[0]
            Accessible.name: root.label + " " + displayText
            onPicked: function (y) { root.picked(root.build(y, root.shown[1], root.shown[2])) }
        }
        AppComboBox {
            objectName: "monthList"
            Layout.fillWidth: true
            Layout.preferredWidth: 4
            model: root.months
            value: root.shown[1]
            Accessible.name: root.label + " " + displayText
            onPicked: function (m) { root.picked(root.build(root.shown[0], m, root.shown[2])) }
        }
        AppComboBox {
            objectName: "dayList"
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            model: root.days
            value: root.shownDay
            Accessible.name: root.label + " " + displayText
            onPicked: function (d) { root.picked(root.build(root.shown[0], root.shown[1], d)) }
        }
    }
}
