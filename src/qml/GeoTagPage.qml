import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controllers 1.0

// The image geotagging page.
Item {
    GeoTagController { id: controller }

    Label {
        anchors.centerIn: parent
        text:             qsTr("GeoTag Images")
    }
}
