import QtQuick 2.15

// Owns objects made at run time (map items, mostly) and destroys them
// together, also when it is destroyed itself.
Item {
    id:      root
    visible: false

    property var  rgDynamicObjects: [ ]
    property bool empty:            rgDynamicObjects.length === 0

    Component.onDestruction: destroyObjects()

    function createObject(sourceComponent, parentObject, addMapItem) {
        var object = sourceComponent.createObject(parentObject)
        if (object === null) {
            console.log("Error creating object", sourceComponent.errorString())
            return null
        }
        rgDynamicObjects.push(object)
        rgDynamicObjectsChanged()
        if (arguments.length >= 3 && addMapItem) {
            parentObject.addMapItem(object)
        }
        return object
    }

    function createObjects(rgSourceComponents, parentObject, addMapItem) {
        for (var i = 0; i < rgSourceComponents.length; i++) {
            if (arguments.length >= 3) {
                createObject(rgSourceComponents[i], parentObject, addMapItem)
            } else {
                createObject(rgSourceComponents[i], parentObject)
            }
        }
    }

    function addObject(object, mapControl) {
        rgDynamicObjects.push(object)
        rgDynamicObjectsChanged()
        if (arguments.length >= 2 && mapControl) {
            mapControl.addMapItem(object)
        }
        return object
    }

    function destroyObjects() {
        for (var i = 0; i < rgDynamicObjects.length; i++) {
            rgDynamicObjects[i].destroy()
        }
        rgDynamicObjects = [ ]
    }
}
