// Coordinates shown and read in degrees, minutes and seconds with the sign on
// the whole value: in all four hemispheres, on 0°, ±90° and ±180°, with the
// carry of rounded seconds; each value shown (exact text), read back from
// its own fields unchanged (within 1e-7°) and typed as a chart writes it (it
// lands on the chart's value); texts that are no coordinate are refused.

#include "MorvikCoordinateText.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

// Checks that positions survive the way from number to text and back, and that bad input is named
// by its fault. The tables feed test functions of the same name without "_data": shown values are
// compared as exact text, read values within a tolerance. Reading is tried through one text, three
// text fields and three numbers, which have to agree on sign and limits. The declaration here lets
// a Fault travel in a QVariant, which QTest columns and QFETCH need; it has to stand at global
// scope, before the first such use.
Q_DECLARE_METATYPE(MorvikCoordinateText::Fault)

namespace {

using Fault = MorvikCoordinateText::Fault;

// Marks rows whose input must be refused. NaN is not equal to itself, so the tests ask std::isnan
// and never compare with this value.
constexpr double kRefused = std::numeric_limits<double>::quiet_NaN();

// The exact value of a position a chart writes in degrees, minutes and
// seconds of one hemisphere.
double chartValue(int sign, int degrees, int minutes, double seconds)
{
    // The sign multiplies the finished sum: 35 + 21/60 + 47.88/3600 = 35.3633 becomes -35.3633.
    // Putting it on the degrees alone would give -34.6367. It is a separate argument because an
    // int cannot hold -0.
    return sign * (minutes / 60.0 + degrees + seconds / 3600.0);
}

// Twelve decimals, so that a failure message can show differences near the 1e-12 tolerance; the
// default format would round them away.
QString describe(double value)
{
    return QString::number(value, 'f', 12);
}

} // namespace

