import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0

// Flight modes: single-channel selection when "RC_MAP_FLTMODE" is in use (or no
// main mode switch is set), else multi-channel selection. The form follows the
// parameters live.
SetupPage {
    id:             flightModesPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Item {
            width:  availableWidth
            height: modeLoader.height

            FactPanelController { id: controller }

            readonly property var  _fltModeFact: controller.parameterExists(-1, "RC_MAP_FLTMODE") ? controller.getParameterFact(-1, "RC_MAP_FLTMODE") : null
            readonly property var  _modeSwFact:  controller.parameterExists(-1, "RC_MAP_MODE_SW") ? controller.getParameterFact(-1, "RC_MAP_MODE_SW") : null
            readonly property bool _simpleMode:  !!_fltModeFact && (_fltModeFact.value > 0 || (!!_modeSwFact && _modeSwFact.value === 0))

            Loader {
                id:     modeLoader
                width:  parent.width
                source: parent._simpleMode ? "qrc:/qml/PX4SimpleFlightModes.qml" : "qrc:/qml/PX4AdvancedFlightModes.qml"
            }
        }
    }
}
