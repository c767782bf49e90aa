/*
 * Runs a private Xvfb and talks to it over XCB: the constructor starts the server, reads its
 * display number, connects and checks for XTEST, and the destructor undoes this in reverse.
 * connection_ is assigned after those checks pass, so a null connection_ marks a failed set-up,
 * and click, hasWindow and save then do nothing or return false. Input goes through fake, which
 * has no such check and relies on click to make it.
 */
#include "x_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

namespace corvane::test {

namespace {

// XTEST's FakeInput request (minor opcode 2), laid out as the protocol has
// it; libxcb-xtest is not needed for one request.
xcb_extension_t xtestExtension = {"XTEST", 0};

struct FakeInputRequest {
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint8_t type;
    uint8_t detail;
    uint8_t pad0[2];
    uint32_t time;
    uint32_t root;
    uint8_t pad1[8];
    int16_t rootX;
    int16_t rootY;
    uint8_t pad2[7];
    uint8_t deviceId;
};
// 36 bytes are nine 4-byte units, the granularity of X requests; the fields align naturally, so no
// packing is needed.
static_assert(sizeof(FakeInputRequest) == 36);

}  // namespace

XDisplay::XDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // The server writes the display number it took to standard output.
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x800x24")});
    const QDeadlineTimer deadline(20000);
    // Waking every 200 ms lets the loop notice a server that exited early; the empty line read
    // afterwards then ends the set-up.
    while (!server_.canReadLine() && !deadline.hasExpired() && server_.state() != QProcess::NotRunning)
        server_.waitForReadyRead(200);
    const QByteArray number = server_.readLine().trimmed();
    if (number.isEmpty())
        return;
    name_ = QStringLiteral(":") + QString::fromLatin1(number);
    xcb_connection_t* c = xcb_connect(name_.toLatin1().constData(), nullptr);
    // xcb_connect returns an object even on failure, and that object must still be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    // XCB caches this reply and owns it, so it must not be freed.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xtestExtension);
    if (!xtest || !xtest->present) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

XDisplay::~XDisplay() {
    if (connection_)
        xcb_disconnect(connection_);
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

void XDisplay::fake(uint8_t type, uint8_t detail, int16_t x, int16_t y) {
    FakeInputRequest request{};
    request.type = type;
    request.detail = detail;
    request.root = root_;
    request.rootX = x;
    request.rootY = y;
    // xcb_send_request needs two spare entries in front of the vector it is given, so the request
    // sits at index 2 and the call passes parts + 2.
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    xcb_protocol_request_t protocol{};
    protocol.count = 1;
    protocol.ext = &xtestExtension;
    protocol.opcode = 2;
    protocol.isvoid = 1;
    xcb_send_request(connection_, 0, parts + 2, &protocol);
    // XCB buffers requests; without the flush the event could stay in the client.
    xcb_flush(connection_);
}

void XDisplay::click(int x, int y) {
    if (!connection_)
        return;
    fake(XCB_MOTION_NOTIFY, 0, int16_t(x), int16_t(y));
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    // The server answers a client's requests in order, so this reply means the three events before
    // it were processed. The focus itself is not used.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XDisplay::hasWindow() const {
    if (!connection_)
        return false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree)
        return false;
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
        // A window can vanish after the tree was read, leaving either reply null; free accepts
        // that. Both sides must reach 200, so 300 x 150 does not count.
        found = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width >= 200 &&
                geometry->height >= 200;
        free(attributes);
        free(geometry);
    }
    // children points into this reply, so it is freed after the loop.
    free(tree);
    return found;
}

bool XDisplay::save(const QString& path) const {
    if (!connection_)
        return false;
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-display"), name_, QStringLiteral("-window"), QStringLiteral("root"), path});
    if (!import.waitForFinished(20000)) {
        import.kill();
        import.waitForFinished(2000);
        return false;
    }
    // The exit code has no meaning after a crash, so both are tested.
    return import.exitStatus() == QProcess::NormalExit && import.exitCode() == 0;
}

}  // namespace corvane::test
