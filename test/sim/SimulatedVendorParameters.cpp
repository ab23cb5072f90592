/*
 * Keeps one constant table of parameter names and defaults and loads it into a parameter server.
 * values() hands out the table itself, and fill() walks it in order, choosing the wire type of an
 * entry from its integer flag. The table cannot be changed by callers, so a test that wants
 * another value sets it on the server after fill().
 */
#include "SimulatedVendorParameters.h"

#include "SimulatedParameterServer.h"

#include "mavlink_enums.h"

#include <QString>

namespace SimulatedVendorParameters
{

const QList<Value>& values()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Numbers are held as double, which represents the whole numbers here exactly. The
    // flag, not the look of the number, decides the type: Bat_VoltP7 is 0 with false and becomes a
    // float, while Init_CalibESC is 0 with true and becomes an integer. A new entry therefore
    // needs the right flag even when its value is whole.
    static const QList<Value> list = {
        { "AC_UAVType", 10, true }, { "AC_Yaw_b", 0.3, false },
        { "Sf_AlarmVolt", 23.1, false }, { "Sf_FcRTLVolt", 22.8, false }, { "Sf_FcLandVolt", 20.4, false },
        { "Bat_CurrentMKp", 40, false }, { "Bat_VoltMKp", 10, false }, { "Bat_STVoltage", 23.1, false },
        { "Bat_VoltP0", -3.6, false }, { "Bat_VoltP1", -3.0, false }, { "Bat_VoltP2", -2.4, false },
        { "Bat_VoltP3", -1.8, false }, { "Bat_VoltP4", -1.2, false }, { "Bat_VoltP5", -0.6, false },
        { "Bat_VoltP6", -0.3, false }, { "Bat_VoltP7", 0, false }, { "Bat_VoltP8", 0.3, false },
        { "Bat_VoltP9", 0.9, false }, { "Bat_VoltP10", 2.1, false },
        { "PC_maxVelXY", 10, false }, { "PC_maxAutoVelXY", 8, false }, { "PC_maxAccXY", 3, false },
        { "PC_maxVelUp", 3, false }, { "PC_maxAutoVelUp", 2, false }, { "PC_maxVelDn", 2, false },
        { "PC_maxAutoVelDn", 1.5, false },
        { "Sf_RtSpeed", 8, false }, { "PC_LandVel", 0.8, false }, { "Sf_GbRtHRange", 50, false }, { "Sf_GbRtHeight", 30, false },
        { "AC_maxLean", 30, false },
        { "Init_CalibESC_T", 3, false }, { "AC_STThr", 0.1, false }, { "AC_FullThrR", 0.9, false }, { "AC_NonlinF", 0.5, false },
        { "Init_CalibESC", 0, true },
        { "POfs_Fc_Dir", 0, true }, { "POfs_Fc_x", 0, false }, { "POfs_Fc_y", 0, false }, { "POfs_Fc_z", 0, false },
        { "POfs_S6_x", 0.1, false }, { "POfs_S6_y", 0, false }, { "POfs_S6_z", -0.1, false },
        { "POfs_S7_x", -0.1, false }, { "POfs_S7_y", 0, false }, { "POfs_S7_z", -0.1, false },
        { "GPSDAO_VecX", 0.5, false }, { "GPSDAO_VecY", 0, false }, { "GPSDAO_VecZ", 0, false },
        { "CAN_Baud", 1000, true }, { "CAN_DataBaud", 5000, true },
        { "CAN_DrvEna1", 1, true }, { "CAN_DrvEna2", 0, true }, { "CAN_DrvEna3", 0, true }, { "CAN_DrvEna4", 0, true },
        // Roll and pitch sensitivity 100.
        { "AC_maxRPSp", 100, false },
        { "AC_Pitch_TD4P1", 6, false }, { "AC_Roll_TD4P1", 6, false }, { "AC_Pitch_TD4P2", 8, false }, { "AC_Roll_TD4P2", 8, false },
        { "AC_Pitch_TD4P3", 13, false }, { "AC_Roll_TD4P3", 13, false }, { "AC_Pitch_TD4P4", 21, false }, { "AC_Roll_TD4P4", 21, false },
        { "PC_P1", 0.6, false }, { "PC_P2", 1.3, false }, { "PC_P2VelXY", 1.4, false },
        // Yaw sensitivity 100.
        { "AC_maxYSp", 100, false },
        { "AC_Yaw_TD4P1", 2, false }, { "AC_Yaw_TD4P2", 5, false }, { "AC_Yaw_TD4P3", 17, false }, { "AC_Yaw_TD4P4", 17, false },
        // Height sensitivity 50.
        { "PC_Z_TD4P1", 1, false }, { "PC_Z_TD4P2", 5, false }, { "PC_Z_TD4P3", 50, false }, { "PC_Z_TD4P4", 60, false },
        { "AC_Pitch_b", 0.3, false }, { "AC_Roll_b", 0.3, false }, { "AC_T", 0.05, false }, { "AC_Order", 2, true },
        { "AC_Beta", 0.8, false },
        // Feedback 50.
        { "AC_Pitch_P1", 7, false }, { "AC_Pitch_P2", 10, false }, { "AC_Pitch_P3", 50, false },
        { "AC_Roll_P1", 7, false }, { "AC_Roll_P2", 10, false }, { "AC_Roll_P3", 50, false },
        { "Aux_CamOffPwm", 1000, false }, { "Aux_CamOnPwm", 2000, false }, { "Aux_CamShTime", 0.2, false },
        { "Aux_CamTrigEna", 0, true }, { "SDLog_PPK", 0, true }, { "Aux_YTSurveyPic", 0, true },
        { "FENCE_ENABLE", 0, true }, { "FENCE_ALT_MAX", 120, false }, { "FENCE_RADIUS", 300, false },
        { "Av_Distance", 5, false }, { "Av_WheelBase", 0.65, false },
        // Transmitter functions: six flight modes on the mode switch, the
        // mission, return-home and emergency-stop buttons, and option bits
        // (hover on signal loss in manual flight, return home in a mission).
        { "MFunc_Bt1AF1", 1, true }, { "MFunc_Bt1AF2", 2, true }, { "MFunc_Bt1AF3", 11, true },
        { "MFunc_Bt1AF4", 3, true }, { "MFunc_Bt1AF5", 22, true }, { "MFunc_Bt1AF6", 23, true },
        { "MFunc_MissionBt", 2, true }, { "MFunc_RTLBt", 3, true }, { "MFunc_SafeBt", 10, true },
        { "MFunc_Configs", 0x41, true },
    };
    return list;
}

// The server is used without a null check and is not kept after the call. An entry added to the
// table is picked up here without further changes.
void fill(SimulatedParameterServer* server)
{
    for (const Value& v : values()) {
        // The names are plain ASCII literals, so the Latin-1 conversion loses nothing.
        const QString name = QString::fromLatin1(v.name);
        if (v.integer) {
            // The cast drops any fraction, so entries flagged as integer must hold whole numbers;
            // 0x41 is stored as 65.0 and passed on as 65.
            server->setInt(name, MAV_PARAM_TYPE_INT32, static_cast<qint64>(v.value));
        } else {
            // Narrowing to float rounds values that binary cannot hold: 0.3 becomes about
            // 0.30000001. Compare what comes back with a float or a tolerance, not with the double
            // in the table.
            server->setFloat(name, static_cast<float>(v.value));
        }
    }
}

} // namespace SimulatedVendorParameters
