import QtQuick
import QtQuick.Layouts
import Corvane

// The buttons row at the end of a view, aligned to the reading end.
RowLayout {
    Layout.fillWidth: true
    Layout.topMargin: 6
    spacing: 10
    Item { Layout.fillWidth: true }
}
