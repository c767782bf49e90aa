import QtQuick
import QtQuick.Controls
import Corvane

ApplicationWindow {
    id: window
    width: 1280
    height: 820
    minimumWidth: 960
    minimumHeight: 620
    title: "Corvane"
    LayoutMirroring.enabled: L10n.isFa
    LayoutMirroring.childrenInherit: true
    color: "#F6F7FB"
}
