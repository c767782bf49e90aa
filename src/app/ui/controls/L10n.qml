pragma Singleton
import QtQuick
import Corvane

// Translation helper for bindings: reading Localization.revision here makes
// every binding that calls tr() re-evaluate when the language changes.
QtObject {
    readonly property bool isFa: Localization.isFa
    readonly property string language: Localization.language
    readonly property int layoutDirection: Localization.layoutDirection

    function tr(key, args) {
        void Localization.revision
        return Localization.translate(key, args === undefined ? {} : args)
    }
}
