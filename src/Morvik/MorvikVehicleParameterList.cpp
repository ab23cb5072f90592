#include "MorvikVehicleParameterList.h"

#include <QHash>

namespace MorvikVehicleParameterList
{

const QStringList& names()
{
    static const QStringList list {
        // Airframe and yaw gain (its sign mirrors the motor directions).
        "AC_UAVType", "AC_Yaw_b",
        // Battery.
        "Sf_AlarmVolt", "Sf_FcRTLVolt", "Sf_FcLandVolt",
        "Bat_CurrentMKp", "Bat_VoltMKp", "Bat_STVoltage",
        "Bat_VoltP0", "Bat_VoltP1", "Bat_VoltP2", "Bat_VoltP3", "Bat_VoltP4", "Bat_VoltP5",
        "Bat_VoltP6", "Bat_VoltP7", "Bat_VoltP8", "Bat_VoltP9", "Bat_VoltP10",
        // Flight parameters.
        "PC_maxVelXY", "PC_maxAutoVelXY", "PC_maxAccXY", "PC_maxVelUp", "PC_maxAutoVelUp", "PC_maxVelDn",
        "PC_maxAutoVelDn",
        "Sf_RtSpeed", "PC_LandVel", "Sf_GbRtHRange", "Sf_GbRtHeight",
        "AC_maxLean",
        // ESC.
        "Init_CalibESC_T", "AC_STThr", "AC_FullThrR", "AC_NonlinF", "Init_CalibESC",
        // Mounting offsets and the dual antenna.
        "POfs_Fc_Dir", "POfs_Fc_x", "POfs_Fc_y", "POfs_Fc_z",
        "POfs_S6_x", "POfs_S6_y", "POfs_S6_z", "POfs_S7_x", "POfs_S7_y", "POfs_S7_z",
        "GPSDAO_VecX", "GPSDAO_VecY", "GPSDAO_VecZ",
        // CAN ports.
        "CAN_Baud", "CAN_DataBaud", "CAN_DrvEna1", "CAN_DrvEna2", "CAN_DrvEna3", "CAN_DrvEna4",
        // Roll and pitch sensitivity.
        "AC_maxRPSp", "AC_Pitch_TD4P1", "AC_Roll_TD4P1", "AC_Pitch_TD4P2", "AC_Roll_TD4P2", "AC_Pitch_TD4P3",
        "AC_Roll_TD4P3", "AC_Pitch_TD4P4", "AC_Roll_TD4P4", "PC_P1", "PC_P2", "PC_P2VelXY",
        // Yaw and altitude sensitivity.
        "AC_maxYSp", "AC_Yaw_TD4P1", "AC_Yaw_TD4P2", "AC_Yaw_TD4P3", "AC_Yaw_TD4P4",
        "PC_Z_TD4P1", "PC_Z_TD4P2", "PC_Z_TD4P3", "PC_Z_TD4P4",
        // Gains, motor inertia time, attitude filter.
        "AC_Pitch_b", "AC_Roll_b", "AC_T", "AC_Order", "AC_Beta",
        // Roll and pitch feedback.
        "AC_Pitch_P1", "AC_Pitch_P2", "AC_Pitch_P3", "AC_Roll_P1", "AC_Roll_P2", "AC_Roll_P3",
        // Camera trigger.
        "Aux_CamOffPwm", "Aux_CamOnPwm", "Aux_CamShTime", "Aux_CamTrigEna", "SDLog_PPK", "Aux_YTSurveyPic",
        // Simple fence.
        "FENCE_ENABLE", "FENCE_ALT_MAX", "FENCE_RADIUS",
        // Read and saved with the rest; no page edits them.
        "Av_Distance", "Av_WheelBase",
    };
    return list;
}

int indexOf(const QString& name)
{
    static const QHash<QString, int> positions = [] {
        QHash<QString, int> map;
        for (int i = 0; i < names().size(); ++i) {
            map.insert(names()[i], i);
        }
        return map;
    }();
    return positions.value(name, -1);
}

} // namespace MorvikVehicleParameterList