// The functions share no state and each row stands alone, so a case is added by adding a row.
class MorvikCoordinateTextTest : public QObject
{
    Q_OBJECT

private slots:
    void shownReadAndTyped_data()
    {
        // Each row must supply its values in this order and with these exact types: QTest does not
        // convert, so a whole number for a double column has to be written 0.0 or 90.0. String
        // literals are stored as QString.
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("latitude");
        QTest::addColumn<QString>("dms");          // the whole-second text of lists
        QTest::addColumn<QString>("deg");          // the editor's three fields
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("sec");
        QTest::addColumn<QString>("chart");        // the same place as a chart writes it
        QTest::addColumn<double>("chartValue");    // where that text lands

        // value, latitude, list text, fields, chart text, chart value
        QTest::newRow("south: Canberra")          << -35.3633 << true << "-35°21'48''" << "-35" << "21" << "47.8800"
                                                  << "-35 21 47.88" << chartValue(-1, 35, 21, 47.88);
        // 0.1652° is 9.912 minutes, and 0.912 minutes is 54.72 seconds: the list rounds to 55, the
        // field keeps four decimals.
        QTest::newRow("east: Canberra")           << 149.1652 << false << "149°09'55''" << "149" << "09" << "54.7200"
                                                  << "149°09'54.72\"" << chartValue(1, 149, 9, 54.72);
        QTest::newRow("south: typed from a chart") << chartValue(-1, 22, 5, 7.25) << true << "-22°05'07''" << "-22" << "05" << "7.2500"
                                                  << "-22 05 7.25" << chartValue(-1, 22, 5, 7.25);
        // The hemisphere letter carries the sign here, in place of a minus.
        QTest::newRow("west: Sao Paulo state")    << -45.1 << false << "-45°06'00''" << "-45" << "06" << "0.0000"
                                                  << "45°06'00\" W" << -45.1;
        // The value gives 45.99108 seconds but the text says 45.9911, about 5e-9° apart. That is
        // why the landing value has its own column and is not compared with the shown value.
        QTest::newRow("north: New York")          << 40.7127753 << true << "40°42'46''" << "40" << "42" << "45.9911"
                                                  << "N 40 42 45.9911" << chartValue(1, 40, 42, 45.9911);
        // Written with the typographic prime and double prime, not with quotes.
        QTest::newRow("west: New York")           << -74.0059728 << false << "-74°00'22''" << "-74" << "00" << "21.5021"
                                                  << "-74° 0′ 21.5021″" << chartValue(-1, 74, 0, 21.5021);
        QTest::newRow("north: Zurich")            << 47.3977 << true << "47°23'52''" << "47" << "23" << "51.7200"
                                                  << "47°23'51.72''N" << chartValue(1, 47, 23, 51.72);
        QTest::newRow("east: Zurich")             << 8.5456 << false << "8°32'44''" << "8" << "32" << "44.1600"
                                                  << "+8 32 44.16" << chartValue(1, 8, 32, 44.16);
        // A lower-case letter counts too, even set off by a blank.
        QTest::newRow("south: Santiago")          << -33.4489 << true << "-33°26'56''" << "-33" << "26" << "56.0400"
                                                  << "33 26 56.04 s" << chartValue(-1, 33, 26, 56.04);
        QTest::newRow("zero")                     << 0.0 << true << "0°00'00''" << "0" << "00" << "0.0000" << "0 0 0" << 0.0;
        // The degrees field must say "-0"; a plain 0 would lose the sign and read back as half a
        // degree east.
        QTest::newRow("half a degree west")       << -0.5 << false << "-0°30'00''" << "-0" << "30" << "0.0000" << "-0 30 0" << -0.5;
        // Seconds may be left out of a single text.
        QTest::newRow("half a degree south")      << -0.5 << true << "-0°30'00''" << "-0" << "30" << "0.0000" << "-0°30'" << -0.5;
        // The value is 0.00036 seconds south. The list rounds it to zero and drops the sign, as
        // "-0°00'00''" would say nothing, while the fields keep "-0" because their seconds still
        // show 0.0004.
        QTest::newRow("just south of 0")          << -0.0000001 << true << "0°00'00''" << "-0" << "00" << "0.0004"
                                                  << "-0 0 0.00036" << -0.0000001;
        QTest::newRow("north pole")               << 90.0 << true << "90°00'00''" << "90" << "00" << "0.0000" << "90 00 00" << 90.0;
        // Degrees alone with a letter are a full coordinate.
        QTest::newRow("south pole")               << -90.0 << true << "-90°00'00''" << "-90" << "00" << "0.0000" << "90°S" << -90.0;
        QTest::newRow("antimeridian east")        << 180.0 << false << "180°00'00''" << "180" << "00" << "0.0000" << "180 0 0 E" << 180.0;
        QTest::newRow("antimeridian west")        << -180.0 << false << "-180°00'00''" << "-180" << "00" << "0.0000" << "-180" << -180.0;
        // The two texts round differently: 59.9999 becomes 60 in whole seconds and carries up to
        // 180 degrees, but fits four decimals and stays put in the fields.
        QTest::newRow("widest field values")      << chartValue(-1, 179, 59, 59.9999) << false << "-180°00'00''" << "-179" << "59" << "59.9999"
                                                  << "-179 59 59.9999" << chartValue(-1, 179, 59, 59.9999);
        // 59.99996 rounds to 60.0000 at four decimals, so the carry runs through seconds, minutes
        // and degrees in the fields too. Without it they would show 60 seconds, which the reader
        // refuses.
        QTest::newRow("rounded seconds carry")    << chartValue(1, 10, 59, 59.99996) << true << "11°00'00''" << "11" << "00" << "0.0000"
                                                  << "10 59 59.99996" << chartValue(1, 10, 59, 59.99996);
        // The carry moves away from zero, from -10 to -11; rounding towards positive numbers would
        // give -10.
        QTest::newRow("carry in the south")       << chartValue(-1, 10, 59, 59.99996) << true << "-11°00'00''" << "-11" << "00" << "0.0000"
                                                  << "S10°59'59.99996\"" << chartValue(-1, 10, 59, 59.99996);
        // In floating point 30.7 - 30 is a little below 0.7, so its minutes come out just under
        // 42. Cutting them off would give 41 minutes and 60 seconds.
        QTest::newRow("30.7 is 42 minutes")       << 30.7 << true << "30°42'00''" << "30" << "42" << "0.0000" << "30 42" << 30.7;
        // The same trap with a single-digit minute, which also needs its leading zero: 39.05 must
        // not show 2 minutes. The text has decimal minutes as its last part.
        QTest::newRow("39.05 is 3 minutes")       << 39.05 << true << "39°03'00''" << "39" << "03" << "0.0000" << "39 3.0" << 39.05;
        QTest::newRow("-114.5")                   << -114.5 << false << "-114°30'00''" << "-114" << "30" << "0.0000" << "-114 30 00" << -114.5;
        // Half a minute becomes 30 seconds: 0.091666...° is 5.5 minutes.
        QTest::newRow("decimal minutes")          << -22.091666666666667 << true << "-22°05'30''" << "-22" << "05" << "30.0000"
                                                  << "-22 05.5" << -(5.5 / 60.0 + 22);
        // The blanks around the number belong to the case: they must be skipped.
        QTest::newRow("decimal degrees")          << -35.3656067 << true << "-35°21'56''" << "-35" << "21" << "56.1841"
                                                  << " -35.3656067 " << -35.3656067;
    }

