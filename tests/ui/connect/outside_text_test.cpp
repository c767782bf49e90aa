// Text from the phone is shown as it is: markup in a device name neither
// styles the window nor makes it fetch anything.
#include "connect_fixture.h"

#include <QFontMetricsF>
#include <QQuickItem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

const QString kUdid = QStringLiteral("00008110-000A11110000001E");

// A listening socket on the loopback address that counts the connections
// it was offered.
class LoopbackListener {
public:
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    int accepted() {
        for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0;) {
            ::close(client);
            ++accepted_;
        }
        return accepted_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int accepted_ = 0;
};

void collectTextItems(QQuickItem* item, QList<QQuickItem*>& out) {
    const QByteArray type = item->metaObject()->className();
    if (type.startsWith("QQuickText") && item->metaObject()->indexOfProperty("textFormat") >= 0)
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collectTextItems(child, out);
}

using OutsideText = ConnectFixture;

TEST_F(OutsideText, MarkupInADeviceNameShowsLiterallyAndFetchesNothing) {
    LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);
    const QString name = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\"><b>Bold</b>").arg(listener.port());
    makePhone(kUdid, name);
    ASSERT_NO_FATAL_FAILURE(launch(allTools()));
    ASSERT_EQ(device_->stageName(), "paired");
    ASSERT_EQ(device_->property("deviceName").toString(), name);

    // Both places that show the name, laid out and drawn.
    for (const char* objectName : {"heroTitle", "deviceCardTitle"}) {
        SCOPED_TRACE(objectName);
        auto* text = qobject_cast<QQuickItem*>(find(objectName));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("text").toString(), name);
        // Drawn as characters: as wide as the whole string, tags included.
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        EXPECT_GT(text->implicitWidth(), 0.9 * metrics.horizontalAdvance(name));
    }
    window_->grabWindow();
    for (int i = 0; i < 10; ++i)
        settle();
    EXPECT_EQ(listener.accepted(), 0);

    // No text item is left to guess its format from what it shows.
    QList<QQuickItem*> texts;
    collectTextItems(window_->contentItem(), texts);
    ASSERT_FALSE(texts.isEmpty());
    for (QQuickItem* text : texts)
        EXPECT_NE(text->property("textFormat").toInt(), int(Qt::AutoText))
            << text->objectName().toStdString() << " " << text->property("text").toString().toStdString();
}

}  // namespace
}  // namespace corvane
