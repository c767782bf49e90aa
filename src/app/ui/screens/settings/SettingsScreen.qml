import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane

// Every setting of the settings store, the command-line tools as the session
// found them, and the thumbnail cache. Each control writes through the store
// at once; the rows follow the store. The cache is measured (off the UI
// thread) when the screen opens and after it was cleared. Answers that come
// back after the screen went are dropped.
Item {
    id: root
    objectName: "settingsScreen"

    // Bytes of the thumbnail cache; -1 until measured.
    property real cacheSize: -1
    property bool clearing: false
    property bool resetting: false
    readonly property var toolNames: ["idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient", "ifuse"]
    readonly property var tools: {
        const byName = {}
        for (const t of DeviceProvider.toolList)
            byName[t.name] = t
        return toolNames.map(function (n) { return byName[n] || {name: n, path: "", source: "missing"} })
    }
    readonly property bool afcMissing: (tools[4].path || "").length === 0
    readonly property bool ifuseFound: (tools[5].path || "").length > 0

    // Whether the screen still wants answers; replaced, never changed back.
    property var _life: ({alive: true})
    Component.onCompleted: measureCache()
    Component.onDestruction: _life.alive = false

    function measureCache() {
        const life = _life
        DeviceProvider.thumbnailCacheSize().then(function (size) {
            if (life.alive)
                root.cacheSize = size
        })
    }

    // Empties the cache on disk, then what the window keeps of it (the
    // thumbnail memo and the decoded images), so that no tile shows a file
    // that is gone and every thumbnail is made again from the phone.
    function clearCache() {
        if (clearing)
            return
        clearing = true
        const life = _life
        const host = Dialogs.host
        DeviceProvider.clearThumbnailCache().then(function () {
            ThumbMemo.clear()
            ImageCache.clear()
            if (!life.alive)
                return
            root.clearing = false
            root.measureCache()
            Toasts.showToast(host, L10n.tr("settings.cache_cleared"), false)
        })
    }

    function askReset() {
        const life = _life
        Dialogs.showConfirm(L10n.tr("settings.reset"), L10n.tr("settings.reset_confirm"), L10n.tr("settings.reset"),
                            function (yes) {
                                if (yes && life.alive)
                                    root._reset()
                            })
    }
    function _reset() {
        resetting = true
        const life = _life
        const host = Dialogs.host
        SettingsProvider.reset().then(function () {
            if (!life.alive)
                return
            root.resetting = false
            Toasts.showToast(host, L10n.tr("settings.reset_done"), false)
        })
    }

    function chooseLanguage(language) {
        Localization.setLanguage(language)
        SettingsProvider.markLanguageChosen()
    }

    // The folder chooser, shared by the three folder rows: `store` gets the
    // chosen path; cancelling changes nothing.
    property var _storeFolder: null
    function browse(title, current, store) {
        _storeFolder = store
        chooser.title = title
        chooser.currentFolder = current.length > 0 ? FolderOpener.urlOf(current) : ""
        chooser.open()
    }
    function _folderChosen(url) {
        const path = FolderOpener.localPath(url)
        const store = _storeFolder
        _storeFolder = null
        if (store && path.length > 0)
            store(path)
    }
    FolderDialog {
        id: chooser
        objectName: "folderChooser"
        onAccepted: root._folderChosen(selectedFolder)
        onRejected: root._storeFolder = null
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        anchors.bottomMargin: 0
        spacing: 0

        SectionHeader {
            Layout.fillWidth: true
            title: L10n.tr("settings.title")
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 20
            implicitHeight: 1
            color: AppTheme.colors.divider
        }

        Flickable {
            id: scroller
            objectName: "settingsScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: groups.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: groups
                y: 24
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(820, scroller.width)
                spacing: 20

                SettingsGeneralGroup {
                    Layout.fillWidth: true
                    settingsScreen: root
                }
                SettingsTransferGroup {
                    Layout.fillWidth: true
                    settingsScreen: root
                }
                SettingsToolsGroup {
                    Layout.fillWidth: true
                    settingsScreen: root
                }

                SettingsGroup {
                    objectName: "cacheGroup"
                    Layout.fillWidth: true
                    title: L10n.tr("settings.cache")
                    SettingsRow {
                        objectName: "cacheRow"
                        icon: "image"
                        title: L10n.tr("settings.thumbnail_cache")
                        subtitle: root.cacheSize < 0 ? L10n.tr("common.loading")
                                  : L10n.tr("settings.cache_size", {size: Fmt.bytes(root.cacheSize, L10n.isFa)})
                        AppButton {
                            objectName: "clearCacheButton"
                            kind: "outlined"
                            topPadding: 9
                            bottomPadding: 9
                            iconName: "cleaning_services"
                            text: L10n.tr("settings.clear_cache")
                            enabled: !root.clearing
                            Accessible.name: text
                            onClicked: root.clearCache()
                        }
                    }
                }

                AppButton {
                    objectName: "resetButton"
                    Layout.alignment: Qt.AlignLeft
                    kind: "outlined"
                    iconName: "restart_alt"
                    text: L10n.tr("settings.reset")
                    enabled: !root.resetting
                    Accessible.name: text
                    onClicked: root.askReset()
                }
            }
        }
    }
}
