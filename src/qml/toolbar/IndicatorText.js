.pragma library

// The texts and colour levels the tool-bar indicators show, kept apart from
// the items so that tests can read them as a table.

// Fix types as GPS_RAW_INT reports them.
function gpsFixText(lock) {
    switch (Number(lock)) {
    case 2:  return "2D"
    case 3:  return "3D"
    case 4:  return "DGPS"
    case 5:  return "RTK float"
    case 6:  return "RTK fixed"
    case 7:  return "Static"
    default: return "No fix"
    }
}

// "good", "warning" or "critical" for a fix type.
function gpsFixLevel(lock) {
    var value = Number(lock)
    return value >= 3 ? "good" : (value === 2 ? "warning" : "critical")
}

// The battery's level: by its charge state when the battery reports one
// (MAV_BATTERY_CHARGE_STATE), else by the remaining percent.
function batteryLevel(percent, chargeState) {
    var state = Number(chargeState)
    if (state >= 3 && state <= 6) {
        return "critical"
    }
    if (state === 2) {
        return "warning"
    }
    if (percent === undefined || percent === null || isNaN(percent)) {
        return "unknown"
    }
    return percent > 30 ? "good" : (percent > 15 ? "warning" : "critical")
}

function batteryText(percent, voltage) {
    var parts = []
    if (percent !== undefined && percent !== null && !isNaN(percent)) {
        parts.push(Math.round(percent) + "%")
    }
    if (voltage !== undefined && voltage !== null && !isNaN(voltage) && voltage > 0) {
        parts.push(Number(voltage).toFixed(1) + " V")
    }
    return parts.length ? parts.join(" ") : "--"
}

// Link quality in percent from the share of lost messages.
function linkQuality(lossPercent) {
    var loss = Number(lossPercent)
    if (isNaN(loss)) {
        return 0
    }
    return Math.max(0, Math.min(100, Math.round(100 - loss)))
}

function linkLevel(quality, lost) {
    if (lost) {
        return "critical"
    }
    return quality >= 90 ? "good" : (quality >= 60 ? "warning" : "critical")
}
