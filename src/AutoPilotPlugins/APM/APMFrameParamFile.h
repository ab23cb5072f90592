#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

class ParameterManager;

// The checks a frame parameter file from ArduPilot's source repository passes
// before any of it reaches a vehicle. The file comes from outside the station
// through a code-hosting service's contents interface, so:
// - the service's host is a setting, always reached over HTTPS;
// - the file name asked for is a plain relative name ending in ".params";
// - the file is fetched only from the address the service names, and only
//   when that address is HTTPS (the service serves its files from a host of
//   its own, not the one it answers on) without user information;
// - both replies are size-capped;
// - every value is converted and range-checked by its parameter's metadata;
//   what fails is refused and listed, never written.
// Stateless; GUI thread (it reads the vehicle's parameters).
class APMFrameParamFile
{
    Q_DECLARE_TR_FUNCTIONS(APMFrameParamFile)

public:
    // The settings key of the service's host ("host" or "host:port") and its default.
    static const char* const apiHostKey;
    static const char* const defaultApiHost;
    // Size limits of the contents reply and of the parameter file.
    static constexpr qint64 maxContentsBytes  = 1024 * 1024;
    static constexpr qint64 maxParamFileBytes = 256 * 1024;

    // The host from the settings, or the default.
    static QString apiHost();

    // Whether paramFile is a name like "Sub/bluerov2-4_0_0.params": only
    // letters, digits and "_/.-", ending in ".params", with no ".." and no
    // leading "/".
    static bool validParamFileName(const QString& paramFile);

    // The contents request for paramFile on host; an invalid URL (with the
    // reason in errorString) when the host or the name is refused.
    static QUrl contentsUrl(const QString& host, const QString& paramFile, QString& errorString);

    // The "download_url" of a contents reply, when it is an HTTPS address
    // with a host and no user information (on whatever host the service
    // names); else an invalid URL and the reason. contentsRequest names the
    // service in the reasons.
    static QUrl downloadUrl(const QJsonObject& contents, const QUrl& contentsRequest, QString& errorString);

    struct Change {
        QString  name;
        QVariant oldValue;   // the vehicle's raw value now
        QVariant newValue;   // converted to the parameter's type
    };
    struct Refusal {
        QString name;
        QString value;       // as the file gives it
        QString reason;
    };
    struct Result {
        QList<Change>  changes;
        QList<Refusal> refusals;
    };

    // Reads "NAME,VALUE" lines ("#" comments and blank lines skipped, fields
    // after the second ignored). Names the vehicle's default component lacks
    // are skipped; values equal to the current one are no change.
    static Result parse(const QByteArray& text, ParameterManager* parameters);
};
