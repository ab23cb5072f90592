/*
 * Holds the constant tables that give each fault bit its text, and entry(), the one way to read
 * them. The key is the fault word, the engine type and the bit, and a row's position is the bit
 * number, so moving a row changes its meaning. Entries are plain data with untranslated literals;
 * the engine translates them and fills in measurements when a bit is set. An entry can also ask
 * for an empty line or for nothing at all.
 */
#include "VehicleEngineFaultTexts.h"

#include <QtGlobal>

namespace VehicleEngineFaultTexts {

namespace {

using V = Value;

// A null text is a blank entry.
#define BLANK { Entry::Blank, nullptr, V::None }
// Unlike BLANK, the bit leaves no trace in the word's text list, so the entries after it move up
// one place.
#define NONE  { Entry::Ignored, nullptr, V::None }
// The macro marks the literal for extraction and leaves it as it is. It has to stand here, because
// the later translate() call sees only a variable and the tools could not find the text there.
#define T(text) { Entry::Text, QT_TRANSLATE_NOOP("VehicleEngine", text), V::None }
// For a text with a measurement: it must contain %1, which the engine replaces with the value
// named here after translation, so translations must keep the placeholder too.
#define TV(text, value) { Entry::Text, QT_TRANSLATE_NOOP("VehicleEngine", text), value }

// Number of rows in the type 26 table and upper limit of the check in entry(). It must agree with
// the engine's faultWordCount, or valid words would be refused.
constexpr int wordCount = 10;

// Type 26 engines report every word.
const Entry type26[wordCount][8] = {
    {   // word 1
        T("12V/7.4V/5.1V over limit"),
        T("Intake air temperature exceeds limit"),
        T("Motor coil temperature exceeds limit"),
        T("Coolant temperature 2 exceeds limit"),
        T("Coolant temperature 1 exceeds limit"),
        T("Battery charging current exceeds limit"),
        T("Output current exceeds limit"),
        T("Output voltage exceeds limit"),
    },
    {   // word 2
        BLANK, BLANK, BLANK,
        T("Oil pump failure (excessive current)"),
        BLANK,
        T("Fuel injector failure (excessive current)"),
        T("Ignition coil failure (excessive current)"),
        T("Engine speed limit exceeded"),
    },
    {   // word 3
        T("Intake air temperature sensor is not available (short circuit to ground)"),
        T("Barometric pressure sensor is not available (power supply short circuit)"),
        T("Coolant temperature 2 sensor is not available (short circuit to ground)"),
        T("Coolant temperature 1 sensor is not available (short circuit to ground)"),
        T("Throttle position sensor is not available (short circuit in power supply)"),
        T("Motor coil temperature sensor is not available (short circuit to ground)"),
        T("Battery current sensor is unavailable (power supply short circuit)"),
        T("Output current sensor is not available (power supply short circuit)"),
    },
    {   // word 4
        BLANK,
        NONE,
        T("The bus voltage detection circuit does not detect the bus voltage (not installed)"),
        BLANK,
        T("Injector 1 is not installed (short circuit to ground)"),
        BLANK,
        T("Ignition coil 1 is not installed (short circuit to ground)"),
        T("Oil level sensor is not available (short circuit in power supply)"),
    },
    {   // word 5
        T("The intake air temperature sensor is not installed (open circuit to ground)"),
        T("The atmospheric pressure sensor is not installed (short circuit to ground)"),
        T("Coolant temperature 2 sensor is not installed (open circuit to ground)"),
        T("Coolant temperature 1 sensor is not installed (open circuit to ground)"),
        T("The throttle position sensor is not installed (short circuit to ground)"),
        T("The motor coil temperature sensor is not installed (open circuit to ground)"),
        T("Battery current sensor not installed (short to ground)"),
        T("Output current sensor is not installed (short circuit to ground)"),
    },
    {   // word 6
        BLANK, BLANK,
        T("The oil level sensor is not installed (short circuit to ground)"),
        BLANK, BLANK, BLANK,
        T("The oil pump is not installed (short circuit to ground)"),
        BLANK,
    },
    {   // word 7
        T("Lock time expiration alarm"),
        T("Maintenance time expiration alarm"),
        T("Oil level is too low"),
        T("System operation abnormality"),
        T("System bus communication abnormality"),
        T("Abnormal temperature of switch device"),
        T("Abnormal motor coil temperature"),
        T("Abnormal coolant temperature"),
    },
    {   // word 8
        T("Abnormal cylinder temperature"),
        T("Abnormal throttle opening"),
        T("The steering gear is working abnormally"),
        T("Abnormal speed deviation"),
        T("Abnormal speed too high"),
        T("System overcurrent abnormality"),
        T("System voltage output is too low abnormality"),
        T("System voltage output is too high abnormality"),
    },
    {   // word 9
        BLANK, BLANK, BLANK, BLANK,
        T("Abnormal throttle opening"),
        BLANK, BLANK,
        T("Output voltage is too low alarm"),
    },
    {   // word 10
        T("Alarm when lock time expires"),
        T("Alarm when maintenance time expires"),
        T("Sensor 5.1V voltage is too low"),
        T("Sensor 5.1V voltage is too high"),
        T("7.4V voltage is too low"),
        T("7.4V voltage is too high"),
        T("12V voltage is too low"),
        T("12V voltage is too high"),
    },
};

// Type 27 engines report words 3, 7 and 8 only.
const Entry type27Word3[8] = {
    T("Servo failure"),
    T("Oxygen sensor failure"),
    T("Oxygen actuator failure"),
    T("Ignition system failure"),
    NONE, NONE, NONE, NONE,
};

// Bits 2 and 7 quote a measurement. With a gasoline level of 4, a byte of 0x04 has only bit 2 set
// and gives "Oil level too low(<5%) : 4".
const Entry type27Word7[8] = {
    T("Lock time expires alarm"),
    T("Maintenance time expires alarm"),
    TV("Oil level too low(<5%) : %1", V::GasolineLevel),
    T("System operation abnormal"),
    T("System bus communication abnormal"),
    T("Switching device temperature abnormal"),
    T("Temperature of motor coil abnormal"),
    TV("Coolant temperature abnormal: %1", V::CoolantTemperature1),
};

// Bits 6 and 7 are opposite limits of one measurement, so both quote the same output voltage. The
// numbers shown are the raw values of the record that set the bit, as the engine stores them
// before it decodes faults.
const Entry type27Word8[8] = {
    TV("Cylinder temperature abnormal: %1", V::CylinderTemp1),
    TV("Throttle valve opening abnormal: %1", V::ThrottlePosition),
    T("Steering gear working abnormal"),
    T("Speed deviation abnormal"),
    TV("RPM too high abnormal: %1", V::MotorRpm1),
    TV("System current overcurrent abnormal: %1", V::CurrentOutput1),
    TV("System voltage output is too low abnormal: %1", V::VoltageOutput1),
    TV("System voltage output is too high abnormal: %1", V::VoltageOutput1),
};

#undef BLANK
#undef NONE
#undef T
#undef TV

} // namespace

// Looks up one bit of one fault word. Words count from 1 and bits from 0, the least significant.
// The result is a copy, but its text points to a string literal and so stays valid for the whole
// run; it must not be freed.
Entry entry(int word, int engineType, int bit)
{
    // Checked before any table access, since word - 1 and bit are used directly as indexes below.
    // Arguments out of range get a default entry and not an error.
    if (word < 1 || word > wordCount || bit < 0 || bit > 7) {
        return Entry();
    }
    switch (engineType) {
    case 26:
        // The first row is word 1, hence the shift by one: word 7, bit 0 reads type26[6][0], "Lock
        // time expiration alarm".
        return type26[word - 1][bit];
    case 27:
        // Three separate tables take the place of a ten-row one, so a word added for this type
        // needs its own table and case here, as well as a route in the engine's status decoder.
        switch (word) {
        case 3: return type27Word3[bit];
        case 7: return type27Word7[bit];
        case 8: return type27Word8[bit];
        default: return Entry();
        }
    default:
        // Type 25 engines, like every other type, have no texts.
        return Entry();
    }
}

} // namespace VehicleEngineFaultTexts
