import QtQuick
import Corvane

// Text in one of the theme's type styles. Body styles get the language's
// line height (taller for Persian) when they wrap.
//
// Plain text unless a use sets another format: what it shows is often the
// phone's (device names, file names, album titles, tool messages), and Qt's
// automatic format would read markup in it, even fetch images it names.
Text {
    id: root
    textFormat: Text.PlainText
    // display, headline, title, titleSmall, bodyLarge, body, bodySmall, label, caption
    property string textStyle: "body"
    readonly property bool _isBody: textStyle === "body" || textStyle === "bodySmall" || textStyle === "bodyLarge"

    color: AppTheme.colors.onSurface
    font.family: AppTheme.fontFamily
    font.pixelSize: {
        switch (textStyle) {
        case "display": return 30
        case "headline": return 22
        case "title": return 17
        case "titleSmall": return 15
        case "bodyLarge": return 15
        case "bodySmall": return 12.5
        case "label": return 13
        case "caption": return 11.5
        default: return 14
        }
    }
    font.weight: {
        switch (textStyle) {
        case "display": return Font.ExtraBold
        case "headline": return Font.Bold
        case "title":
        case "titleSmall":
        case "label": return Font.DemiBold
        default: return Font.Normal
        }
    }
    lineHeightMode: Text.ProportionalHeight
    lineHeight: _isBody && wrapMode !== Text.NoWrap ? AppTheme.bodyLineHeight : 1.0
}
