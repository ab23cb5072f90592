#pragma once

#include <QGeoCodeReply>
#include <QNetworkReply>
#include <QPointer>

// One geocoding answer being read. Holds the network reply (which has no Qt
// parent) from construction until its answer or error has been handled, or
// until abort() or destruction, and releases it with deleteLater.
//
// The two services answer in different forms, so the reply is told which one
// it reads:
//  - Google's geocoding service (forward: address to coordinate) answers
//    {"status": "OK", "results": [...]}; "ZERO_RESULTS" finishes with no
//    location, any other status is an error with the status text.
//  - AMap's reverse-geocoding service answers {"status": "1", "regeocode":
//    {"addressComponent": {...}}}; a status other than the string "1" is an
//    error with the status text.
// Errors are QGeoCodeReply::CommunicationError; texts that could quote a URL
// have key values replaced by "***".
class QGeoCodeReplyVnt : public QGeoCodeReply
{
    Q_OBJECT

public:
    enum class Answer { GoogleGeocode, AMapRegeo };

    QGeoCodeReplyVnt(QNetworkReply* networkReply, Answer answer, QObject* parent = nullptr);
    // A reply that fails with errorString once the caller had the chance to
    // connect (a request that could not be sent).
    QGeoCodeReplyVnt(const QString& errorString, QObject* parent = nullptr);
    ~QGeoCodeReplyVnt() override;

    void abort() override;

private slots:
    void networkReplyFinished();
    void networkReplyError(QNetworkReply::NetworkError error);

private:
    void _readGoogleAnswer(const QJsonObject& root);
    void _readAMapAnswer(const QJsonObject& root);
    void _failWithStatus(const QString& status);
    void _releaseNetworkReply();

    QPointer<QNetworkReply> _networkReply;
    Answer                  _answer = Answer::AMapRegeo;
};
