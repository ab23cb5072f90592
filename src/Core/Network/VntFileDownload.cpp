/*
 * Downloads one file and saves it under a name derived from its address. download() turns the text
 * into a URL and _get() sends the request; the reply then ends in _downloadFinished(), which
 * either sends a redirect back through download() or writes the body to disk. Network errors go to
 * _downloadFailed() instead, and both ways report through _complete(). The requested name,
 * redirect count and size flag belong to the object, not to a reply, so one object serves one
 * download at a time.
 */
#include "VntFileDownload.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const char* const kFallbackFileName = "DownloadedFile";

bool isWebScheme(const QString& scheme)
{
    // QUrl keeps schemes in lower case, so a plain comparison is enough.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

VntFileDownload::VntFileDownload(QObject* parent)
    : QNetworkAccessManager(parent)
{
}

bool VntFileDownload::download(const QString& remoteFile, bool redirect)
{
    // Only a first request sets these. A redirected one keeps the original name for the report and
    // for the host check, and keeps counting towards the limit.
    if (!redirect) {
        _requestedFile = remoteFile;
        _redirectCount = 0;
    }

    if (remoteFile.isEmpty()) {
        qWarning() << "downloadFile empty";
        return false;
    }

    QUrl remoteUrl;
    // Text without one of these prefixes is taken as a path, so "C:/maps/a.bin" is not misread as
    // an address with the scheme "c".
    if (remoteFile.startsWith(QLatin1String("http:")) || remoteFile.startsWith(QLatin1String("https:"))) {
        remoteUrl.setUrl(remoteFile);
    } else {
        remoteUrl = QUrl::fromLocalFile(remoteFile);
    }
    if (!remoteUrl.isValid()) {
        qWarning() << "Remote URL is invalid" << remoteFile;
        return false;
    }

    return _get(remoteUrl);
}

bool VntFileDownload::_get(const QUrl& url)
{
    // No fixed proxy: the application's proxy settings are asked per request,
    // for the host of this address (a proxy picked once for no host would
    // send every address, loopback ones included, the same way).
    setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

    QNetworkRequest request(url);
    // Redirects are followed here, with our own bounds and scheme rules.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = get(request);
    if (!reply) {
        qWarning() << "QNetworkAccessManager::get failed";
        return false;
    }

    connect(reply, &QNetworkReply::downloadProgress, this, &VntFileDownload::downloadProgress);
    if (_maxBytes > 0) {
        // Cleared for each request, redirected ones included, so that an earlier abort does not
        // colour the message of a later cancellation.
        _tooLarge = false;
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            // The total is -1 while the server has announced no size; then only the received count
            // can pass the limit.
            if (!_tooLarge && (received > _maxBytes || total > _maxBytes)) {
                // Set before abort(), which emits the reply's error signal during the call:
                // _downloadFailed() reads the flag to tell a refused size from a cancelled
                // download. It also keeps further progress signals from aborting again.
                _tooLarge = true;
                reply->abort();
            }
        });
    }
    connect(reply, &QNetworkReply::finished,         this, &VntFileDownload::_downloadFinished);
    connect(reply, &QNetworkReply::errorOccurred,    this, &VntFileDownload::_downloadFailed);
    return true;
}

