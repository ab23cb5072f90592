#pragma once

#include "VntTool.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>

class MAVLinkLogFiles;
class MAVLinkLogProcessor;
class QNetworkAccessManager;
class QNetworkReply;
class QmlObjectListModel;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(MAVLinkLogManagerLog)

// Onboard logs streamed over MAVLink from a PX4-type vehicle, and their
// upload to a flight-log review service.
//
// Streaming: startLogging opens a new ".ulg" file in the log folder and asks
// the vehicle to stream (MAV_CMD_LOGGING_START, 2510); LOGGING_DATA packets
// are written by a MAVLinkLogProcessor; stopLogging (or disarming with
// enableAutoStart) sends MAV_CMD_LOGGING_STOP (2511). A denied start deletes
// the new file and refuses further starts until a vehicle is taken again.
// Every ".ulg" file of the folder is listed (sorted by name) for upload and
// deletion.
//
// Upload: the selected files go one at a time as a multipart form (the
// user's e-mail, description and flight facts, then the file as "filearg")
// by HTTPS POST (plain HTTP only to a loopback address; redirects only to
// HTTPS). After an answer 200 the file is deleted or marked with an empty
// ".uploaded" companion. The settings live in the group "MAVLinkLogGroup".
//
// GUI thread only.
class MAVLinkLogManager : public VntTool
{
    Q_OBJECT

    Q_PROPERTY(QString              emailAddress      READ emailAddress      WRITE setEmailAddress      NOTIFY emailAddressChanged)
    Q_PROPERTY(QString              description       READ description       WRITE setDescription       NOTIFY descriptionChanged)
    Q_PROPERTY(QString              uploadURL         READ uploadURL         WRITE setUploadURL         NOTIFY uploadURLChanged)
    Q_PROPERTY(QString              feedback          READ feedback          WRITE setFeedback          NOTIFY feedbackChanged)
    Q_PROPERTY(QString              videoURL          READ videoURL          WRITE setVideoURL          NOTIFY videoURLChanged)
    Q_PROPERTY(bool                 enableAutoUpload  READ enableAutoUpload  WRITE setEnableAutoUpload  NOTIFY enableAutoUploadChanged)
    Q_PROPERTY(bool                 enableAutoStart   READ enableAutoStart   WRITE setEnableAutoStart   NOTIFY enableAutoStartChanged)
    Q_PROPERTY(bool                 deleteAfterUpload READ deleteAfterUpload WRITE setDeleteAfterUpload NOTIFY deleteAfterUploadChanged)
    Q_PROPERTY(bool                 publicLog         READ publicLog         WRITE setPublicLog         NOTIFY publicLogChanged)
    Q_PROPERTY(int                  windSpeed         READ windSpeed         WRITE setWindSpeed         NOTIFY windSpeedChanged)
    Q_PROPERTY(QString              rating            READ rating            WRITE setRating            NOTIFY ratingChanged)
    Q_PROPERTY(bool                 uploading         READ uploading         NOTIFY uploadingChanged)
    Q_PROPERTY(bool                 logRunning        READ logRunning        NOTIFY logRunningChanged)
    Q_PROPERTY(bool                 canStartLog       READ canStartLog       NOTIFY canStartLogChanged)
    Q_PROPERTY(QmlObjectListModel*  logFiles          READ logFiles          NOTIFY logFilesChanged)

public:
    static constexpr const char* settingsGroup     = "MAVLinkLogGroup";
    static constexpr const char* ulogExtension     = ".ulg";
    static constexpr const char* uploadedExtension = ".uploaded";
    // The public ULog review service (PX4 Flight Review) takes this form.
    static constexpr const char* defaultUploadURL  = "https://logs.px4.io/upload";
    static constexpr const char* defaultDescription = "Vantora Session";
    static constexpr int         cmdLoggingStart   = 2510;
    static constexpr int         cmdLoggingStop    = 2511;

    MAVLinkLogManager(VntApplication* app, VntToolbox* toolbox);
    ~MAVLinkLogManager() override;

