#pragma once

#include "MorvikFlightDescription.h"

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(MorvikFlightComparisonLog)

// Compares what a vehicle does with the list it holds with what it will do
// with the list an upload sends (both described by MorvikFlightDescription
// for the same vehicle), and words every difference as one sentence for the
// operator:
//
// - places are paired in flight order (a place the upload does not fly to
//   "is not kept", one it adds "is added"); a paired place that moves, flies
//   at another height, holds or circles otherwise says so, named as the
//   upload's route names it ("waypoint 3", "the landing");
// - what is done at a place (photos, servos, gimbal, region of interest,
//   waits and what they hold back, turns, jumps) is paired in order; one
//   done at another place "starts at waypoint 1 instead of from the takeoff";
//   photos the upload never takes end their sentence with "no photo will be
//   taken";
// - the speeds of the legs: where the held list sets none (the vehicle flew
//   its own) the sentences say what the upload flies instead, leg runs taken
//   together; other speeds leg by leg.
//
// The speeds of the return and of the landings' descents are the vehicle's
// own either way and are not compared.
class MorvikFlightComparison
{
public:
    // The sentences, empty when the two fly alike: speeds first, then the
    // places and what is done there in flight order.
    static QStringList differences(const MorvikFlightDescription& held, const MorvikFlightDescription& planned);
};
