import QtQuick 2.15

// Puts one map item made from `component` on `map` while this object lives,
// and takes it off again: map items do not join a map by being children.
Item {
    id: root

    property var       map
    property Component component
    // Not named "object": a delegate made of this type reads its model
    // role "object", which a property of that name would hide.
    readonly property var mapItem: _object

    property var _object: null
    // The map the item went on, kept for its removal: bindings may be gone
    // by the time this object is destroyed.
    property var _objectMap: null
    // Nothing goes on the map before Component.onCompleted: an object made
    // asynchronously (a Loader's or Instantiator's) sees its map bound before
    // completion, and when its making is cancelled then it is destroyed
    // without onDestruction, which would leave its item on the map for good.
    property bool _complete: false

    function _remove() {
        if (_object) {
            if (_objectMap) {
                _objectMap.removeMapItem(_object)
            }
            _object.destroy()
        }
        _object = null
        _objectMap = null
    }

    // The map may be replaced (the fly view makes a new one when its map
    // provider changes): the item moves to the new map.
    function _create() {
        if (_object && _objectMap === map) {
            return
        }
        _remove()
        if (!map || !component) {
            return
        }
        _objectMap = map
        _object = component.createObject(map)
        if (_object) {
            map.addMapItem(_object)
        }
    }

    onMapChanged: {
        if (_complete) {
            _create()
        }
    }
    Component.onCompleted: {
        _complete = true
        _create()
    }
    Component.onDestruction: _remove()
}
