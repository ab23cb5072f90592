/*
 * Turns a coordinate into degree, minute and second text and reads such text back. On the way out
 * the field and text writers first drop a value that is not finite or is too large, then split
 * counts the magnitude in whole steps of the smallest shown second and cuts that count into parts.
 * On the way in fromFields and fromText keep just the value of readFields and readText, whose
 * successful readings come from combine, which checks the ranges and puts the sign on the whole. A
 * refusal is a Reading with NaN and a Fault, which faultText words for the operator.
 */
#include "MorvikCoordinateText.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace {

// Beyond this no value is a coordinate, and rounding it to a count of
// ten-thousandths of a second would overflow.
constexpr double kLargestShown = 1e6;

bool shown(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kLargestShown;
}

// Accepts "5", "5.", ".5" and "5.25", but no lone point, sign or exponent, so callers have to deal
// with the sign before they match.
const QRegularExpression& decimalNumber()
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return pattern;
}

using Reading = MorvikCoordinateText::Reading;
using Fault   = MorvikCoordinateText::Fault;

// The value keeps the NaN that Reading starts with, so callers that look at the value alone still
// notice the refusal.
Reading refused(Fault fault)
{
    Reading reading;
    reading.fault = fault;
    return reading;
}

// The signed value of a magnitude given as parts, or the fault of parts
// out of range. Minutes before degrees, as the station always added them,
// keeps the values of positive coordinates bit for bit what they were.
Reading combine(bool negative, double degrees, double minutes, double seconds, bool latitude)
{
    // Minutes are checked before seconds, so 10 75 80 is reported as MinutesTooLarge. Degrees have
    // no check of their own; the limit on the sum below covers them.
    if (minutes >= 60) {
        return refused(Fault::MinutesTooLarge);
    }
    if (seconds >= 60) {
        return refused(Fault::SecondsTooLarge);
    }
    const double magnitude = minutes / 60.0 + degrees + seconds / 3600.0;
    // The limit holds for the sum and includes its end: latitude 90 0 0 passes and 90 0 0.1 does
    // not. The finite test catches a run of digits so long that it became infinity.
    if (!std::isfinite(magnitude) || magnitude > MorvikCoordinateText::limit(latitude)) {
        return refused(Fault::BeyondLimit);
    }
    Reading reading;
    reading.fault = Fault::None;
    // Zero is given without a sign, so "-0 0 0" reads as plain 0 and not as negative zero.
    reading.value = magnitude == 0 ? 0 : (negative ? -magnitude : magnitude);
    return reading;
}

// The place a mark names: 0 degrees, 1 minutes, 2 seconds; -1 for no mark.
// `at` moves past the mark.
int markAt(const QString& text, int& at)
{
    if (at >= text.size()) {
        return -1;
    }
    const QChar c = text.at(at);
    if (c == QChar(0x00B0) || c == QChar(0x00BA)) {   // degree sign, and the ordinal sign typed for it
        at++;
        return 0;
    }
    if (c == QLatin1Char('\'')) {
        // The pair of single quotes has to be tested before the single one, or the first quote of
        // a seconds mark would be taken for minutes.
        if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\'')) {
            at += 2;
            return 2;
        }
        at++;
        return 1;
    }
    if (c == QChar(0x2032)) {   // prime
        at++;
        return 1;
    }
    if (c == QLatin1Char('"') || c == QChar(0x2033)) {   // double prime
        at++;
        return 2;
    }
    return -1;
}

void skipBlanks(const QString& text, int& at)
{
    while (at < text.size() && text.at(at).isSpace()) {
        at++;
    }
}

// +1 for the letter of the northern or eastern hemisphere, -1 for the
// southern or western one, 0 for any other character.
int hemisphereSign(QChar c, bool latitude)
{
    // Small letters count too. A letter of the other axis gives 0, so an E typed for a latitude
    // stays in the text and is refused there as no number.
    const QChar upper = c.toUpper();
    if (upper == QLatin1Char(latitude ? 'N' : 'E')) {
        return 1;
    }
    if (upper == QLatin1Char(latitude ? 'S' : 'W')) {
        return -1;
    }
    return 0;
}

} // namespace

