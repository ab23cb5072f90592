#pragma once

#include "ADSBVehicle.h"

#include <QString>
#include <QThread>

class QTcpSocket;

// Reads ADS-B traffic from an SBS-1 server (the comma-separated BaseStation
// text format of common ADS-B receivers) over TCP and emits one report per
// usable line: MSG type 3 (airborne position), 4 (airborne velocity) and
// 1 (identification).
//
// Connects once when the thread starts (waiting up to one second); a failed
// connection is reported by error() and the link then idles. There is no
// reconnection.
//
// Threads: the socket lives and is read on the link's own thread; reports and
// errors are signals to be connected queued. The object itself belongs to the
// thread that made it; destroying it ends the thread and waits for it.
class ADSBTCPLink : public QThread
{
    Q_OBJECT

public:
    static constexpr int connectTimeoutMs = 1000;
    // A partial line longer than this is not SBS-1 text: it is dropped.
    static constexpr int maxLineLength    = 4096;

    ADSBTCPLink(const QString& hostAddress, int port, QObject* parent = nullptr);
    ~ADSBTCPLink() override;

    // Reads one SBS-1 line (its line end may still be attached). False when the
    // line carries no usable report: not a "MSG" line, another type, too few
    // fields, or a field that does not read as a number.
    static bool parseLine(const QString& line, ADSBVehicle::VehicleInfo_t& vehicleInfo);

signals:
    void adsbVehicleUpdate(ADSBVehicle::VehicleInfo_t vehicleInfo);
    void error(QString errorMsg);

protected:
    void run() override;

private:
    bool _hardwareConnect(QTcpSocket& socket);
    void _readBytes(QTcpSocket& socket);
    void _parseLine(const QString& line);

    QString _hostAddress;
    int     _port;
};
