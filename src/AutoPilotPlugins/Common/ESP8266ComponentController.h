#pragma once

#include <QObject>

// Setup of an ESP8266 WiFi bridge.
class ESP8266ComponentController : public QObject
{
    Q_OBJECT

public:
    explicit ESP8266ComponentController(QObject* parent = nullptr) : QObject(parent) {}
};
