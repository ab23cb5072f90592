#pragma once

#include "MapProvider.h"
#include "VntMapServices.h"

#include <QMutex>
#include <QNetworkReply>

// Base of the providers served by Google's tile services.
//
// Google's tile URLs carry the version of the map data. The provider starts
// with known versions and, on the first tile it is asked for, requests the
// maps script page once per run to learn the current ones; until (or unless)
// that page arrives the initial versions stay in force.
//
// Each URL also ends in a "security word": a prefix of "Galileo" whose length
// is (3x + y) mod 8.
class GoogleMapProvider : public MapProvider
{
    Q_OBJECT

public:
    GoogleMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent = nullptr);
    ~GoogleMapProvider() override;

    QString mapVersion() const { return _versionGoogleMap; }
    QString satelliteVersion() const { return _versionGoogleSatellite; }

protected:
    // The "&s=" prefix (for rows 10000 to 99999) and the security word of a tile.
    void _googleSecWords(int x, int y, QString& sec1, QString& sec2) const;
    // Asks once per run for the current versions (no request without a manager).
    void _requestGoogleVersions(QNetworkAccessManager* networkManager);
    // <base with server (x + 2y) mod 4><head><version>&hl=<language>&x=<x><prefix>&y=<y>&z=<zoom>&s=<word>
    QString _tileUrl(VntMapServices::Base base, const QString& head, const QString& version, int x, int y,
                     int zoom) const;

    QString _versionGoogleMap       = QStringLiteral("n@406799443");
    QString _versionGoogleSatellite = QStringLiteral("692");

private slots:
    void _networkReplyError(QNetworkReply::NetworkError error);
    void _googleVersionCompleted();
    void _replyDestroyed();

private:
    bool           _googleVersionRetrieved = false;
    QNetworkReply* _googleReply            = nullptr;
    QMutex         _googleVersionMutex;

    static constexpr const char* kSecurityWord = "Galileo";
};

class GoogleStreetMapProvider : public GoogleMapProvider
{
    Q_OBJECT

public:
    explicit GoogleStreetMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleSatelliteMapProvider : public GoogleMapProvider
{
    Q_OBJECT

public:
    explicit GoogleSatelliteMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