MorvikCoordinateText::Parts MorvikCoordinateText::split(double value, int secondDecimals)
{
    Parts parts;
    // A value that cannot be shown gives all zero parts, the same as a real 0; the text writers
    // therefore test it themselves before they call.
    if (!shown(value)) {
        return parts;
    }
    // With four decimals the scale is 10000, and the largest value let through makes 1e6 * 3600 *
    // 10000 = 3.6e13 steps, which fits in 64 bits.
    qint64 scale = 1;
    for (int i = 0; i < secondDecimals; i++) {
        scale *= 10;
    }
    // The magnitude counted in the smallest shown step of a second, so that
    // the carry into minutes and degrees is exact.
    const qint64 steps     = std::llround(std::fabs(value) * 3600.0 * double(scale));
    // Example: -35.3633 without decimals is 127307.88 seconds, rounded to 127308 steps. That is 35
    // degrees with 1308 left, then 21 minutes with 48 seconds left.
    const qint64 perMinute = 60 * scale;
    const qint64 perDegree = 3600 * scale;
    parts.degrees  = int(steps / perDegree);
    parts.minutes  = int((steps % perDegree) / perMinute);
    parts.seconds  = double(steps % perMinute) / double(scale);
    // The sign is dropped when all steps round away: -0.00001 is 0.036 seconds, which without
    // decimals is 0 steps and shows no minus.
    parts.negative = value < 0 && steps > 0;
    return parts;
}

QString MorvikCoordinateText::dmsText(double value)
{
    if (!shown(value)) {
        return QString();
    }
    const Parts parts = split(value, 0);
    return QStringLiteral("%1%2\u00B0%3'%4''")
        .arg(parts.negative ? QStringLiteral("-") : QString())
        .arg(parts.degrees)
        .arg(parts.minutes, 2, 10, QLatin1Char('0'))
        .arg(int(parts.seconds), 2, 10, QLatin1Char('0'));
}

QString MorvikCoordinateText::degreesField(double value)
{
    if (!shown(value)) {
        return QString();
    }
    // The three fields split with the same number of decimals, so a carry shows in all of them
    // alike. The sign is written apart from the number because whole degrees of 0 cannot hold it:
    // -0.5 gives "-0", "30" and "0.0000".
    const Parts parts = split(value, fieldSecondDecimals);
    return (parts.negative ? QStringLiteral("-") : QString()) + QString::number(parts.degrees);
}

QString MorvikCoordinateText::minutesField(double value)
{
    if (!shown(value)) {
        return QString();
    }
    return QStringLiteral("%1").arg(split(value, fieldSecondDecimals).minutes, 2, 10, QLatin1Char('0'));
}

QString MorvikCoordinateText::secondsField(double value)
{
    if (!shown(value)) {
        return QString();
    }
    return QString::number(split(value, fieldSecondDecimals).seconds, 'f', fieldSecondDecimals);
}

double MorvikCoordinateText::fromParts(int degrees, int minutes, double seconds)
{
    // An int has no negative zero, so a value between 0 and -1 carries its sign on the minutes or
    // seconds. No part is checked for range here: 75 minutes simply add 1.25 degrees.
    const bool negative = degrees < 0 || minutes < 0 || seconds < 0;
    const double magnitude = std::fabs(double(minutes)) / 60.0 + std::fabs(double(degrees)) + std::fabs(seconds) / 3600.0;
    return negative && magnitude != 0 ? -magnitude : magnitude;
}

double MorvikCoordinateText::fromFields(const QString& degrees, const QString& minutes, const QString& seconds, bool latitude)
{
    return readFields(degrees, minutes, seconds, latitude).value;
}

double MorvikCoordinateText::fromText(const QString& text, bool latitude)
{
    return readText(text, latitude).value;
}

MorvikCoordinateText::Reading MorvikCoordinateText::readFields(const QString& degrees, const QString& minutes,
                                                               const QString& seconds, bool latitude)
{
    const QString d = degrees.trimmed();
    const QString m = minutes.trimmed();
    const QString s = seconds.trimmed();
    // The degrees field alone may hold a whole coordinate with marks or a hemisphere letter. Three
    // empty fields also go this way and come back as Unreadable, not Incomplete.
    if (m.isEmpty() && s.isEmpty()) {
        return readText(d, latitude);
    }
    if (d.isEmpty() || m.isEmpty() || s.isEmpty()) {
        return refused(Fault::Incomplete);
    }
    static const QRegularExpression signedWhole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    // Only the degrees may have a sign and only the seconds may have decimals; a hemisphere letter
    // is refused once the other fields are in use.
    if (!signedWhole.match(d).hasMatch() || !whole.match(m).hasMatch() || !decimalNumber().match(s).hasMatch()) {
        return refused(Fault::Unreadable);
    }
    // The sign is taken from the text, since the number read from "-0" compares equal to 0. The
    // fields "-0", "30" and "0" thus give -0.5.
    return combine(d.startsWith(QLatin1Char('-')), std::fabs(d.toDouble()), m.toDouble(), s.toDouble(), latitude);
}

