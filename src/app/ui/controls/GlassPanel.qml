import QtQuick
import Qt5Compat.GraphicalEffects
import Corvane

// A translucent panel (radius 18) that blurs what lies behind it. The blur
// needs the item behind (`backdrop`) and a hardware scene graph; on the
// software scene graph the panel is a plain translucent card.
Item {
    id: root
    default property alias content: holder.data
    property real padding: 16
    property Item backdrop: null
    readonly property real radius: 18
    readonly property bool blurs: GraphicsInfo.api !== GraphicsInfo.Software && backdrop !== null
    readonly property Item _child: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: (_child ? _child.implicitWidth : 0) + 2 * padding
    implicitHeight: (_child ? _child.implicitHeight : 0) + 2 * padding

    SoftShadow {
        anchors.fill: parent
        anchors.margins: -blur
        radius: root.radius
        blur: 18
        offsetY: 6
        color: AppTheme.alpha("#000000", AppTheme.isDark ? 0.35 : 0.10)
    }

    Loader {
        anchors.fill: parent
        active: root.blurs
        sourceComponent: Item {
            ShaderEffectSource {
                id: behind
                anchors.fill: parent
                visible: false
                sourceItem: root.backdrop
                live: true
                sourceRect: {
                    void root.x; void root.y; void root.width; void root.height
                    const p = root.mapToItem(root.backdrop, 0, 0)
                    return Qt.rect(p.x, p.y, root.width, root.height)
                }
            }
            FastBlur {
                id: blurred
                anchors.fill: parent
                source: behind
                radius: 18
                visible: false
            }
            Rectangle {
                id: mask
                anchors.fill: parent
                radius: root.radius
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                source: blurred
                maskSource: mask
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppTheme.alpha(AppTheme.tokens.card, AppTheme.isDark ? 0.78 : 0.86)
        border.width: 1
        border.color: AppTheme.tokens.border
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
