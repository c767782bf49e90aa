import QtQuick

// The application mark at size × size.
Image {
    property real size: 40
    width: size
    height: size
    source: "qrc:/assets/images/logo_tight.png"
    sourceSize.width: Math.ceil(size * 2)
    sourceSize.height: Math.ceil(size * 2)
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
}
