import QtQuick 2.15

// Puts one map item made from `component` on `map` while this object lives,
// and takes it off again: map items do not join a map by being children.
Item {
    id: root

    property var       map
    property Component component
    readonly property var object: _object

    property var _object: null
    // The map the item went on, kept for its removal: bindings may be gone
    // by the time this object is destroyed.
    property var _objectMap: null

    function _create() {
        if (!map || !component || _object) {
            return
        }
        _objectMap = map
        _object = component.createObject(map)
        if (_object) {
            map.addMapItem(_object)
        }
    }

    onMapChanged:           _create()
    Component.onCompleted:  _create()
    Component.onDestruction: {
        if (_object) {
            if (_objectMap) {
                _objectMap.removeMapItem(_object)
            }
            _object.destroy()
        }
    }
}
