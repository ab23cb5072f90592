pragma Singleton

import QtQuick 2.15

import Vantora.ScreenToolsController 1.0

// Screen facts shared by every view.
QtObject {
    readonly property bool isMobile: ScreenToolsController.isMobile
    readonly property bool hasTouch: ScreenToolsController.hasTouch
}
