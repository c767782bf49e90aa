pragma Singleton
import QtQuick

// showToast(context, message, error): shows the message in the toast host
// of the item's window tree (the nearest ancestor with a `toastHost`);
// without a host nothing happens.
QtObject {
    function hostFor(context) {
        for (let item = context; item; item = item.parent) {
            if (item.toastHost !== undefined && item.toastHost !== null)
                return item.toastHost
        }
        return null
    }

    function showToast(context, message, error) {
        const host = hostFor(context)
        if (host)
            host.show(message, error === true)
    }
}
