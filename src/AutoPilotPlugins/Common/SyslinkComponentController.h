#pragma once

#include "FactPanelController.h"

#include <QStringList>

// Controller of the "Syslink" page: the radio channel, data rate and 40-bit
// address of a Crazyflie's radio link, held in four vehicle parameters. The
// address is shown as lower-case hexadecimal. GUI thread only.
class SyslinkComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int         radioChannel READ radioChannel WRITE setRadioChannel NOTIFY radioChannelChanged)
    Q_PROPERTY(QString     radioAddress READ radioAddress WRITE setRadioAddress NOTIFY radioAddressChanged)
    Q_PROPERTY(int         radioRate    READ radioRate    WRITE setRadioRate    NOTIFY radioRateChanged)
    Q_PROPERTY(QStringList radioRates   MEMBER _rates     CONSTANT)

public:
    explicit SyslinkComponentController(QObject* parent = nullptr);

    int     radioChannel();
    QString radioAddress();
    int     radioRate();

    void setRadioChannel(int value);
    // Text that is not hexadecimal writes address 0.
    void setRadioAddress(const QString& text);
    // Indexes outside the rate list, or the current one, write nothing.
    void setRadioRate(int index);

    // Every radio parameter back to its default value.
    Q_INVOKABLE void resetDefaults();

signals:
    void radioChannelChanged();
    void radioAddressChanged();
    void radioRateChanged();

private slots:
    void _channelChanged(const QVariant&) { emit radioChannelChanged(); }
    void _addressChanged(const QVariant&) { emit radioAddressChanged(); }
    void _rateChanged(const QVariant&)    { emit radioRateChanged(); }

private:
    // The radio parameters are the autopilot's, on the vehicle's default
    // component, where the setup plugin found them when it listed the page.
    Fact* _radioFact(const QString& name);
    int   _componentId() const;

    QStringList _rates;
};