MorvikCoordinateText::Reading MorvikCoordinateText::readText(const QString& input, bool latitude)
{
    QString text = input.trimmed();
    if (text.isEmpty()) {
        return refused(Fault::Unreadable);
    }

    // A hemisphere letter before or after the numbers.
    int letter = hemisphereSign(text.front(), latitude);
    // One letter at most is taken off, the leading one first. In "N 22 S" the S stays behind and
    // is refused as a number below.
    if (letter != 0) {
        text = text.mid(1).trimmed();
    } else if ((letter = hemisphereSign(text.back(), latitude)) != 0) {
        text.chop(1);
        text = text.trimmed();
    }

    int at = 0;
    bool negative = letter < 0;
    if (at < text.size() && (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))) {
        // A letter and a sign together are refused, so "-22 S" does not have to be read as either
        // south or north.
        if (letter != 0) {
            return refused(Fault::Unreadable);
        }
        negative = text.at(at) == QLatin1Char('-');
        at++;
        skipBlanks(text, at);
    }

    // Up to three numbers, each followed by blanks or by the mark of its
    // own place (then blanks).
    QStringList numbers;
    while (at < text.size()) {
        if (numbers.size() == 3) {
            return refused(Fault::Unreadable);
        }
        const int start = at;
        while (at < text.size() && ((text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'))
                                    || text.at(at) == QLatin1Char('.'))) {
            at++;
        }
        const QString number = text.mid(start, at - start);
        // A character that is neither digit nor point leaves this number empty, and the pattern
        // refuses it. Each round that goes on has therefore moved forward, which is what ends the
        // loop.
        if (!decimalNumber().match(number).hasMatch()) {
            return refused(Fault::Unreadable);
        }
        numbers << number;
        skipBlanks(text, at);
        const int place = markAt(text, at);
        // A mark must name the place its number stands in: 22' 5 is refused because the first
        // number is the degrees. A number without a mark takes its place from the order.
        if (place >= 0 && place != numbers.size() - 1) {
            return refused(Fault::Unreadable);
        }
        skipBlanks(text, at);
    }
    // Reached with no number when the text was just a sign or a hemisphere letter.
    if (numbers.isEmpty()) {
        return refused(Fault::Unreadable);
    }
    // Only the last part may have decimals.
    for (int i = 0; i + 1 < numbers.size(); i++) {
        if (numbers.at(i).contains(QLatin1Char('.'))) {
            return refused(Fault::Unreadable);
        }
    }
    // Parts not typed count as 0, so "-22 05.1208" is 22 + 5.1208 / 60, about 22.0853467, with the
    // minus put on by combine.
    const double degreeValue = numbers.at(0).toDouble();
    const double minuteValue = numbers.size() > 1 ? numbers.at(1).toDouble() : 0;
    const double secondValue = numbers.size() > 2 ? numbers.at(2).toDouble() : 0;
    return combine(negative, degreeValue, minuteValue, secondValue, latitude);
}

QString MorvikCoordinateText::faultText(Fault fault, bool latitude)
{
    switch (fault) {
    case Fault::None:
        return QString();
    case Fault::Unreadable:
        return latitude ? QCoreApplication::translate("MorvikCoordinateText", "Latitude not understood: type degrees, minutes and seconds, or decimal degrees")
                        : QCoreApplication::translate("MorvikCoordinateText", "Longitude not understood: type degrees, minutes and seconds, or decimal degrees");
    case Fault::Incomplete:
        return QCoreApplication::translate("MorvikCoordinateText", "Fill in degrees, minutes and seconds, or degrees alone");
    case Fault::MinutesTooLarge:
        return QCoreApplication::translate("MorvikCoordinateText", "Minutes must be below 60");
    case Fault::SecondsTooLarge:
        return QCoreApplication::translate("MorvikCoordinateText", "Seconds must be below 60");
    case Fault::BeyondLimit:
        return latitude ? QCoreApplication::translate("MorvikCoordinateText", "Latitude must be between -90 and 90")
                        : QCoreApplication::translate("MorvikCoordinateText", "Longitude must be between -180 and 180");
    }
    return QString();
}
