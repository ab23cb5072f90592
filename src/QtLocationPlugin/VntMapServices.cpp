/*
 * Reads the addresses, keys and tokens of the map services from the application settings at each
 * call, so a change counts from the next call. Service bases must be plain origins, and keys and
 * tokens must match a fixed pattern; otherwise the result is an empty string, the same as for a
 * missing setting. Helpers compare origins, mask keys in text and stop requests from following
 * redirects.
 */
#include "VntMapServices.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QNetworkRequest>
#include <QRegularExpression>

VNT_LOGGING_CATEGORY(VntMapServicesLog, "VntMapServicesLog")

namespace {

// A missing link anywhere in the chain gives null, which the callers turn into empty text.
AppSettings* appSettings()
{
    VntApplication* app = vntApp();
    if (!app || !app->toolbox() || !app->toolbox()->settingsManager()) {
        return nullptr;
    }
    return app->toolbox()->settingsManager()->appSettings();
}

QString factText(Fact* fact)
{
    return fact ? fact->rawValue().toString().trimmed() : QString();
}

} // namespace

QString VntMapServices::_settingText(Base which)
{
    AppSettings* settings = appSettings();
    if (!settings) {
        return QString();
    }
    // There is no default case, so a compiler can warn when a new Base value is not handled; the
    // return below covers values outside the list.
    switch (which) {
    case Base::GoogleStreetTiles:    return factText(settings->googleStreetTileBase());
    case Base::GoogleSatelliteTiles: return factText(settings->googleSatelliteTileBase());
    case Base::GoogleMapsWeb:        return factText(settings->googleMapsWebBase());
    case Base::GoogleMapsApi:        return factText(settings->googleMapsApiBase());
    case Base::GoogleGeocoding:      return factText(settings->googleGeocodingBase());
    case Base::BingTiles:            return factText(settings->bingTileBase());
    case Base::BingWeb:              return factText(settings->bingWebBase());
    case Base::TianDiTuTiles:        return factText(settings->tianDiTuTileBase());
    case Base::TianDiTuWeb:          return factText(settings->tianDiTuWebBase());
    case Base::VWorldTiles:          return factText(settings->vworldTileBase());
    case Base::MapboxApi:            return factText(settings->mapboxApiBase());
    case Base::MapboxWeb:            return factText(settings->mapboxWebBase());
    case Base::ElevationApi:         return factText(settings->elevationApiBase());
    case Base::AMapApi:              return factText(settings->amapApiBase());
    }
    return QString();
}

QString VntMapServices::base(Base which, int server)
{
    const QString configured = _settingText(which);
    if (configured.isEmpty()) {
        return QString();
    }
    QString text = configured;
    // Replaced before parsing, because braces are not valid in a host name: with server 3, a host
    // starting with t{n} starts with t3. Text without the placeholder ignores the server number.
    text.replace(QStringLiteral("{n}"), QString::number(server));

    // Only a plain origin is a base: anything that would move the host (user
    // information, "@" tricks) or smuggle a path or query into every URL built
    // on it is refused.
    const QUrl url(text, QUrl::StrictMode);
    const bool plain = url.isValid()
                       && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
                       && !url.host().isEmpty() && url.userInfo().isEmpty()
                       && (url.path().isEmpty() || url.path() == QLatin1String("/"))
                       && !url.hasQuery() && !url.hasFragment();
    if (!plain) {
        qCWarning(VntMapServicesLog) << "Map service base is not a scheme and host, ignored:" << redacted(configured);
        return QString();
    }
    return url.adjusted(QUrl::StripTrailingSlash).toString(QUrl::FullyEncoded);
}

// The path is appended as given, with no separator added. An empty base gives an empty result
// rather than a bare path.
QString VntMapServices::referrer(Base which, const QString& path)
{
    const QString origin = base(which);
    return origin.isEmpty() ? QString() : origin + path;
}

QString VntMapServices::googleApiDomain()
{
    AppSettings* settings = appSettings();
    return settings ? factText(settings->googleApiDomain()) : QString();
}

QString VntMapServices::vworldWebHost()
{
    AppSettings* settings = appSettings();
    return settings ? factText(settings->vworldWebHost()) : QString();
}

bool VntMapServices::isHexKey(const QString& key)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex32.match(key).hasMatch();
}

// The accepted characters need no percent-encoding in a URL, and the plus sign in the pattern
// makes an empty token fail.
bool VntMapServices::isTokenText(const QString& token)
{
    static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return urlSafe.match(token).hasMatch();
}

QString VntMapServices::tianDiTuKey()
{
    AppSettings* settings = appSettings();
    const QString key = settings ? factText(settings->tianDiTuKey()) : QString();
    return isHexKey(key) ? key : QString();
}

QString VntMapServices::amapKey()
{
    AppSettings* settings = appSettings();
    const QString key = settings ? factText(settings->amapKey()) : QString();
    return isHexKey(key) ? key : QString();
}

QString VntMapServices::mapboxToken()
{
    AppSettings* settings = appSettings();
    if (!settings) {
        return QString();
    }
    QString token = factText(settings->mapboxToken());
    // The default token replaces only an empty setting; a filled-in token of the wrong form gives
    // an empty result, not the default.
    if (token.isEmpty()) {
        token = factText(settings->mapboxDefaultToken());
    }
    return isTokenText(token) ? token : QString();
}

bool VntMapServices::sameOrigin(const QUrl& url, const QString& base)
{
    const QUrl origin(base);
    // Default ports are filled in before comparing: https without a port equals the same host at
    // 443 but not at 8443. An empty base has no host and matches nothing.
    return url.isValid() && origin.isValid() && !origin.host().isEmpty()
           && url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(origin.host(), Qt::CaseInsensitive) == 0
           && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                  == origin.port(origin.scheme() == QLatin1String("https") ? 443 : 80)
           && url.userInfo().isEmpty();
}

QString VntMapServices::redacted(const QString& text)
{
    // The name must follow ? or &, so ?key=abc turns into ?key=*** while ?monkey=abc stays. The
    // value ends at &, #, white space or a quote, which leaves the parameters after it readable.
    static const QRegularExpression secretValue(
        QStringLiteral("([?&](?:key|tk|access_token)=)[^&#\\s\"']*"), QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(secretValue, QStringLiteral("\\1***"));
    return result;
}

QString VntMapServices::redacted(const QUrl& url)
{
    return redacted(url.toString(QUrl::FullyEncoded));
}

void VntMapServices::keepOnOrigin(QNetworkRequest& request)
{
    // A redirect comes back as the reply instead of being followed, so the request and any key in
    // its URL do not move on to another host by themselves.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}
