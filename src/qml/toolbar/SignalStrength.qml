import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FlightMap 1.0
import Vantora.Palette 1.0

// The tool bar's signal-strength icon for a percentage.
Item {
    id:     root
    width:  size
    height: size

    property real size:    50
    property real percent: 0

    readonly property string iconSource: InstrumentText.signalStrengthIcon(percent)

    VntPalette { id: _vntPal }

    VntColoredImage {
        anchors.fill:       parent
        source:             root.iconSource
        sourceSize.height:  height
        fillMode:           Image.PreserveAspectFit
        color:              _vntPal.buttonText
    }
}
