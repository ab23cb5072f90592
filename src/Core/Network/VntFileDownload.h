#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

// Fetches one file by HTTP or HTTPS (or copies a local file through the same
// network layer) into a fresh private folder under the system's temporary
// location, and reports the result with downloadComplete (empty errorMsg on
// success). Works on the thread that owns it.
//
// Redirects are followed up to maxRedirects, only to http or https, and never
// from https down to http. The local file keeps the last path segment of the
// final URL (sanitised); it is never written outside its own folder and never
// replaces an existing file.
class VntFileDownload : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit VntFileDownload(QObject* parent = nullptr);

    static constexpr int maxRedirects = 10;

    // Starts the download; true when the request was sent. remoteFile is an
    // "http:" or "https:" URL or a local file path. redirect is for internal use:
    // a redirected request keeps the first remote file as the one reported.
    bool download(const QString& remoteFile, bool redirect = false);

    // Refuses redirects that lead to another host than the first request's
    // (for downloads whose hosts are checked before they start).
    void setSameHostRedirectsOnly(bool sameHostOnly) { _sameHostRedirectsOnly = sameHostOnly; }
    // Refuses every redirect (for downloads whose exact address is checked
    // before they start): the download fails with the redirect's target.
    void setFollowRedirects(bool follow) { _followRedirects = follow; }
    // Refuses a download larger than maxBytes (0: no limit): it is aborted as
    // soon as the announced or received size passes the limit, and nothing is saved.
    void setMaxBytes(qint64 maxBytes) { _maxBytes = maxBytes; }

signals:
    void downloadProgress(qlonglong curr, qlonglong total);
    void downloadComplete(QString remoteFile, QString localFile, QString errorMsg);

private slots:
    void _downloadFinished();
    void _downloadFailed(QNetworkReply::NetworkError code);

private:
    bool _get(const QUrl& url);
    // The name to save a download from url under: its last path segment, never a
    // path of its own.
    static QString _localFileName(const QUrl& url);
    void _complete(const QString& localFile, const QString& errorMsg);

    QString _requestedFile;
    int     _redirectCount = 0;
    bool    _sameHostRedirectsOnly = false;
    bool    _followRedirects       = true;
    qint64  _maxBytes              = 0;
    bool    _tooLarge              = false;
};
