import QtQuick 2.15

import Vantora.Controls 1.0

// The place for a customer's own fly-view items; the station adds none, so
// it takes no room from the view's tools.
Item {
    property var parentToolInsets
    property var totalToolInsets:   _totalToolInsets
    property var mapControl

    VntToolInsets { id: _totalToolInsets }
}