    // Takes the log folder (creating it), lists its logs and follows the active vehicle.
    void setToolbox(VntToolbox* toolbox) override;

    QString emailAddress() const      { return _emailAddress; }
    QString description() const       { return _description; }
    QString uploadURL() const         { return _uploadURL; }
    QString feedback() const          { return _feedback; }
    QString videoURL() const          { return _videoURL; }
    bool    enableAutoUpload() const  { return _enableAutoUpload; }
    bool    enableAutoStart() const   { return _enableAutoStart; }
    bool    deleteAfterUpload() const { return _deleteAfterUpload; }
    bool    publicLog() const         { return _publicLog; }
    int     windSpeed() const         { return _windSpeed; }
    QString rating() const            { return _rating; }
    bool    uploading() const         { return _currentLogfile != nullptr; }
    bool    logRunning() const        { return _logRunning; }
    bool    canStartLog() const       { return _vehicle != nullptr && !_loggingDenied; }
    QmlObjectListModel* logFiles()    { return _logFiles; }
    QString logPath() const           { return _logPath; }

    void setEmailAddress(const QString& email);
    void setDescription(const QString& description);
    // An empty address means the default service.
    void setUploadURL(const QString& url);
    void setFeedback(const QString& feedback);
    void setVideoURL(const QString& url);
    void setEnableAutoUpload(bool enable);
    void setEnableAutoStart(bool enable);
    void setDeleteAfterUpload(bool enable);
    void setPublicLog(bool publicLog);
    void setWindSpeed(int speed);
    void setRating(const QString& rate);

    Q_INVOKABLE void uploadLog();
    Q_INVOKABLE void deleteLog();
    Q_INVOKABLE void cancelUpload();
    Q_INVOKABLE void startLogging();
    Q_INVOKABLE void stopLogging();

signals:
    void emailAddressChanged();
    void descriptionChanged();
    void uploadURLChanged();
    void feedbackChanged();
    void enableAutoUploadChanged();
    void enableAutoStartChanged();
    void logFilesChanged();
    void selectedCountChanged();
    void uploadingChanged();
    void readyRead(QByteArray data);
    void failed();
    void succeed();
    void abortUpload();
    void logRunningChanged();
    void canStartLogChanged();
    void deleteAfterUploadChanged();
    void windSpeedChanged();
    void ratingChanged();
    void videoURLChanged();
    void publicLogChanged();

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _armedChanged(bool armed);
    void _mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence,
                         uint8_t first_message, QByteArray data, bool acked);
    void _mavCommandResult(int vehicleId, int component, int command, int result, int noReponseFromVehicle);
    void _uploadFinished();
    void _uploadProgress(qint64 bytesSent, qint64 bytesTotal);

private:
    void _store(const char* key, const QVariant& value);
    void _insertNewLog(MAVLinkLogFiles* log);
    bool _createNewLog();
    void _deleteLog(MAVLinkLogFiles* log);
    void _discardProcessor();
    bool _sendLog(const QString& logFile);
    bool _uploadAddressAllowed(const QUrl& url) const;
    QString _makeFilename(const QString& baseName) const;

    QString _emailAddress;
    QString _description;
    QString _uploadURL;
    QString _feedback;
    QString _videoURL;
    bool    _enableAutoUpload  = true;
    bool    _enableAutoStart   = false;
    bool    _deleteAfterUpload = false;
    bool    _publicLog         = true;
    int     _windSpeed         = -1;
    QString _rating;

    QString              _logPath;
    QString              _ulogExtension;
    Vehicle*             _vehicle = nullptr;   // let go of when destroyed
    QMetaObject::Connection _vehicleGone;
    MAVLinkLogProcessor* _logProcessor   = nullptr;
    bool                 _loggingDisabled = false;
    bool                 _loggingDenied   = false;
    bool                 _logRunning      = false;
    MAVLinkLogFiles*     _currentLogfile  = nullptr;
    QNetworkAccessManager* _networkManager = nullptr;
    QmlObjectListModel*  _logFiles       = nullptr;
};
