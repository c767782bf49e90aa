/*
 * Serves one phone's storage through a libgphoto2 session. Listing and deleting first call
 * ensureOpen(), which opens a session when camera_ is null, so a store can be used again after
 * close(). Failures become a StoreError through describe(), which joins the result code with the
 * last message the library sent to onContextError(). open() accepts the phone only when a real
 * storage can be listed, and it uses listFolders() itself for that test.
 */
#include "host/camera/gphoto_store.h"

#include <gphoto2/gphoto2.h>

namespace corvane::host {

namespace {

constexpr int kErrorUsbClaim = -53;  // GP_ERROR_IO_USB_CLAIM
constexpr int kErrorUsbFind = -52;   // GP_ERROR_IO_USB_FIND

// The data pointer is the store's lastMessage_, as registered in open(). Each new message replaces
// the one before, so only the latest reaches the error text.
void onContextError(GPContext*, const char* text, void* data) {
    if (text)
        *static_cast<QString*>(data) = QString::fromUtf8(text).trimmed();
}

// Replaces the contents of out, but only once the count is known to be valid. An entry whose name
// cannot be read is skipped without failing the list.
bool readList(CameraList* list, QStringList& out) {
    const int count = gp_list_count(list);
    if (count < 0)
        return false;
    out.clear();
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (gp_list_get_name(list, i, &name) >= 0 && name)
            out.append(QString::fromUtf8(name));
    }
    return true;
}

// A locked or untrusted iPhone shows only a placeholder storage.
bool isPlaceholderStorage(const QString& folder) {
    return folder.compare(QLatin1String("store_feedface"), Qt::CaseInsensitive) == 0;
}

}  // namespace

GphotoStore::GphotoStore(QString model, QString port) : model_(std::move(model)), port_(std::move(port)) {}

GphotoStore::~GphotoStore() { close(); }

// Several codes share one reason: a USB interface that cannot be claimed and a camera that reports
// itself busy both give "device_busy". A code not listed here gives an empty reason.
QString GphotoStore::reasonOf(int code) {
    switch (code) {
    case kErrorUsbClaim:
    case GP_ERROR_CAMERA_BUSY:
        return QStringLiteral("device_busy");
    case kErrorUsbFind:
    case GP_ERROR_IO:
        return QStringLiteral("device_disconnected");
    case GP_ERROR_TIMEOUT:
        return QStringLiteral("timeout");
    case GP_ERROR_FILE_NOT_FOUND:
    case GP_ERROR_DIRECTORY_NOT_FOUND:
        return QStringLiteral("not_found");
    default:
        return QString();
    }
}

// Uses up the stored message, so that the text of one failure does not turn up in the description
// of the next.
StoreError GphotoStore::describe(int code) {
    QString text = QStringLiteral("libgphoto2 error %1 (%2)").arg(code).arg(QString::fromUtf8(gp_result_as_string(code)));
    if (!lastMessage_.isEmpty())
        text += QStringLiteral(": ") + lastMessage_;
    lastMessage_.clear();
    return StoreError{text, reasonOf(code)};
}

std::optional<StoreError> GphotoStore::open() {
    // Any earlier session is ended first, which makes open() usable for reopening and keeps the
    // old camera and context from leaking.
    close();
    lastMessage_.clear();
    context_ = gp_context_new();
    gp_context_set_error_func(context_, onContextError, &lastMessage_);

    CameraAbilitiesList* abilitiesList = nullptr;
    GPPortInfoList* ports = nullptr;
    CameraAbilities abilities;
    GPPortInfo portInfo;
    // r carries the state of the whole chain: once it is negative, the remaining steps are
    // skipped. The two lookups return an index in r, which the next call takes as its argument.
    // The lists are freed on success and failure alike.
    int r = gp_abilities_list_new(&abilitiesList);
    if (r >= 0)
        r = gp_abilities_list_load(abilitiesList, context_);
    if (r >= 0)
        r = gp_abilities_list_lookup_model(abilitiesList, model_.toUtf8().constData());
    if (r >= 0)
        r = gp_abilities_list_get_abilities(abilitiesList, r, &abilities);
    if (abilitiesList)
        gp_abilities_list_free(abilitiesList);
    if (r >= 0)
        r = gp_port_info_list_new(&ports);
    if (r >= 0)
        r = gp_port_info_list_load(ports);
    if (r >= 0)
        r = gp_port_info_list_lookup_path(ports, port_.toUtf8().constData());
    if (r >= 0)
        r = gp_port_info_list_get_info(ports, r, &portInfo);
    if (r >= 0)
        r = gp_camera_new(&camera_);
    if (r >= 0)
        r = gp_camera_set_abilities(camera_, abilities);
    if (r >= 0)
        r = gp_camera_set_port_info(camera_, portInfo);
    // portInfo refers to an entry owned by this list, so the list has to live until the camera has
    // been given the port.
    if (ports)
        gp_port_info_list_free(ports);
    if (r >= 0)
        r = gp_camera_init(camera_, context_);
    // The claim error gets its own text, which tells the user what to do. The library's message is
    // dropped here because describe(), which would clear it, is not called.
    if (r == kErrorUsbClaim) {
        lastMessage_.clear();
        return StoreError{QStringLiteral("the device is busy: another program holds it (libgphoto2 error -53, could "
                                         "not claim the USB interface). A desktop volume monitor such as "
                                         "gvfs-gphoto2 may have mounted the phone; unmount it there (gio mount -s "
                                         "gphoto2) and the next attempt will open it"),
                          QStringLiteral("device_busy")};
    }
    // From here on a refusal can leave camera_ set. ensureOpen() and refresh() therefore call
    // close() after it, or the next ensureOpen() would take the refused session for an open one.
    if (r < 0)
        return describe(r);

    // The phone must show a real storage; a locked or untrusted one shows
    // none or only a placeholder.
    QStringList roots;
    StoreError error;
    // camera_ is already set, so the ensureOpen() inside listFolders() returns at once and does
    // not call open() again.
    if (!listFolders(QStringLiteral("/"), roots, error))
        return StoreError{QStringLiteral("could not list the storage: %1").arg(error.text), error.reason};
    // A storage that cannot be listed counts as none (a phone that has not
    // finished switching from its placeholder storage answers that way).
    StoreError lastError;
    // One storage that can be listed is enough, even if its listing is empty. With
    // "store_feedface" and "store_00010001", the first is skipped and the second decides. If none
    // succeeds, lastError tells a failed listing from a phone that showed no real storage at all.
    for (const QString& root : roots) {
        if (isPlaceholderStorage(root))
            continue;
        QStringList inside;
        if (listFolders(QLatin1Char('/') + root, inside, lastError))
            return std::nullopt;
    }
    if (!lastError.text.isEmpty())
        return StoreError{QStringLiteral("no usable storage: listing it failed: %1").arg(lastError.text), lastError.reason};
    return StoreError{QStringLiteral("no usable storage: the phone is locked or has not allowed access to its photos"),
                      QString()};
}

