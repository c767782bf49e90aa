// A private X display for driving the real program from outside: an Xvfb
// of its own (the display number chosen by the server), and input through
// the server's XTEST extension, so clicks arrive as a person's do
// (focus, grabs and XInput 2 included).
#pragma once

#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace corvane::test {

class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Empty when no server could be started (no Xvfb, no XTEST).
    QString name() const { return name_; }
    bool ok() const { return connection_ != nullptr; }

    // A left click at a point of the screen (the pointer moves there first).
    void click(int x, int y);
    // Whether a top-level window of at least 200 x 200 is mapped.
    bool hasWindow() const;
    // The whole screen as a PNG (ImageMagick's import), for a failing test.
    bool save(const QString& path) const;

private:
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);

    QProcess server_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
};

}  // namespace corvane::test
