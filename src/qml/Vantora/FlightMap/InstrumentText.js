.pragma library

// Texts of the flight instruments and map items, kept apart from the drawing
// so that their rules can be tested as plain functions.

// A heading in whole degrees with leading zeros to three digits ("008");
// "OFF" when there is no heading.
function headingText(heading) {
    if (heading === undefined || heading === null || isNaN(heading)) {
        return "OFF"
    }
    var text = String(Math.round(heading))
    while (text.length < 3) {
        text = "0" + text
    }
    return text
}

// The signal-strength icon for a percentage.
function signalStrengthIcon(percent) {
    if (percent < 20) return "/qmlimages/Signal0.svg"
    if (percent < 40) return "/qmlimages/Signal20.svg"
    if (percent < 60) return "/qmlimages/Signal40.svg"
    if (percent < 80) return "/qmlimages/Signal60.svg"
    if (percent < 95) return "/qmlimages/Signal80.svg"
    return "/qmlimages/Signal100.svg"
}

// A ruler distance: kilometres with two decimals above 1000 m, else metres
// with one decimal.
function rulerDistanceText(meters) {
    if (meters > 1000) {
        return (meters / 1000).toFixed(2) + " km"
    }
    return meters.toFixed(1) + " m"
}

function rulerAzimuthText(degrees) {
    return degrees.toFixed(1) + " °"
}

// The length of a mission leg: metres with one decimal, directly followed by m.
function legDistanceText(meters) {
    return meters.toFixed(1) + "m"
}
