// The four flight sensitivities of MorvikVehicleSettingController: each
// stands for a set of gain parameters computed by MorvikTuningFormulas.
#include "MorvikVehicleSettingController.h"

#include "Fact.h"
#include "MorvikTuningFormulas.h"

#include <QVector>

#include <cmath>

namespace {

// Turns one sensitivity number into a group of vehicle gain parameters, and works out from the
// vehicle's parameters whether they still match it. A table ties each set to its parameters and to
// positions in the vector of formula results, and the setters, the read-back and the colour check
// all go through that table. Setters store the number, signal and then write the gains; the
// read-back goes the other way and overwrites the stored number. The colour check changes nothing
// and compares the vehicle with whatever number was stored last.
enum SenseSet { RollPitch = 0, Yaw = 1, Height = 2, Feedback = 3 };

// One gain parameter and the formula output that feeds it.
struct SenseOutput {
    const char* parameter;
    // Index into the vector that senseOutputs returns for the same set. Parameters may share an
    // index: output 0 of RollPitch feeds both AC_Pitch_TD4P1 and AC_Roll_TD4P1.
    int         output;
};

struct SenseRow {
    const char*          senseParameter;   // where the sensitivity is read back from
    // Read by _senseColor alone, which then also compares the sensitivity parameter. The setters
    // name that parameter themselves, so changing this flag does not change what is written.
    bool                 writesSense;      // the sensitivity itself is a parameter too
    QVector<SenseOutput> outputs;          // in the order they are compared
};

// Gains differing by more than this no longer follow a sensitivity.
constexpr double kSenseTolerance = 0.01;

// The set is used as the array index without a range check, so the rows must stay in the order of
// SenseSet, and a new set needs its row at the matching position.
const SenseRow& senseRow(int set)
{
    static const SenseRow rows[] = {
        { "AC_maxRPSp", true, { { "AC_Pitch_TD4P1", 0 }, { "AC_Roll_TD4P1", 0 }, { "AC_Pitch_TD4P2", 1 }, { "AC_Roll_TD4P2", 1 },
                                { "AC_Pitch_TD4P3", 2 }, { "AC_Roll_TD4P3", 2 }, { "AC_Pitch_TD4P4", 3 }, { "AC_Roll_TD4P4", 3 },
                                { "PC_P1", 4 }, { "PC_P2", 5 }, { "PC_P2VelXY", 6 } } },
        { "AC_maxYSp", true, { { "AC_Yaw_TD4P1", 0 }, { "AC_Yaw_TD4P2", 1 }, { "AC_Yaw_TD4P3", 2 }, { "AC_Yaw_TD4P4", 3 } } },
        { "PC_Z_TD4P3", false, { { "PC_Z_TD4P1", 0 }, { "PC_Z_TD4P2", 1 }, { "PC_Z_TD4P3", 2 }, { "PC_Z_TD4P4", 3 } } },
        { "AC_Pitch_P3", false, { { "AC_Pitch_P1", 0 }, { "AC_Pitch_P2", 1 }, { "AC_Pitch_P3", 2 },
                                  { "AC_Roll_P1", 0 }, { "AC_Roll_P2", 1 }, { "AC_Roll_P3", 2 } } },
    };
    return rows[set];
}

// The length of the result depends on the formula called, and the output numbers in the table must
// stay below it. The RollPitch row reaches up to index 6, so rollPitchSense has to deliver at
// least seven values.
QVector<double> senseOutputs(int set, double sense)
{
    switch (set) {
    case RollPitch: {
        const auto gains = MorvikTuningFormulas::rollPitchSense(sense);
        return QVector<double>(gains.begin(), gains.end());
    }
    case Yaw: {
        const auto gains = MorvikTuningFormulas::yawSense(sense);
        return QVector<double>(gains.begin(), gains.end());
    }
    case Height: {
        const auto gains = MorvikTuningFormulas::heightSense(sense);
        return QVector<double>(gains.begin(), gains.end());
    }
    // Feedback lands here, as would any unknown set number.
    default: {
        const auto gains = MorvikTuningFormulas::rollPitchFeedback(sense);
        return QVector<double>(gains.begin(), gains.end());
    }
    }
}

} // namespace

bool MorvikVehicleSettingController::_senseWritable() const
{
    return _readyVehicle() != nullptr;
}

// The number is stored and signalled before any parameter is written, so a slot reading the
// property already sees the new value while the gains may still be the old ones. Without a ready
// vehicle nothing is stored and no signal is sent. The number is used as given, without a range
// check or rounding.
void MorvikVehicleSettingController::setSensePitchRoll(double sense)
{
    if (!_senseWritable()) {
        return;
    }
    _sensePitchRoll = sense;
    emit sensePitchRollChanged();
    const QVector<double> gains = senseOutputs(RollPitch, sense);
    _setToSet(QStringLiteral("AC_maxRPSp"), sense);
    for (const SenseOutput& output : senseRow(RollPitch).outputs) {
        _setToSet(QString::fromLatin1(output.parameter), gains[output.output]);
    }
}

void MorvikVehicleSettingController::setSenseYaw(double sense)
{
    if (!_senseWritable()) {
        return;
    }
    _senseYaw = sense;
    emit senseYawChanged();
    const QVector<double> gains = senseOutputs(Yaw, sense);
    _setToSet(QStringLiteral("AC_maxYSp"), sense);
    for (const SenseOutput& output : senseRow(Yaw).outputs) {
        _setToSet(QString::fromLatin1(output.parameter), gains[output.output]);
    }
}

