pragma Singleton
import QtQuick

// Every modal dialog of the application opens here, so that screens call the
// same functions whether or not a dialog is built, and tests can watch or
// replace any of them.
//
// Each dialog is a property below holding the dialog's file name in this
// module (built on first use) or a Component; null while the dialog does not
// exist: opening it then does nothing and returns null. A show function
// creates the dialog in `host` (the window's root item; Main.qml sets it)
// with the given properties, opens it, destroys it once it is closed, and
// returns it. Before anything is built `requested(name, args)` is emitted;
// when `interceptor` is set, it is called as interceptor(name, args) instead
// of building anything and its result is returned (tests use both).
//
// Properties handed to the dialogs:
//   preview:   item (a tile's item map: path, name, type, size, duration,
//              favorite, hidden), items (the visible paths, in order)
//   transfer:  items (item maps of the selection; none opens nothing)
//   delete (the `remove` property): items (item maps of the selection)
//   backup, shortcuts: none
//   confirm:   title, text, confirmText (the button that answers yes),
//              done (function (yes) called once: false on cancel or dismiss)
//   dateRange: from, to (dates or null), done (function ({from, to}) called
//              when the user confirms; never on cancel)
QtObject {
    id: dialogs

    property Item host: null
    property var interceptor: null

    // The modal dialogs showing now, in the order they showed (the preview
    // and every AppDialog report themselves, whoever opened them). The
    // window's page (Main.qml) and every modal beneath the top one are
    // disabled meanwhile: the dim barrier stops only the pointer, and a
    // screen reader could otherwise press a control under it.
    property var modals: []
    readonly property bool modalOpen: modals.length > 0
    function setModal(dialog, showing) {
        const others = modals.filter(function (d) { return d !== dialog })
        if (showing)
            others.push(dialog)
        if (others.length !== modals.length || showing && modals[modals.length - 1] !== dialog)
            modals = others
    }
    function isTopModal(dialog) { return modals.length > 0 && modals[modals.length - 1] === dialog }

    property var preview: "PreviewDialog.qml"
    property var transfer: "TransferDialog.qml"
    property var remove: "DeleteDialog.qml"
    property var backup: "BackupDialog.qml"
    property var shortcuts: "ShortcutsDialog.qml"
    property var dateRange: "DateRangeDialog.qml"
    property var confirm: "ConfirmDialog.qml"

    signal requested(string name, var args)

    function open(name, args) {
        requested(name, args)
        if (interceptor)
            return interceptor(name, args)
        const key = name === "delete" ? "remove" : name
        if (typeof dialogs[key] === "string")
            dialogs[key] = Qt.createComponent(Qt.resolvedUrl(dialogs[key]))
        const component = dialogs[key]
        if (!component || !host)
            return null
        const dialog = component.createObject(host, args)
        if (!dialog) {
            console.warn("Dialogs: cannot build " + name + ": " + component.errorString())
            return null
        }
        // Destroyed a moment after it closed. When the window goes first
        // (a dialog closes as it is torn down), the reference outlives its
        // object and has no destroy() left to call.
        dialog.closed.connect(function () {
            Qt.callLater(function () {
                if (dialog && typeof dialog.destroy === "function")
                    dialog.destroy()
            })
        })
        dialog.open()
        return dialog
    }

    function showPreview(item, items) { return open("preview", {item: item, items: items}) }
    // Nothing to copy or delete opens nothing.
    // Both dialogs count imported items: the marks are looked up again as
    // they open, since destination files may have gone meanwhile (no device
    // session in some test rigs).
    function recheckImported() {
        if (typeof DeviceProvider !== "undefined" && DeviceProvider)
            DeviceProvider.recheckImported()
    }
    function showTransfer(items) {
        if (!items || items.length === 0)
            return null
        recheckImported()
        return open("transfer", {items: items})
    }
    function showDelete(items) {
        if (!items || items.length === 0)
            return null
        recheckImported()
        return open("delete", {items: items})
    }
    function showBackup() { return open("backup", {}) }
    function showShortcuts() { return open("shortcuts", {}) }
    function showConfirm(title, text, confirmText, done) {
        return open("confirm", {title: title, text: text, confirmText: confirmText, done: done || null})
    }
    function showDateRange(from, to, done) {
        return open("dateRange", {from: from === undefined ? null : from, to: to === undefined ? null : to,
                                  done: done || null})
    }
}
