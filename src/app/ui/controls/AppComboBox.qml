import QtQuick
import QtQuick.Templates as T
import Corvane

// The theme's drop-down list: surfaceAlt field, radius 12, bordered, with a
// card-coloured popup list (built lazily). `model` is a list of
// {text, value}; a value that is not among the entries shows the first one.
T.ComboBox {
    id: control
    // Out of sight is out of a screen reader's reach too.
    Accessible.ignored: !visible
    property var value
    signal picked(var value)

    textRole: "text"
    valueRole: "value"
    // The shown entry follows `value`, also after the user picked one.
    function sync() { currentIndex = Math.max(0, indexOfValue(value)) }
    onValueChanged: sync()
    onCountChanged: sync()
    Component.onCompleted: sync()
    onActivated: function (index) {
        control.picked(control.valueAt(index))
        control.sync()
    }

    implicitWidth: Math.max(84, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 40
    // The arrow sits at the far end, on the left in a mirrored layout.
    leftPadding: mirrored ? 34 : 12
    rightPadding: mirrored ? 12 : 34
    hoverEnabled: true
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    Accessible.name: displayText

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: AppTheme.colors.onSurface
        // Set, so that mirroring turns it: digits alone would otherwise
        // keep to the left in a right-to-left layout.
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: AppIcon {
        x: control.mirrored ? 10 : control.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        name: "expand_more"
        color: AppTheme.tokens.textMuted
    }
    background: Rectangle {
        radius: 12
        color: control.hovered ? AppTheme.colors.hover : AppTheme.tokens.surfaceAlt
        border.width: control.visualFocus ? 1.5 : 1
        border.color: control.visualFocus ? AppTheme.colors.primary : AppTheme.tokens.border
    }
    delegate: T.ItemDelegate {
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 34
        leftPadding: 12
        rightPadding: 12
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: modelData.text
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
            color: control.currentIndex === index ? AppTheme.colors.primary : AppTheme.colors.onSurface
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: parent.highlighted ? AppTheme.colors.hover : "transparent"
        }
    }
    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 280)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
        background: Rectangle {
            radius: 12
            color: AppTheme.tokens.card
            border.width: 1
            border.color: AppTheme.tokens.border
        }
    }
}
