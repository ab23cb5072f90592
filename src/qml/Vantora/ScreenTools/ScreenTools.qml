pragma Singleton

import QtQuick 2.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.ScreenToolsController 1.0

// Sizes and fonts of every view: the platform's default font with the user's
// font-size setting applied, the character size derived from it and the
// standard sizes of controls and the tool bar. Sizes are device-independent
// pixels, font sizes points.
Item {
    id: _screenTools

    property real defaultFontPointSize:     10
    property real platformFontPointSize:    10
    property real defaultFontPixelHeight:   10
    property real defaultFontPixelWidth:    10
    property real defaultFontDescent:       0
    property real defaultDialogControlSpacing: defaultFontPixelHeight / 2
    property real smallFontPointSize:       10
    property real mediumFontPointSize:      10
    property real largeFontPointSize:       10
    property real toolbarHeight:            0

    readonly property real smallFontPointRatio:  0.75
    readonly property real mediumFontPointRatio: 1.25
    readonly property real largeFontPointRatio:  1.5

    property real realPixelDensity: (isAndroid && Screen.pixelDensity > 0 && Screen.width / Screen.pixelDensity > 300)
                                    ? Screen.pixelDensity * 2 : Screen.pixelDensity

    readonly property int  language:          ScreenToolsController.languageID
    readonly property bool isAndroid:         ScreenToolsController.isAndroid
    readonly property bool isiOS:             ScreenToolsController.isiOS
    readonly property bool isMobile:          ScreenToolsController.isMobile
    readonly property bool isWindows:         ScreenToolsController.isWindows
    readonly property bool isDebug:           ScreenToolsController.isDebug
    readonly property bool isLinux:           ScreenToolsController.isLinux
    readonly property bool isSerialAvailable: ScreenToolsController.isSerialAvailable
    readonly property bool isMac:             ScreenToolsController.isMacOS
    readonly property bool hasTouch:          ScreenToolsController.hasTouch

    // Screen size in millimetres; 0 while the screen reports no density.
    readonly property real _screenWidthMm:  realPixelDensity > 0 ? Screen.width / realPixelDensity : 0
    readonly property real _screenHeightMm: realPixelDensity > 0 ? Screen.height / realPixelDensity : 0

    readonly property bool isTinyScreen:  realPixelDensity > 0 && _screenWidthMm < 120
    readonly property bool isShortScreen: (realPixelDensity > 0 && _screenHeightMm < 120)
                                          || (ScreenToolsController.isMobile && Screen.width > 0 && Screen.height / Screen.width < 0.6)
    readonly property bool isHugeScreen:  _screenWidthMm >= 23.5 * 25.4

    readonly property real minTouchMillimeters: 8
    property real minTouchPixels: 0

    readonly property real implicitButtonWidth:       Math.round(defaultFontPixelWidth * (isMobile ? 7.0 : 5.0))
    readonly property real implicitButtonHeight:      Math.round(defaultFontPixelHeight * (isMobile ? 2.0 : 1.6))
    readonly property real implicitCheckBoxHeight:    Math.round(defaultFontPixelHeight * (isMobile ? 2.0 : 1.0))
    readonly property real implicitRadioButtonHeight: implicitCheckBoxHeight
    readonly property real implicitTextFieldHeight:   Math.round(defaultFontPixelHeight * (isMobile ? 2.0 : 1.6))
    readonly property real implicitComboBoxHeight:    Math.round(defaultFontPixelHeight * (isMobile ? 2.0 : 1.6))
    readonly property real implicitComboBoxWidth:     Math.round(defaultFontPixelWidth * (isMobile ? 7.0 : 5.0))
    readonly property real comboBoxPadding:           defaultFontPixelWidth
    readonly property real implicitSliderHeight:      isMobile ? Math.max(defaultFontPixelHeight, minTouchPixels) : defaultFontPixelHeight
    // Always odd, so the check mark has a centre pixel.
    readonly property real checkBoxIndicatorSize:     2 * Math.floor(defaultFontPixelHeight * (isMobile ? 1.5 : 1.0) / 2) + 1
    readonly property real radioButtonIndicatorSize:  checkBoxIndicatorSize

    readonly property string normalFontFamily:   ScreenToolsController.normalFontFamily
    readonly property string demiboldFontFamily: ScreenToolsController.boldFontFamily
    readonly property string fixedFontFamily:    ScreenToolsController.fixedFontFamily

    // Set once start-up has applied the font size; sizes before it are the initial ones.
    property bool _started: false

    readonly property var _appFontPointSize: Vantora.settingsManager && Vantora.settingsManager.appSettings
                                             ? Vantora.settingsManager.appSettings.appFontPointSize : null

    function printScreenStats() {
        console.log("ScreenTools: Screen.width: " + Screen.width + " Screen.height: " + Screen.height + " Screen.pixelDensity: " + Screen.pixelDensity)
    }

    function mouseX() { return ScreenToolsController.mouseX() }
    function mouseY() { return ScreenToolsController.mouseY() }

    function _setBasePointSize(pointSize) {
        _textMeasure.font.pointSize = pointSize
        defaultFontPointSize    = pointSize
        defaultFontPixelHeight  = Math.round(_textMeasure.contentHeight / 2.0) * 2
        defaultFontPixelWidth   = Math.round(_textMeasure.contentWidth / 2.0) * 2
        defaultFontDescent      = ScreenToolsController.defaultFontDescent(defaultFontPointSize)
        smallFontPointSize      = defaultFontPointSize * smallFontPointRatio
        mediumFontPointSize     = defaultFontPointSize * mediumFontPointRatio
        largeFontPointSize      = defaultFontPointSize * largeFontPointRatio
        minTouchPixels          = Math.round(minTouchMillimeters * realPixelDensity)
        var height = isMobile ? minTouchPixels : defaultFontPixelHeight * 3
        var options = Vantora.corePlugin ? Vantora.corePlugin.options : null
        toolbarHeight = height * (options ? options.toolbarHeightMultiplier : 1.0)
    }

    // The platform's font size with the user's setting applied: a stored size
    // outside the setting's limits (0 on a first start) becomes the platform
    // size and is written back.
    function _start() {
        if (isMobile) {
            if (isiOS) {
                platformFontPointSize = Screen.width < 570 ? 12 : 14
            } else {
                platformFontPointSize = _screenWidthMm < 120 ? 8 : 9
            }
        } else {
            platformFontPointSize = _defaultFont.font.pointSize
        }
        var pointSize = platformFontPointSize
        var fact = _appFontPointSize
        if (fact) {
            var value = fact.value
            if (value < fact.min || value > fact.max) {
                fact.value = platformFontPointSize
            } else {
                pointSize = value
            }
        }
        _setBasePointSize(pointSize)
        _started = true
    }

    onRealPixelDensityChanged: {
        if (_started) {
            _setBasePointSize(defaultFontPointSize)
        }
    }

    Connections {
        target: _screenTools._appFontPointSize
        function onValueChanged() {
            if (_screenTools._started) {
                _screenTools._setBasePointSize(_screenTools._appFontPointSize.value)
            }
        }
    }

    Text {
        id:      _defaultFont
        text:    "X"
        visible: false
    }

    Text {
        id:          _textMeasure
        text:        "X"
        visible:     false
        font.family: normalFontFamily
        Component.onCompleted: _screenTools._start()
    }
}
