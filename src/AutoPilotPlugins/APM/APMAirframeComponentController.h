#pragma once

#include "FactPanelController.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

class Fact;
class QmlObjectListModel;
class VntFileDownload;

Q_DECLARE_LOGGING_CATEGORY(APMAirframeComponentControllerLog)

// The controller of the ArduPilot "Frame" page: the frame classes the
// vehicle's firmware offers (copter or rover classes, each an APMFrameClass),
// and the load of a frame's default parameter file from ArduPilot's source
// repository.
//
// A parameter file load runs in stages: the code-hosting service's contents
// request, the file itself, then the checks of APMFrameParamFile. Nothing is
// written to the vehicle until the operator has seen the list of changes
// (pendingChanges, with refusedChanges beside it) and called
// applyParameterChanges(). The wait cursor is shown from the start of the
// load until the list is ready or the load failed. GUI thread only.
class APMAirframeComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(QmlObjectListModel* frameClassModel MEMBER _frameClassModel CONSTANT)
    // One map per change: "name", "oldValue", "newValue".
    Q_PROPERTY(QVariantList pendingChanges  READ pendingChanges NOTIFY parameterChangesChanged)
    // One map per refused line: "name", "value", "reason".
    Q_PROPERTY(QVariantList refusedChanges  READ refusedChanges NOTIFY parameterChangesChanged)
    // True from loadParameters() until the list is ready or the load failed.
    Q_PROPERTY(bool         loadInProgress  READ loadInProgress NOTIFY loadInProgressChanged)

public:
    explicit APMAirframeComponentController(QObject* parent = nullptr);
    ~APMAirframeComponentController() override;

    QmlObjectListModel* frameClassModel() const { return _frameClassModel; }
    QVariantList        pendingChanges() const  { return _pendingChanges; }
    QVariantList        refusedChanges() const  { return _refusedChanges; }
    bool                loadInProgress() const  { return _loadInProgress; }

    // Fetches Tools/Frame_params/<paramFile> of ArduPilot's repository
    // (for example "Sub/bluerov2-4_0_0.params") and lists its changes for
    // confirmation. Refused names, hosts and addresses end the load with a
    // message; a second call while one runs is ignored.
    Q_INVOKABLE void loadParameters(const QString& paramFile);
    // Writes the listed changes (each checked again against its parameter),
    // then re-reads every parameter of the vehicle.
    Q_INVOKABLE void applyParameterChanges();
    // Forgets the listed changes without writing anything.
    Q_INVOKABLE void discardParameterChanges();

signals:
    void parameterChangesChanged();
    void loadInProgressChanged();

private slots:
    void _githubJsonDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);
    void _paramFileDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);

private:
    void _fillFrameClassModel();
    void _startLoad();
    void _endLoad();
    void _fail(const QString& message);
    VntFileDownload* _newDownload(qint64 maxBytes);
    void _loadParameterFile(const QString& localFile);
    static void _removeDownload(const QString& localFile);

    Fact*               _frameClassFact  = nullptr;
    Fact*               _frameTypeFact   = nullptr;
    QmlObjectListModel* _frameClassModel = nullptr;
    QUrl                _contentsRequest;
    QVariantList        _pendingChanges;
    QVariantList        _refusedChanges;
    bool                _loadInProgress  = false;
    bool                _cursorOverridden = false;
};
