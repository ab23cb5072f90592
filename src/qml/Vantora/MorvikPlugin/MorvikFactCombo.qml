import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A parameter's enumerated values in a combo box, written at once.
VntComboBox {
    id: _root
    property var fact: null
    enabled:        !!fact
    model:          fact ? fact.enumStrings : []
    currentIndex:   fact ? fact.enumIndex : -1
    onActivated:    if (fact) fact.enumIndex = index
    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 24
}