    void shownReadAndTyped()
    {
        QFETCH(double, value);
        QFETCH(bool, latitude);
        QFETCH(QString, chart);
        // This local hides the helper function of the same name, so the helper cannot be called in
        // this test.
        QFETCH(double, chartValue);

        // Shown.
        QTEST(MorvikCoordinateText::dmsText(value), "dms");
        const QString deg = MorvikCoordinateText::degreesField(value);
        const QString min = MorvikCoordinateText::minutesField(value);
        const QString sec = MorvikCoordinateText::secondsField(value);
        QTEST(deg, "deg");
        QTEST(min, "min");
        QTEST(sec, "sec");

        // Read back unchanged, as the editor's Apply does with fields nobody
        // touched.
        const double unchanged = MorvikCoordinateText::fromFields(deg, min, sec, latitude);
        // Seconds with four decimals are off by at most 0.00005, which is about 1.4e-8°, so 1e-7
        // leaves room for rounding but not for a lost digit.
        QVERIFY2(std::fabs(unchanged - value) <= 1e-7, qPrintable(describe(unchanged)));
        // Seven decimals are off by at most 5e-8°, within the same tolerance.
        const double decimal = MorvikCoordinateText::fromText(QString::number(value, 'f', 7), latitude);
        QVERIFY2(std::fabs(decimal - value) <= 1e-7, qPrintable(describe(decimal)));

        // Typed as a chart writes it, in one field and (where it has three
        // parts) in the editor's three fields.
        const double typed = MorvikCoordinateText::fromText(chart, latitude);
        // Much tighter than above, because typed text has not been rounded: what remains is
        // floating-point noise.
        QVERIFY2(std::fabs(typed - chartValue) <= 1e-12, qPrintable(describe(typed)));
        const QStringList parts = chart.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Three blank-separated parts without a prime are plain numbers that fit the fields. Texts
        // with a separate letter split into four parts and are passed over, and so are those
        // written without blanks.
        if (parts.size() == 3 && !chart.contains(QChar(0x2032))) {
            const double fields = MorvikCoordinateText::fromFields(parts[0], parts[1], parts[2], latitude);
            QVERIFY2(std::fabs(fields - chartValue) <= 1e-12, qPrintable(describe(fields)));
        }
        // The sign on the whole: the opposite hemisphere is the same place
        // mirrored, never a degree away.
        const QString trimmed = chart.trimmed();
        // A text with a letter cannot be mirrored by adding a minus, since a sign together with a
        // letter is refused.
        const bool hemisphereLetter = trimmed.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
        // Zero has no opposite, and a minus before a plus would be no number.
        if (chartValue != 0 && !hemisphereLetter && !trimmed.startsWith(QLatin1Char('+'))) {
            // "-35 21 47.88" loses its minus and plain "30 42" gains one. Trimming comes first,
            // otherwise the leading blank of a text would hide its sign.
            const QString mirrored = trimmed.startsWith(QLatin1Char('-')) ? trimmed.mid(1) : QLatin1Char('-') + trimmed;
            const double opposite = MorvikCoordinateText::fromText(mirrored, latitude);
            // Opposite values add up to zero, so the sum is the error.
            QVERIFY2(std::fabs(opposite + chartValue) <= 1e-12, qPrintable(describe(opposite)));
        }
    }

