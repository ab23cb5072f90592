/*
 * Decides which stream addresses may be opened, which of them carry whole datagrams, and how an
 * address is written to the log. One protocol list serves both FFmpeg's whitelist format and the
 * check here.
 */
#include "VideoUrlPolicy.h"

#include <QStringList>
#include <QUrl>

namespace VideoUrlPolicy {

namespace {
const char kWhitelist[] = "rtsp,rtsps,rtp,srtp,udp,tcp,tls,http,https,httpproxy,rtmp,rtmps,rtmpt,rtmpts,srt";
}

const char* protocolWhitelist()
{
    return kWhitelist;
}

bool isAllowed(const QString& uri)
{
    const int colon = uri.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !uri.midRef(colon).startsWith(QLatin1String("://"))) {
        return false;
    }
    const QString scheme = uri.left(colon).toLower();
    static const QStringList schemes = QString::fromLatin1(kWhitelist).split(QLatin1Char(','));
    // httpproxy is only a transport FFmpeg uses itself.
    return scheme != QLatin1String("httpproxy") && schemes.contains(scheme);
}

bool readsWholeDatagrams(const QString& uri)
{
    const QString scheme = uri.section(QLatin1Char(':'), 0, 0).toLower();
    return scheme == QLatin1String("udp") || scheme == QLatin1String("rtp");
}

QString forLog(const QString& uri)
{
    const QUrl url(uri);
    // Invalid addresses are replaced whole, since a password in them could not be found and
    // removed.
    if (!url.isValid() || url.password().isEmpty()) {
        return url.isValid() ? uri : QStringLiteral("<invalid address>");
    }
    return url.toString(QUrl::RemovePassword);
}

} // namespace VideoUrlPolicy
