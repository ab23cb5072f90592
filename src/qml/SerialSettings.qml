import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The settings of a serial link: the port (from the ports the system lists),
// the baud rate and the framing.
GridLayout {
    id:             root
    columns:        2
    columnSpacing:  ScreenTools.defaultFontPixelWidth

    property var linkConfig: null

    readonly property var _linkManager: Vantora.linkManager
    readonly property var _ports:       _linkManager ? _linkManager.serialPorts : []
    readonly property var _portNames:   _linkManager ? _linkManager.serialPortStrings : []
    readonly property var _bauds:       _linkManager ? _linkManager.serialBaudRates : []

    readonly property var _parities:     [ { name: qsTr("None"), value: 0 }, { name: qsTr("Even"), value: 2 },
                                           { name: qsTr("Odd"), value: 3 }, { name: qsTr("Space"), value: 4 },
                                           { name: qsTr("Mark"), value: 5 } ]
    readonly property var _stopBits:     [ { name: "1", value: 1 }, { name: "2", value: 2 }, { name: "1.5", value: 3 } ]
    readonly property var _flowControls: [ { name: qsTr("None"), value: 0 }, { name: qsTr("Hardware"), value: 1 },
                                           { name: qsTr("Software"), value: 2 } ]

    function _indexOfValue(list, value) {
        for (var i = 0; i < list.length; i++) {
            if (list[i].value === value) {
                return i
            }
        }
        return 0
    }

    function validate() {
        if (_portCombo.currentIndex < 0 || _ports.length === 0) {
            return qsTr("No serial port is available.")
        }
        return ""
    }

    function apply() {
        linkConfig.portName = _ports[_portCombo.currentIndex]
        linkConfig.portDisplayName = _portNames[_portCombo.currentIndex]
        linkConfig.baud = Number(_bauds[_baudCombo.currentIndex])
        linkConfig.dataBits = Number(_dataBitsCombo.currentText)
        linkConfig.parity = _parities[_parityCombo.currentIndex].value
        linkConfig.stopBits = _stopBits[_stopBitsCombo.currentIndex].value
        linkConfig.flowControl = _flowControls[_flowCombo.currentIndex].value
    }

    VntLabel { text: qsTr("Serial Port:") }
    VntComboBox {
        id:                     _portCombo
        objectName:             "serialPortCombo"
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        model:                  root._portNames
        currentIndex:           root.linkConfig ? Math.max(0, root._ports.indexOf(root.linkConfig.portName)) : 0
    }
    VntLabel {
        Layout.columnSpan:  2
        visible:            root._ports.length === 0
        text:               qsTr("No serial ports found.")
    }
    VntLabel { text: qsTr("Baud Rate:") }
    VntComboBox {
        id:                     _baudCombo
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        model:                  root._bauds
        currentIndex:           root.linkConfig ? Math.max(0, root._bauds.indexOf(String(root.linkConfig.baud))) : 0
    }
    VntLabel { text: qsTr("Data Bits:") }
    VntComboBox {
        id:                     _dataBitsCombo
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        model:                  [ "5", "6", "7", "8" ]
        currentIndex:           root.linkConfig ? Math.max(0, root.linkConfig.dataBits - 5) : 3
    }
    VntLabel { text: qsTr("Parity:") }
    VntComboBox {
        id:                     _parityCombo
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        model:                  root._parities.map(function(p) { return p.name })
        currentIndex:           root.linkConfig ? root._indexOfValue(root._parities, root.linkConfig.parity) : 0
    }
    VntLabel { text: qsTr("Stop Bits:") }
    VntComboBox {
        id:                     _stopBitsCombo
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        model:                  root._stopBits.map(function(p) { return p.name })
        currentIndex:           root.linkConfig ? root._indexOfValue(root._stopBits, root.linkConfig.stopBits) : 0
    }
    VntLabel { text: qsTr("Flow Control:") }
    VntComboBox {
        id:                     _flowCombo
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        model:                  root._flowControls.map(function(p) { return p.name })
        currentIndex:           root.linkConfig ? root._indexOfValue(root._flowControls, root.linkConfig.flowControl) : 0
    }
}
