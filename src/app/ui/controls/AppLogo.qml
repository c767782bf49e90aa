import QtQuick
import QtQuick.Window

// The application mark at size × size. The picture is decoded at the pixel
// size it is shown at, so it needs no mipmaps: generating them costs a
// shader compile per start under software OpenGL.
Image {
    property real size: 40
    width: size
    height: size
    source: "qrc:/assets/images/logo_tight.png"
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
