import QtQuick
import Corvane

// Stands in for a section whose screen is not built yet: an empty state
// with the section's title.
Item {
    id: root
    property string section
    property string title
    property string icon: "auto_awesome"
    property string message

    EmptyState {
        objectName: "sectionPlaceholder"
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        icon: root.icon
        title: root.title
        message: root.message
    }
}
