/*
 * Counts the changes of one setting and holds the slots of a local-socket client that stays idle
 * while its two pointers are null. setToolbox subscribes to the setting, and from then on each
 * rawValueChanged signal runs sendFlagChanged, which raises a counter. The socket slots test their
 * pointer before using it, so without a socket or timer they return, log or do nothing.
 */
#include "MorvikRcDataManager.h"

#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QTimer>

VNT_LOGGING_CATEGORY(MorvikRcDataManagerLog, "MorvikRcDataManagerLog")

namespace {

const char* const rcDataServerName = "uart0app";

}

MorvikRcDataManager::MorvikRcDataManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    // The socket's error signal can be queued should a socket ever exist.
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
}

void MorvikRcDataManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->appSettings()) {
        // This connect has no Qt::UniqueConnection, so setToolbox must run once per toolbox: a
        // second run would count each change twice. If any link of the chain tested above is null,
        // nothing is connected and the count stays 0.
        connect(toolbox->settingsManager()->appSettings()->sendRcDataToVehicle(), &Fact::rawValueChanged,
                this, &MorvikRcDataManager::sendFlagChanged);
    }
}

void MorvikRcDataManager::connectToServer()
{
    if (!_socket) {
        return;   // no socket is ever made: nothing connects
    }
    if (_serverIndex >= _serverNames.count()) {
        _serverIndex = 0;
    }
    _socket->connectToServer(QLatin1String(rcDataServerName), QIODevice::ReadWrite);
    _serverIndex++;
    qCDebug(MorvikRcDataManagerLog) << "connectToServer";
}

void MorvikRcDataManager::connectSuccessed()
{
    if (_reconnectTimer) {
        _reconnectTimer->stop();
    }
    qCDebug(MorvikRcDataManagerLog) << "connectSuccessed!";
}

void MorvikRcDataManager::disconnected()
{
    if (_reconnectTimer) {
        _reconnectTimer->start();
    }
    qCDebug(MorvikRcDataManagerLog) << "disconnected!";
}

void MorvikRcDataManager::error(QLocalSocket::LocalSocketError socketError)
{
    qCDebug(MorvikRcDataManagerLog) << "error: " << socketError;
}

void MorvikRcDataManager::readyRead()
{
    if (_socket) {
        _socket->readAll();   // read and dropped
    }
}

void MorvikRcDataManager::sendFlagChanged(QVariant value)
{
    // Followed and dropped: nothing is sent anywhere.
    Q_UNUSED(value.toBool())
    _sendFlagChanges++;
}
