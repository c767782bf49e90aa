import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's progress bar: primary (or the given colour) on a
// border-coloured track, rounded; indeterminate shows a sliding segment.
T.ProgressBar {
    id: control
    // Out of sight is out of a screen reader's reach too.
    Accessible.ignored: !visible
    property color barColor: AppTheme.colors.primary
    implicitWidth: 200
    implicitHeight: 6

    background: Rectangle {
        radius: height / 2
        color: AppTheme.tokens.border
    }
    contentItem: Item {
        clip: true
        Rectangle {
            visible: !control.indeterminate
            // position, not visualPosition: the mirrored x already starts it at the right.
            width: control.position * parent.width
            height: parent.height
            radius: height / 2
            color: control.barColor
            x: control.mirrored ? parent.width - width : 0
            Behavior on width { NumberAnimation { duration: 200 } }
        }
        Rectangle {
            id: slider
            visible: control.indeterminate
            width: parent.width * 0.3
            height: parent.height
            radius: height / 2
            color: control.barColor
            XAnimator on x {
                from: -slider.width
                to: slider.parent ? slider.parent.width : 0
                duration: 1100
                loops: Animation.Infinite
                running: control.indeterminate && control.visible
            }
        }
    }
}
