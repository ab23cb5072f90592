import QtQuick 2.15
import QtTest 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0

// The frame of a setup page and the page buttons of the setup view.
TestCase {
    id:     testCase
    name:   "SetupFrame"
    when:   windowShown
    visible: true
    width:  800
    height: 600

    VntPalette { id: pal }

    Component {
        id: _pageComponent
        SetupPage {
            width:  600
            height: 400
            pageComponent: Item {
                width: 200; height: 100
                property int completedCalls: 0
                function setupPageCompleted() { completedCalls++ }
            }
        }
    }

    function test_headingAndContent() {
        var page = createTemporaryObject(_pageComponent, testCase, { "pageName": "Airframe", "pageDescription": "" })
        compare(findChild(page, "heading").text, "Airframe Setup")
        verify(!findChild(page, "description").visible)
        // Nothing holds the page back without an armed or flying vehicle.
        verify(page.enabled)
        compare(page.advanced, false)
        verify(!findChild(page, "advancedCheckBox").visible)
        verify(page.availableWidth > 0 && page.availableHeight > 0)
    }

    function test_descriptionAndAdvanced() {
        var page = createTemporaryObject(_pageComponent, testCase,
                                         { "pageName": "Sensors", "pageDescription": "Calibrate", "showAdvanced": true })
        var description = findChild(page, "description")
        verify(description.visible)
        compare(description.text, "Calibrate")
        var box = findChild(page, "advancedCheckBox")
        verify(box.visible)
        box.checked = true
        verify(page.advanced)
    }

    function test_contentToldOnceWhenComplete() {
        var page = createTemporaryObject(_pageComponent, testCase, { "pageName": "Radio" })
        // The loaded content is the loader's item.
        var loaderItem = null
        var stack = [page]
        while (stack.length && !loaderItem) {
            var item = stack.pop()
            if (item.completedCalls !== undefined) {
                loaderItem = item
            }
            for (var i = 0; item.children && i < item.children.length; i++) {
                stack.push(item.children[i])
            }
        }
        verify(loaderItem)
        compare(loaderItem.completedCalls, 1)
    }

    Component { id: _buttonComponent; SubMenuButton { } }

    function test_subMenuButton() {
        var button = createTemporaryObject(_buttonComponent, testCase)
        compare(button.text, "Button")
        verify(button.setupComplete)
        verify(button.setupIndicator)
        compare(button.imageResource, "/qmlimages/subMenuButtonImage.png")
        var icon = findChild(button, "icon")
        verify(Qt.colorEqual(icon.color, pal.button))

        // Not set up: red, unless a colour is given.
        button.setupComplete = false
        verify(Qt.colorEqual(icon.color, "red"))
        button.imageColor = "blue"
        verify(Qt.colorEqual(icon.color, "blue"))
    }
}
