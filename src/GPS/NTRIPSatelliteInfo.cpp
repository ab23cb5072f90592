/*
 * Keeps one satellite's ratio and lets it expire: the constructor starts a timer whose timeout
 * sets the ratio to invalidCnr. setCnr does not restart that timer, so a fresh reading needs
 * restartValidity as well.
 */
#include "NTRIPSatelliteInfo.h"

#include "VntLoggingCategory.h"

Q_DECLARE_LOGGING_CATEGORY(NtripLog)

satelliteInfo::satelliteInfo(int cnr, int id, const QString& type, QObject* parent)
    : QObject(parent)
    , _cnr(cnr)
    , _id(id)
    , _type(type)
{
    _validityTimer.setInterval(validityTimeoutMs);
    _validityTimer.setSingleShot(false);
    connect(&_validityTimer, &QTimer::timeout, this, &satelliteInfo::setCnrInvalid);
    _validityTimer.start();
}

void satelliteInfo::setCnr(int cnr)
{
    if (cnr != _cnr) {
        _cnr = cnr;
        emit cnrChanged();
    }
}

void satelliteInfo::setId(int id)
{
    if (id != _id) {
        _id = id;
        emit infoChanged();
    }
}

void satelliteInfo::setType(const QString& type)
{
    if (type != _type) {
        _type = type;
        emit infoChanged();
    }
}

void satelliteInfo::setCnrInvalid()
{
    _cnr = invalidCnr;
    emit cnrChanged();
    // The timer repeats, so it is stopped here to signal the expiry once; restartValidity starts
    // it again.
    _validityTimer.stop();
    qCDebug(NtripLog) << "setCnrInvalid: " << _type << _id;
}
