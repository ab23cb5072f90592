import QtQuick 2.15
import QtQuick.Controls 2.15

// An item of a VntMenu.
MenuItem {
}
