/*
 * Declares a fact group that shows one block of four ESCs to QML. The facts live in arrays so that
 * the message handler can fill them by loop, while QML, which binds by property name, reaches each
 * through its own accessor. Array position 0 is the "First" property and the fact numbered 1.
 */
#pragma once

#include "FactGroup.h"

#include <array>

class Fact;

// Speed, current and voltage of four ESCs from ESC_STATUS ("escStatus");
// `index` names the first ESC of the last message.
// GUI thread only.
class VehicleEscStatusFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* index         READ index         CONSTANT)
    Q_PROPERTY(Fact* rpmFirst      READ rpmFirst      CONSTANT)
    Q_PROPERTY(Fact* rpmSecond     READ rpmSecond     CONSTANT)
    Q_PROPERTY(Fact* rpmThird      READ rpmThird      CONSTANT)
    Q_PROPERTY(Fact* rpmFourth     READ rpmFourth     CONSTANT)
    Q_PROPERTY(Fact* currentFirst  READ currentFirst  CONSTANT)
    Q_PROPERTY(Fact* currentSecond READ currentSecond CONSTANT)
    Q_PROPERTY(Fact* currentThird  READ currentThird  CONSTANT)
    Q_PROPERTY(Fact* currentFourth READ currentFourth CONSTANT)
    Q_PROPERTY(Fact* voltageFirst  READ voltageFirst  CONSTANT)
    Q_PROPERTY(Fact* voltageSecond READ voltageSecond CONSTANT)
    Q_PROPERTY(Fact* voltageThird  READ voltageThird  CONSTANT)
    Q_PROPERTY(Fact* voltageFourth READ voltageFourth CONSTANT)

public:
    // The facts are created here, so the accessors return valid pointers from then on; this is
    // what lets the properties be CONSTANT.
    explicit VehicleEscStatusFactGroup(QObject* parent = nullptr);

    // Read this together with the other values: it tells which ESCs the four positions currently
    // stand for.
    Fact* index()         { return _indexFact; }
    Fact* rpmFirst()      { return _rpmFacts[0]; }
    Fact* rpmSecond()     { return _rpmFacts[1]; }
    Fact* rpmThird()      { return _rpmFacts[2]; }
    Fact* rpmFourth()     { return _rpmFacts[3]; }
    Fact* currentFirst()  { return _currentFacts[0]; }
    Fact* currentSecond() { return _currentFacts[1]; }
    Fact* currentThird()  { return _currentFacts[2]; }
    Fact* currentFourth() { return _currentFacts[3]; }
    Fact* voltageFirst()  { return _voltageFacts[0]; }
    Fact* voltageSecond() { return _voltageFacts[1]; }
    Fact* voltageThird()  { return _voltageFacts[2]; }
    Fact* voltageFourth() { return _voltageFacts[3]; }

    // Ignores messages with another id, so the caller may pass in the vehicle's whole message
    // stream.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

private:
    using FourFacts = std::array<Fact*, 4>;

    // Facts "<prefix>1" .. "<prefix>4" with the metadata of the entry named
    // like their properties.
    FourFacts _addFourFacts(const QString& prefix, const QString& metaDataName);

    Fact*     _indexFact = nullptr;
    // Position i in each of the three arrays belongs to the same ESC, namely index + i of the last
    // message.
    FourFacts _rpmFacts {};
    FourFacts _currentFacts {};
    FourFacts _voltageFacts {};
};
