/*
 * Grades typed numbers and repairs them, both with the same C locale parse and the same check on
 * decimals. validate() leaves the text as it is, while fixup() rewrites it in place.
 */
#include "MyDoubleValidator.h"

namespace {

// More characters after the first "." than decimals. A "." in first
// position is not examined.
bool tooManyDecimals(const QString& text, int decimals)
{
    const int point = text.indexOf(QLatin1Char('.'));
    return point >= 1 && text.length() - point - 1 > decimals;
}

}

QValidator::State MyDoubleValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos)
    if (input.isEmpty()) {
        return Intermediate;
    }
    if (input == QLatin1String("-") && bottom() < 0) {
        return Acceptable;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(input, &ok);
    if (!ok) {
        return Invalid;
    }
    if (tooManyDecimals(input, decimals())) {
        return Invalid;
    }
    // A number out of range is not Invalid, so typing can go on: with bottom 10, "1" has to pass
    // on the way to "12".
    return (value >= bottom() && value <= top()) ? Acceptable : Intermediate;
}

void MyDoubleValidator::fixup(QString& input) const
{
    bool ok = false;
    double value = QLocale::c().toDouble(input, &ok);
    if (!ok) {
        value = 0;
    }
    if (bottom() > value) {
        input = QString::number(bottom(), 'g', 6);
    } else if (top() < value) {
        input = QString::number(top(), 'g', 6);
    }
    if (tooManyDecimals(input, decimals())) {
        // Cuts without rounding: with two decimals "1.239" keeps 1 + 1 + 2 characters and becomes
        // "1.23".
        input.truncate(input.indexOf(QLatin1Char('.')) + 1 + decimals());
    }
}