void VntFileDownload::_downloadFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // The reply is still emitting its signal, so it cannot be deleted directly; it stays usable
    // until control returns to the event loop.
    reply->deleteLater();

    // _downloadFailed has reported it already.
    if (reply->error() != QNetworkReply::NoError) {
        return;
    }

    const QVariant redirectTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!redirectTarget.isNull()) {
        const QUrl target = reply->url().resolved(redirectTarget.toUrl());
        if (!_followRedirects) {
            _complete(QString(), tr("Error: redirect refused: %1").arg(target.toDisplayString()));
        } else if (++_redirectCount > maxRedirects) {
            _complete(QString(), tr("Error: too many redirects (more than %1)").arg(maxRedirects));
        } else if (!isWebScheme(target.scheme())) {
            // A server must not point the station at its own files or other schemes.
            _complete(QString(), tr("Error: redirect to an unsupported address refused: %1").arg(target.toDisplayString()));
        } else if (_sameHostRedirectsOnly
                   && target.host().compare(QUrl(_requestedFile).host(), Qt::CaseInsensitive) != 0) {
            _complete(QString(), tr("Error: redirect to another host refused: %1").arg(target.toDisplayString()));
        } else if (reply->url().scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http")) {
            _complete(QString(), tr("Error: redirect from https to http refused: %1").arg(target.toDisplayString()));
        } else if (!download(target.toString(QUrl::FullyEncoded), true /* redirect */)) {
            _complete(QString(), tr("Error: redirect to an invalid address: %1").arg(target.toDisplayString()));
        }
        return;
    }

    // Nothing has been read from the reply yet, so this is the size of the whole body. A body of
    // exactly the limit is accepted.
    if (_maxBytes > 0 && reply->bytesAvailable() > _maxBytes) {
        _complete(QString(), tr("Error: download larger than %1 bytes refused").arg(_maxBytes));
        return;
    }

    const QString fileName = _localFileName(reply->url());

    QString downloadFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (downloadFolder.isEmpty()) {
        downloadFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (downloadFolder.isEmpty()) {
            _complete(QString(), tr("Unabled to find writable download location. Tried downloads and temp directory."));
            return;
        }
    }

    // A private folder of our own per download: the server's name for the file can
    // then neither collide with another file nor be planted in advance.
    QTemporaryDir privateFolder(downloadFolder + QStringLiteral("/") + QCoreApplication::applicationName()
                                + QStringLiteral("-download-XXXXXX"));
    if (!privateFolder.isValid()) {
        _complete(QString(), tr("Could not save downloaded file to %1. Error: %2").arg(downloadFolder, privateFolder.errorString()));
        return;
    }
    // Otherwise the folder, with the finished file in it, would be deleted when this function
    // returns. It stays for whoever receives the path.
    privateFolder.setAutoRemove(false);

    const QString localFile = privateFolder.filePath(fileName);
    QFile file(localFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // The path is passed along with the error here, so receivers have to judge success by an
        // empty errorMsg, not by the path.
        _complete(localFile, tr("Could not save downloaded file to %1. Error: %2").arg(localFile, file.errorString()));
        return;
    }
    const QByteArray body = reply->readAll();
    // flush() pushes buffered data out now, so that a full disk shows up in this result and not
    // unnoticed in close().
    const bool written = file.write(body) == body.size() && file.flush();
    // Taken before close() and remove(), which may clear or replace the error text.
    const QString writeError = file.errorString();
    file.close();
    if (!written) {
        // A partial file must not pass for the download.
        file.remove();
        _complete(QString(), tr("Could not save downloaded file to %1. Error: %2").arg(localFile, writeError));
        return;
    }

    _complete(localFile, QString());
}

void VntFileDownload::_downloadFailed(QNetworkReply::NetworkError code)
{
    QString errorMsg;
    switch (code) {
    case QNetworkReply::OperationCanceledError:
        errorMsg = _tooLarge ? tr("Error: download larger than %1 bytes refused").arg(_maxBytes) : tr("Download cancelled");
        break;
    case QNetworkReply::ContentNotFoundError:
        errorMsg = tr("Error: File Not Found");
        break;
    default:
        errorMsg = tr("Error during download. Error: %1").arg(static_cast<int>(code));
        break;
    }
    // The finished signal still follows, but _downloadFinished() returns early on an error, so the
    // failure is reported once.
    _complete(QString(), errorMsg);
}

void VntFileDownload::_complete(const QString& localFile, const QString& errorMsg)
{
    emit downloadComplete(_requestedFile, localFile, errorMsg);
}

QString VntFileDownload::_localFileName(const QUrl& url)
{
    // Only the last segment counts; separators of any platform end a segment.
    QString name = url.path(QUrl::FullyDecoded);
    // Searched after decoding, so an encoded separator also splits: "/dl/a%2Fb.bin" yields
    // "b.bin". Without any separator both searches give -1, and mid(0) keeps the whole name.
    const int lastSeparator = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(lastSeparator + 1);

    // The real query is not part of path(); a question mark found here was encoded in the path.
    // "f.bin%3Fv=2" decodes to "f.bin?v=2" and is cut to "f.bin".
    const int query = name.indexOf(QLatin1Char('?'));
    if (query != -1) {
        name.truncate(query);
    }

    // Characters that are not allowed in file names on some platforms.
    for (QChar& ch : name) {
        // Replaced one for one, so the length stays: "a:b.txt" becomes "a_b.txt".
        if (ch.unicode() < 0x20 || QStringLiteral("<>:\"|*").contains(ch)) {
            ch = QLatin1Char('_');
        }
    }

    // Empty, "." and ".." (or any name of only dots and blanks) name no file of their own.
    bool onlyDotsAndBlanks = true;
    for (const QChar ch : qAsConst(name)) {
        if (ch != QLatin1Char('.') && ch != QLatin1Char(' ')) {
            onlyDotsAndBlanks = false;
            break;
        }
    }
    if (onlyDotsAndBlanks) {
        qWarning() << "Unabled to parse filename from remote url" << url.toDisplayString();
        name = QString::fromLatin1(kFallbackFileName);
    }
    return name;
}
