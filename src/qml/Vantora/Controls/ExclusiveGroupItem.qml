import QtQuick 2.15

// An item with a checked state that joins an exclusive group (QtQuick
// Controls 1 ExclusiveGroup) once the group is set.
Item {
    id: root

    property bool checked:        false
    property var  exclusiveGroup: null

    onExclusiveGroupChanged: {
        if (exclusiveGroup) {
            exclusiveGroup.bindCheckable(root)
        }
    }
}
