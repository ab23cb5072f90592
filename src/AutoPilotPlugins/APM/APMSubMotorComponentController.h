#pragma once

#include "FactPanelController.h"

#include <QString>

// The controller of the ArduPilot submarine motor page. While the vehicle runs
// its automatic thruster direction detection (flight mode "Motor Detection"),
// it collects the vehicle's texts about thrusters and motors for the page to
// show; the collection lasts as long as the controller. GUI thread only.
class APMSubMotorComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(QString motorDetectionMessages READ motorDetectionMessages NOTIFY motorDetectionMessagesChanged)

public:
    explicit APMSubMotorComponentController(QObject* parent = nullptr);

    // Every collected text, each followed by a line feed.
    QString motorDetectionMessages() const { return _motorDetectionMessages; }

signals:
    void motorDetectionMessagesChanged();

private slots:
    void handleNewMessages(int uasid, int componentid, int severity, QString text);

private:
    QString _motorDetectionMessages;
};
