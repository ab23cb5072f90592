#pragma once

#include <QString>

// The texts that the engines' fault bytes stand for: for each fault word
// (1..10), engine type (25, 26, 27) and bit (0..7) a text, a blank (an empty
// line in the word's text list, no message) or nothing (the bit is ignored).
// Texts are untranslated; the translation context is "VehicleEngine".
namespace VehicleEngineFaultTexts {

// The engine value a text shows in place of its "%1".
enum class Value {
    None,
    GasolineLevel,
    CoolantTemperature1,
    CylinderTemp1,
    ThrottlePosition,
    MotorRpm1,          // shown as an integer
    CurrentOutput1,
    VoltageOutput1,
};

struct Entry {
    enum Kind { Ignored, Blank, Text };
    Kind        kind  = Ignored;
    const char* text  = nullptr;
    Value       value = Value::None;
};

// The entry of (word, engineType, bit); Ignored outside the tables.
Entry entry(int word, int engineType, int bit);

} // namespace VehicleEngineFaultTexts
