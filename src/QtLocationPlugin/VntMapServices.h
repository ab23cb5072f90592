#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

class QNetworkRequest;

Q_DECLARE_LOGGING_CATEGORY(VntMapServicesLog)

// Where the map services live and the keys they take, all read from the
// application settings (App group), so that no host or key is compiled in:
// the defaults of the service bases are in the settings' metadata, the keys
// default to empty and are kept in the credential store.
//
// A service base is a scheme and a host, with an optional port; "{n}" in the
// host stands for the server number of services that spread their tiles over
// numbered hosts ("http://mt{n}.google.com"). A base with anything else (user
// information, a path, a query) is refused, and so is every URL built on it.
//
// Keys only ever travel to their own service: a provider attaches a key to a
// URL only when sameOrigin() finds that URL's scheme, host and port to be
// those of the key's configured base, and keyed requests never follow a
// redirect (keepOnOrigin()).
//
// GUI thread only (reads setting facts).
class VntMapServices
{
public:
    enum class Base {
        GoogleStreetTiles,
        GoogleSatelliteTiles,
        GoogleMapsWeb,
        GoogleMapsApi,
        GoogleGeocoding,
        BingTiles,
        BingWeb,
        TianDiTuTiles,
        TianDiTuWeb,
        VWorldTiles,
        MapboxApi,
        MapboxWeb,
        ElevationApi,
        AMapApi,
    };

    // The base as "scheme://host[:port]" with {n} replaced by server; empty
    // (with a warning) when the configured text is not a plain base.
    static QString base(Base which, int server = 0);

    // The base followed by path ("https://www.bing.com/maps/"), or empty
    // without a usable base: a provider's "Referrer" header.
    static QString referrer(Base which, const QString& path);

    // Google's API domain as the maps script page names it ("google.com").
    static QString googleApiDomain();
    // VWorld's web host alone, the referrer its service expects.
    static QString vworldWebHost();

    // The keys; empty when none is configured or the configured text does not
    // have the key's form (a 32-digit hexadecimal text; a Mapbox token of
    // URL-safe characters), so a key can never carry URL syntax.
    static QString tianDiTuKey();
    static QString amapKey();
    // The user's own "mapboxToken", else "mapboxDefaultToken".
    static QString mapboxToken();

    static bool isHexKey(const QString& key);
    static bool isTokenText(const QString& token);

    // True when url has exactly the scheme, host and port of base.
    static bool sameOrigin(const QUrl& url, const QString& base);

    // Replaces the values of the query items key, tk and access_token with
    // "***" wherever they appear in text: for URLs in logs and error texts
    // (Qt's network error strings quote the whole URL).
    static QString redacted(const QString& text);
    static QString redacted(const QUrl& url);

    // Keeps a keyed request from following a redirect to another host.
    static void keepOnOrigin(QNetworkRequest& request);

private:
    static QString _settingText(Base which);
};
