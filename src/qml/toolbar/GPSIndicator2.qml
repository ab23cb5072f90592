import QtQuick 2.15

// The vehicle's second GPS, shown only while it reports.
GPSIndicator {
    objectName: "gps2Indicator"
    caption:    qsTr("GPS2")
    gps:        vehicle ? vehicle.gps2 : null
    shown:      gps !== null && gps.telemetryAvailable
}