// No separate sensitivity parameter is written here. The number is recovered later from
// PC_Z_TD4P3, which is itself one of the gains written in the loop.
void MorvikVehicleSettingController::setSenseHeight(double sense)
{
    if (!_senseWritable()) {
        return;
    }
    _senseHeight = sense;
    emit senseHeightChanged();
    const QVector<double> gains = senseOutputs(Height, sense);
    for (const SenseOutput& output : senseRow(Height).outputs) {
        _setToSet(QString::fromLatin1(output.parameter), gains[output.output]);
    }
}

void MorvikVehicleSettingController::setSenseRPFeedback(double feedback)
{
    if (!_senseWritable()) {
        return;
    }
    _senseRPFeedback = feedback;
    emit sensePitchRollFeedbackChangd();
    const QVector<double> gains = senseOutputs(Feedback, feedback);
    for (const SenseOutput& output : senseRow(Feedback).outputs) {
        _setToSet(QString::fromLatin1(output.parameter), gains[output.output]);
    }
}

// True means that all gains of the set lie within the tolerance of what the formulas give for the
// number read back. False can mean a missing vehicle or parameter, in which case the stored number
// is untouched, or a gain that differs, in which case the stored number has already been replaced
// and signalled.
bool MorvikVehicleSettingController::_senseFromParameters(int set)
{
    if (!_readyVehicle()) {
        return false;
    }
    const SenseRow& row = senseRow(set);
    Fact* senseFact = _fact(QString::fromLatin1(row.senseParameter));
    if (!senseFact) {
        return false;
    }
    // All parameters are looked up before anything is stored, so an incomplete set leaves the old
    // sensitivity in place. The list runs parallel to row.outputs, which lets the loop below use
    // one index for both.
    QVector<Fact*> facts;
    for (const SenseOutput& output : row.outputs) {
        Fact* fact = _fact(QString::fromLatin1(output.parameter));
        if (!fact) {
            return false;
        }
        facts.append(fact);
    }

    // Sensitivities read back are whole numbers: a parameter holding 149.6 gives 150, and the
    // gains are then computed from 150.
    const double sense = qRound(senseFact->rawValue().toDouble());
    switch (set) {
    case RollPitch:
        _sensePitchRoll = sense;
        emit sensePitchRollChanged();
        break;
    case Yaw:
        _senseYaw = sense;
        emit senseYawChanged();
        break;
    case Height:
        _senseHeight = sense;
        emit senseHeightChanged();
        break;
    default:
        _senseRPFeedback = sense;
        emit sensePitchRollFeedbackChangd();
        break;
    }

    const QVector<double> gains = senseOutputs(set, sense);
    for (int i = 0; i < row.outputs.size(); ++i) {
        if (std::fabs(gains[row.outputs[i].output] - facts[i]->rawValue().toDouble()) > kSenseTolerance) {
            return false;
        }
    }
    return true;
}

bool MorvikVehicleSettingController::get_PR_sense_from_parameters()          { return _senseFromParameters(RollPitch); }
bool MorvikVehicleSettingController::get_Yaw_sense_from_parameters()         { return _senseFromParameters(Yaw); }
bool MorvikVehicleSettingController::get_Height_sense_from_parameters()      { return _senseFromParameters(Height); }
bool MorvikVehicleSettingController::get_PR_feedback_sense_from_parameters() { return _senseFromParameters(Feedback); }

// White is also the answer when there is no ready vehicle or a parameter is missing, so it does
// not prove a match. Blue means that at least one compared value differs from the stored
// sensitivity or its gains.
QString MorvikVehicleSettingController::_senseColor(int set)
{
    static const QString white = QStringLiteral("white");
    static const QString blue  = QStringLiteral("blue");
    if (!_readyVehicle()) {
        return white;
    }
    const SenseRow& row = senseRow(set);
    const double sense = set == RollPitch ? _sensePitchRoll : set == Yaw ? _senseYaw : set == Height ? _senseHeight : _senseRPFeedback;
    const QVector<double> gains = senseOutputs(set, sense);

    // (vehicle value, wanted value) pairs in the order they are compared.
    QVector<QPair<double, double>> pairs;
    if (row.writesSense) {
        Fact* senseFact = _fact(QString::fromLatin1(row.senseParameter));
        if (!senseFact) {
            return white;
        }
        pairs.append({ senseFact->rawValue().toDouble(), sense });
    }
    for (const SenseOutput& output : row.outputs) {
        Fact* fact = _fact(QString::fromLatin1(output.parameter));
        if (!fact) {
            return white;
        }
        double held   = fact->rawValue().toDouble();
        double wanted = gains[output.output];
        if (set == RollPitch) {
            // The vehicle holds these gains as floats: compare at one decimal.
            held = MorvikTuningFormulas::roundToTenth(held);
            // Outputs 4 to 6 feed PC_P1, PC_P2 and PC_P2VelXY. Their formula values are rounded
            // like the held ones; outputs 0 to 3 are compared as the formula returns them.
            if (output.output >= 4) {
                wanted = MorvikTuningFormulas::roundToTenth(wanted);
            }
        }
        pairs.append({ held, wanted });
    }
    for (const auto& pair : qAsConst(pairs)) {
        // This comparison is relative and far tighter than kSenseTolerance, so the colour can be
        // blue for a set that _senseFromParameters accepts.
        if (!qFuzzyCompare(pair.first, pair.second)) {
            return blue;
        }
    }
    return white;
}

QString MorvikVehicleSettingController::getRPSenseColor()    { return _senseColor(RollPitch); }
QString MorvikVehicleSettingController::getYSenseColor()     { return _senseColor(Yaw); }
QString MorvikVehicleSettingController::getAltSenseColor()   { return _senseColor(Height); }
QString MorvikVehicleSettingController::getRPFeedbackColor() { return _senseColor(Feedback); }

int MorvikVehicleSettingController::escCalibrationArmed()
{
    return MorvikTuningFormulas::escCalibrationArmed;
}
