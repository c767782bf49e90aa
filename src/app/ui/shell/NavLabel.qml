import QtQuick
import Corvane

// A group label in the sidebar: small, bold, muted; upper-cased and
// letter-spaced in left-to-right layout, unchanged in right-to-left.
AppText {
    property string label
    text: L10n.isFa ? label : label.toUpperCase()
    textStyle: "caption"
    font.weight: Font.Bold
    font.letterSpacing: L10n.isFa ? 0 : 1.1
    color: AppTheme.tokens.textMuted
    leftPadding: 12
    rightPadding: 12
    topPadding: 16
    bottomPadding: 6
    elide: Text.ElideRight
}