    // The parts of the controller's coordDMSToDeg: the sign of any part is
    // the whole value's.
    void fromParts_data()
    {
        // Degrees and minutes are whole numbers here, unlike the text fields, so "-0" cannot be
        // expressed in the degrees.
        QTest::addColumn<int>("degrees");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("expected");
        // 30/60 + 15.5/3600 is 0.5043055..., added to 116.
        QTest::newRow("east")                 << 116 << 30 << 15.5 << 116.50430555555556;
        QTest::newRow("west")                 << -115 << 30 << 0.0 << -115.5;
        // With 0 degrees the minus has to sit on the minutes: -30 of them make -0.5.
        QTest::newRow("south of 0 by minutes") << 0 << -30 << 0.0 << -0.5;
        // With 0 minutes as well, the seconds carry it: -36/3600 = -0.01.
        QTest::newRow("south of 0 by seconds") << 0 << 0 << -36.0 << -0.01;
        QTest::newRow("zero")                 << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("chart south")          << -22 << 5 << 7.25 << chartValue(-1, 22, 5, 7.25);
    }

    void fromParts()
    {
        QFETCH(int, degrees);
        QFETCH(int, minutes);
        QFETCH(double, seconds);
        QFETCH(double, expected);
        const double value = MorvikCoordinateText::fromParts(degrees, minutes, seconds);
        QVERIFY2(std::fabs(value - expected) <= 1e-12, qPrintable(describe(value)));
    }

    // What the editor's three fields read, and what they refuse (NaN) and
    // why: nothing is applied then, and the operator is told the fault.
    void fields_data()
    {
        QTest::addColumn<QString>("degrees");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<bool>("latitude");
        QTest::addColumn<double>("expected");
        QTest::addColumn<Fault>("fault");
        QTest::newRow("sign on the whole")          << "-36" << "38" << "2.4" << true << chartValue(-1, 36, 38, 2.4) << Fault::None;
        QTest::newRow("minus zero degrees")         << "-0" << "30" << "0" << false << -0.5 << Fault::None;
        QTest::newRow("plus sign")                  << "+22" << "05" << "7.25" << true << chartValue(1, 22, 5, 7.25) << Fault::None;
        QTest::newRow("blanks around")              << " -22 " << " 05 " << " 7.25 " << true << chartValue(-1, 22, 5, 7.25) << Fault::None;
        // Degrees may have decimals when the other two fields are empty.
        QTest::newRow("decimal in degrees alone")   << " -35.366 " << "" << "" << true << -35.366 << Fault::None;
        // The degrees field alone also takes a whole pasted text, read like the single-text form.
        QTest::newRow("a whole text in degrees")    << "-22 05 7.25" << "" << "" << true << chartValue(-1, 22, 5, 7.25) << Fault::None;
        // The limit applies to the sum, not to the degrees: 90 passes as a number, but 0.1 seconds
        // more is beyond the pole.
        QTest::newRow("latitude beyond 90")         << "90" << "00" << "0.1" << true << kRefused << Fault::BeyondLimit;
        QTest::newRow("longitude beyond -180")      << "-180" << "00" << "0.0001" << false << kRefused << Fault::BeyondLimit;
        QTest::newRow("longitude 180")              << "-180" << "00" << "0" << false << -180.0 << Fault::None;
        QTest::newRow("decimal beyond 90")          << "90.5" << "" << "" << true << kRefused << Fault::BeyondLimit;
        QTest::newRow("decimal beyond -180")        << "-180.0000001" << "" << "" << false << kRefused << Fault::BeyondLimit;
        // Input of 60 is refused and not carried, although shown values do carry. The same holds
        // for seconds.
        QTest::newRow("minutes 60")                 << "10" << "60" << "0" << true << kRefused << Fault::MinutesTooLarge;
        // In the fields a minus belongs to the degrees alone, whereas fromParts accepts it on any
        // part.
        QTest::newRow("negative minutes")           << "10" << "-5" << "0" << true << kRefused << Fault::Unreadable;
        QTest::newRow("seconds 60")                 << "10" << "5" << "60" << true << kRefused << Fault::SecondsTooLarge;
        QTest::newRow("seconds beyond 60")          << "10" << "5" << "60.5" << true << kRefused << Fault::SecondsTooLarge;
        // A fraction of a degree next to filled minutes would count the same part twice, so it is
        // not read.
        QTest::newRow("fraction of whole degrees")  << "-35.5" << "10" << "0" << true << kRefused << Fault::Unreadable;
        QTest::newRow("letters")                    << "abc" << "" << "" << true << kRefused << Fault::Unreadable;
        QTest::newRow("trailing letters")           << "12x" << "" << "" << true << kRefused << Fault::Unreadable;
        // Nothing filled in at all is Unreadable; a mix of filled and empty fields, as in the next
        // three rows, is Incomplete.
        QTest::newRow("empty")                      << "" << "" << "" << true << kRefused << Fault::Unreadable;
        QTest::newRow("seconds missing")            << "10" << "5" << "" << true << kRefused << Fault::Incomplete;
        QTest::newRow("minutes missing")            << "10" << "" << "5" << true << kRefused << Fault::Incomplete;
        QTest::newRow("degrees missing")            << "" << "5" << "5" << true << kRefused << Fault::Incomplete;
        QTest::newRow("north pole")                 << "90" << "0" << "0" << true << 90.0 << Fault::None;
        QTest::newRow("south pole")                 << "-90" << "0" << "0" << true << -90.0 << Fault::None;
        // 0.00001 seconds is about 2.8e-9°, so the limit must have no slack of that size.
        QTest::newRow("a hair past the pole")       << "90" << "0" << "0.00001" << true << kRefused << Fault::BeyondLimit;
        QTest::newRow("half a degree past the pole") << "-90" << "30" << "0" << true << kRefused << Fault::BeyondLimit;
        // 180 is a valid longitude, so the flag has to pick the limit.
        QTest::newRow("latitude 180")               << "180" << "" << "" << true << kRefused << Fault::BeyondLimit;
        QTest::newRow("latitude 180 in parts")      << "180" << "0" << "0" << true << kRefused << Fault::BeyondLimit;
        QTest::newRow("a hair past the antimeridian") << "180" << "0" << "0.00001" << false << kRefused << Fault::BeyondLimit;
        QTest::newRow("past the antimeridian in one text") << "180 0 0.00001" << "" << "" << false << kRefused << Fault::BeyondLimit;
    }

