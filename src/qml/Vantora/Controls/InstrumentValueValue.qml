import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.ScreenTools 1.0
import Vantora 1.0
import Vantora.Templates 1.0 as T

// The value of one value-grid cell: the fact's value (with its units when
// asked), "--.--" without a fact.
ColumnLayout {
    id: root

    property var  instrumentValueData: null
    property bool settingsUnlocked: false
    readonly property real contentWidth: _value.contentWidth

    readonly property var _grid:     instrumentValueData ? instrumentValueData.factValueGrid : null
    readonly property int _fontSize: _grid ? _grid.fontSize : T.FactValueGrid.DefaultFontSize
    readonly property var _pointSizes: [ ScreenTools.defaultFontPointSize, ScreenTools.smallFontPointSize,
                                         ScreenTools.mediumFontPointSize, ScreenTools.largeFontPointSize ]

    VntLabel {
        id:                 _value
        objectName:         "cellValue"
        Layout.alignment:   Qt.AlignVCenter
        font.pointSize:     root._pointSizes[root._fontSize]
        verticalAlignment:  Text.AlignVCenter
        text: {
            var data = root.instrumentValueData
            if (data && data.fact) {
                return data.fact.enumOrValueString + (data.showUnits ? " " + data.fact.units : "")
            }
            return qsTr("--.--")
        }
    }
}