// The camera goes first because leaving it still needs the context. Both pointers are reset, so a
// repeated call does nothing.
void GphotoStore::close() {
    if (camera_) {
        gp_camera_exit(camera_, context_);
        gp_camera_unref(camera_);
        camera_ = nullptr;
    }
    if (context_) {
        gp_context_unref(context_);
        context_ = nullptr;
    }
}

bool GphotoStore::listFolders(const QString& folder, QStringList& out, StoreError& error) {
    if (!ensureOpen(error))
        return false;
    CameraList* list = nullptr;
    gp_list_new(&list);
    const int r = gp_camera_folder_list_folders(camera_, folder.toUtf8().constData(), list, context_);
    const bool ok = r >= 0 && readList(list, out);
    gp_list_free(list);
    if (!ok)
        error = describe(r);
    return ok;
}

bool GphotoStore::listFiles(const QString& folder, QList<StoreFile>& out, StoreError& error) {
    if (!ensureOpen(error))
        return false;
    CameraList* list = nullptr;
    gp_list_new(&list);
    // The encoded path is kept in a variable because each file's information request below needs
    // it again.
    const QByteArray folderPath = folder.toUtf8();
    const int r = gp_camera_folder_list_files(camera_, folderPath.constData(), list, context_);
    QStringList names;
    const bool ok = r >= 0 && readList(list, names);
    gp_list_free(list);
    if (!ok) {
        error = describe(r);
        return false;
    }
    // Size and capture date from the file's information, which the driver
    // read while listing; a file without it is still listed.
    out.clear();
    for (const QString& name : names) {
        StoreFile file{name, -1, std::nullopt};
        CameraFileInfo info;
        if (gp_camera_file_get_info(camera_, folderPath.constData(), name.toUtf8().constData(), &info, context_) >= 0) {
            // The fields mask says which values the driver filled in; without its bit, the size
            // stays -1. A time of 0 or less counts as unknown, so the file gets no date instead of
            // one in 1970.
            if (info.file.fields & GP_FILE_INFO_SIZE)
                file.size = static_cast<qint64>(info.file.size);
            if ((info.file.fields & GP_FILE_INFO_MTIME) && info.file.mtime > 0)
                file.captured = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(info.file.mtime));
        }
        // A failed information request is tolerated, so its message is cleared; otherwise it would
        // be attached to some later, unrelated error.
        lastMessage_.clear();
        out.append(file);
    }
    return true;
}

bool GphotoStore::deleteFile(const QString& folder, const QString& name, StoreError& error) {
    if (!ensureOpen(error))
        return false;
    const int r = gp_camera_file_delete(camera_, folder.toUtf8().constData(), name.toUtf8().constData(), context_);
    if (r < 0) {
        error = describe(r);
        return false;
    }
    return true;
}

void GphotoStore::forgetCache() {
    // Resetting the library's view of the camera's file system empties its cached folders and
    // files while the session stays open. Without a session there is nothing to drop.
    if (camera_ && camera_->fs)
        gp_filesystem_reset(camera_->fs);
}

// The test is only whether camera_ exists; it does not ask the device. A refused open() is
// followed by close(), so the next operation makes a fresh attempt.
bool GphotoStore::ensureOpen(StoreError& error) {
    if (camera_)
        return true;
    if (const std::optional<StoreError> refused = open()) {
        close();
        error = *refused;
        return false;
    }
    return true;
}

// open() ends the current session and starts a new one, whose listings are read afresh. It returns
// a value only on refusal, and close() then resets camera_ so that the next listing tries to open
// again.
void GphotoStore::refresh() {
    // When the new session is refused, later listings fail and name their reason.
    if (open())
        close();
}

}  // namespace corvane::host