    void fields()
    {
        QFETCH(QString, degrees);
        QFETCH(QString, minutes);
        QFETCH(QString, seconds);
        QFETCH(bool, latitude);
        QFETCH(double, expected);
        QFETCH(Fault, fault);
        const double value = MorvikCoordinateText::fromFields(degrees, minutes, seconds, latitude);
        // Any comparison with NaN is false, so refused rows need their own branch.
        if (std::isnan(expected)) {
            QVERIFY2(std::isnan(value), qPrintable(describe(value)));
        } else {
            QVERIFY2(std::fabs(value - expected) <= 1e-12, qPrintable(describe(value)));
        }
        const MorvikCoordinateText::Reading reading = MorvikCoordinateText::readFields(degrees, minutes, seconds, latitude);
        QCOMPARE(reading.fault, fault);
        // Exact equality is meant here: both calls must give the very same number, not just a
        // close one.
        QVERIFY2(std::isnan(expected) ? std::isnan(reading.value) : reading.value == value, qPrintable(describe(reading.value)));
        // The message is empty exactly when there is no fault, so callers can use it as the test
        // for success.
        QCOMPARE(MorvikCoordinateText::faultText(reading.fault, latitude).isEmpty(), fault == Fault::None);
    }

    // One text that is no coordinate of its kind gives NaN, and its fault.
    void textRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("latitude");
        QTest::addColumn<Fault>("fault");
        // Refused even though both say south: with two signs it is unclear whether they repeat or
        // cancel each other.
        QTest::newRow("sign and hemisphere")        << "-22 05 7.25 S" << true << Fault::Unreadable;
        // The letter has to match the kind of coordinate, so a longitude pasted into a latitude is
        // caught.
        QTest::newRow("longitude letter on latitude") << "22 05 7.25 E" << true << Fault::Unreadable;
        QTest::newRow("latitude letter on longitude") << "N 22 05 7.25" << false << Fault::Unreadable;
        QTest::newRow("four parts")                 << "22 05 07 25" << true << Fault::Unreadable;
        QTest::newRow("marks out of order")         << "22'05°07\"" << true << Fault::Unreadable;
        // A fraction is allowed in the last part alone: "22 05.5" reads, but decimals followed by
        // a smaller unit do not.
        QTest::newRow("decimal degrees then minutes") << "22.5 30" << true << Fault::Unreadable;
        QTest::newRow("decimal minutes then seconds") << "22 5.5 30" << true << Fault::Unreadable;
        QTest::newRow("minutes 60")                 << "22 60 0" << true << Fault::MinutesTooLarge;
        QTest::newRow("seconds 60")                 << "22 05 60" << true << Fault::SecondsTooLarge;
        QTest::newRow("two points")                 << "22.5.1" << true << Fault::Unreadable;
        QTest::newRow("sign alone")                 << "-" << true << Fault::Unreadable;
        QTest::newRow("letter alone")               << "S" << true << Fault::Unreadable;
        QTest::newRow("words")                      << "south" << true << Fault::Unreadable;
        // The text itself reads well here; its value, 90 + 0.1/3600, is what fails. The fault
        // therefore differs from the unreadable rows.
        QTest::newRow("beyond the pole")            << "90 00 00.1" << true << Fault::BeyondLimit;
        // The limit holds on the western side as well, with the sign given by the letter.
        QTest::newRow("beyond the antimeridian")    << "W 180 0 1" << false << Fault::BeyondLimit;
    }

    void textRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, latitude);
        QFETCH(Fault, fault);
        const double value = MorvikCoordinateText::fromText(text, latitude);
        // Both entry points are checked: fromText has just NaN to report a refusal, while readText
        // adds the fault.
        QVERIFY2(std::isnan(value), qPrintable(describe(value)));
        const MorvikCoordinateText::Reading reading = MorvikCoordinateText::readText(text, latitude);
        QVERIFY2(std::isnan(reading.value), qPrintable(describe(reading.value)));
        QCOMPARE(reading.fault, fault);
    }

    // What the operator reads of each fault: the range of the kind of
    // coordinate, and the part that is wrong.
    void faultsSaid_data()
    {
        // The texts are compared word for word, so a change of wording in faultText must be made
        // here too.
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("latitude");
        QTest::addColumn<QString>("said");
        QTest::newRow("latitude beyond")  << Fault::BeyondLimit << true  << "Latitude must be between -90 and 90";
        QTest::newRow("longitude beyond") << Fault::BeyondLimit << false << "Longitude must be between -180 and 180";
        // The minutes and seconds messages do not name the kind of coordinate, unlike the limit
        // and unreadable ones.
        QTest::newRow("minutes")          << Fault::MinutesTooLarge << true << "Minutes must be below 60";
        QTest::newRow("seconds")          << Fault::SecondsTooLarge << false << "Seconds must be below 60";
        QTest::newRow("incomplete")       << Fault::Incomplete << true << "Fill in degrees, minutes and seconds, or degrees alone";
        QTest::newRow("latitude unread")  << Fault::Unreadable << true
                                          << "Latitude not understood: type degrees, minutes and seconds, or decimal degrees";
        QTest::newRow("longitude unread") << Fault::Unreadable << false
                                          << "Longitude not understood: type degrees, minutes and seconds, or decimal degrees";
        QTest::newRow("none")             << Fault::None << true << "";
    }

    void faultsSaid()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, latitude);
        QFETCH(QString, said);
        QCOMPARE(MorvikCoordinateText::faultText(fault, latitude), said);
    }

    // Values that are no number show as nothing.
    void notANumber()
    {
        // Infinity is tested beside NaN because a check with std::isnan alone would let it
        // through.
        for (double value : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
            QVERIFY(MorvikCoordinateText::dmsText(value).isEmpty());
            // Three empty fields read back as Unreadable, so a missing position cannot turn into
            // 0°.
            QVERIFY(MorvikCoordinateText::degreesField(value).isEmpty());
            QVERIFY(MorvikCoordinateText::minutesField(value).isEmpty());
            QVERIFY(MorvikCoordinateText::secondsField(value).isEmpty());
        }
    }
};

// Runs without an application object, so the tested code must not depend on one or on an event
// loop.
QTEST_APPLESS_MAIN(MorvikCoordinateTextTest)
#include "MorvikCoordinateTextTest.moc"
