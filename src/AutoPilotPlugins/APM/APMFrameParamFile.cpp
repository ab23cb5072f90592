/*
 * Builds the addresses needed to fetch a frame parameter file and turns the fetched text into a
 * list of proposed changes. The steps follow one another: apiHost() supplies the host for
 * contentsUrl(), the JSON reply to that request goes to downloadUrl(), and the bytes found there
 * go to parse(). Nothing here opens a connection or writes a parameter; the URL builders report a
 * refusal as an empty QUrl plus a filled errorString, and parse() puts what it refuses in its
 * result.
 */
#include "APMFrameParamFile.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "ParameterManager.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QUrlQuery>

#include <cmath>

const char* const APMFrameParamFile::apiHostKey     = "APMAirframeComponentController/frameParamsApiHost";
const char* const APMFrameParamFile::defaultApiHost = "api.github.com";

namespace {

const char* const contentsPath = "/repos/ArduPilot/ardupilot/contents/Tools/Frame_params/";

// A file's integer values are sometimes written with decimals ("1.000000"):
// taken as the integer when they are whole.
QVariant wholeNumberOrText(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The bound lies just below 2^53 (about 9.007e15), so each whole double that passes is exact
    // and the cast cannot overflow. "4.000000" becomes 4, while "4.5" stays text and is left to
    // the metadata conversion.
    if (ok && std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15) {
        return QVariant(static_cast<qlonglong>(value));
    }
    return QVariant(text);
}

// Selects the parameters whose text parse() reads through wholeNumberOrText(); for the other types
// the file's text goes to the metadata as written.
bool isIntegerType(FactMetaData::ValueType_t type)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeUint32:
    case FactMetaData::valueTypeInt8:
    case FactMetaData::valueTypeInt16:
    case FactMetaData::valueTypeInt32:
    case FactMetaData::valueTypeUint64:
    case FactMetaData::valueTypeInt64:
        return true;
    default:
        return false;
    }
}

} // namespace

QString APMFrameParamFile::apiHost()
{
    const QString host = QSettings().value(QLatin1String(apiHostKey), QLatin1String(defaultApiHost)).toString().trimmed();
    // QSettings falls back to the default only when the key is absent, so a stored blank value
    // needs this second fallback.
    return host.isEmpty() ? QString::fromLatin1(defaultApiHost) : host;
}

bool APMFrameParamFile::validParamFileName(const QString& paramFile)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_/.-]+\\.params$"));
    // The pattern alone lets "../x.params" and "a//b.params" through, since dots and slashes are
    // allowed characters; the extra tests keep the name below the fixed directory.
    return pattern.match(paramFile).hasMatch()
        && !paramFile.contains(QLatin1String(".."))
        && !paramFile.startsWith(QLatin1Char('/'))
        && !paramFile.contains(QLatin1String("//"));
}

QUrl APMFrameParamFile::contentsUrl(const QString& host, const QString& paramFile, QString& errorString)
{
    errorString.clear();
    // A host name or address with an optional port, nothing else: no user,
    // path or query can be slipped in through the setting.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    if (!hostPattern.match(host).hasMatch()) {
        errorString = tr("Invalid parameter file server host: %1").arg(host);
        return QUrl();
    }
    if (!validParamFileName(paramFile)) {
        errorString = tr("Invalid parameter file name: %1").arg(paramFile);
        return QUrl();
    }
    // contentsPath ends in a slash, so "Sub/x.params" lands directly under Frame_params. Both
    // inserted texts must have passed their patterns before this point.
    QUrl url(QStringLiteral("https://%1%2%3").arg(host, QLatin1String(contentsPath), paramFile));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("master"));
    url.setQuery(query);
    // The host pattern accepts five port digits without looking at their value: "host:99999" gets
    // this far and is refused here.
    if (!url.isValid() || url.host().isEmpty() || url.port(443) <= 0 || url.port(443) > 65535) {
        errorString = tr("Invalid parameter file server host: %1").arg(host);
        return QUrl();
    }
    return url;
}

QUrl APMFrameParamFile::downloadUrl(const QJsonObject& contents, const QUrl& contentsRequest, QString& errorString)
{
    errorString.clear();
    const QJsonValue value = contents.value(QStringLiteral("download_url"));
    if (!value.isString() || value.toString().isEmpty()) {
        errorString = tr("The server's answer names no download address");
        return QUrl();
    }
    // Strict mode rejects malformed text; the default tolerant mode would repair it into an
    // address the service did not name.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        errorString = tr("Download address refused (HTTPS only): %1").arg(value.toString());
        return QUrl();
    }
    // The service names the host it serves its files from (not its own): any
    // host will do, but an address carrying credentials or no host is refused.
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.port(443) <= 0) {
        errorString = tr("Download address refused (named by %1): %2").arg(contentsRequest.authority(), value.toString());
        return QUrl();
    }
    return url;
}

APMFrameParamFile::Result APMFrameParamFile::parse(const QByteArray& text, ParameterManager* parameters)
{
    Result result;
    if (!parameters) {
        return result;
    }
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(','));
        const QString name = fields[0].trimmed();
        // Tested before the value, so a line for a parameter the vehicle lacks is dropped silently
        // even when its value is missing; refusals concern existing parameters only.
        if (!parameters->parameterExists(-1, name)) {
            continue;
        }
        if (fields.count() < 2 || fields[1].trimmed().isEmpty()) {
            result.refusals.append({ name, QString(), tr("no value") });
            continue;
        }
        const QString valueText = fields[1].trimmed();
        Fact* fact = parameters->getParameter(-1, name);
        FactMetaData* metaData = fact ? fact->metaData() : nullptr;
        if (!metaData) {
            result.refusals.append({ name, valueText, tr("no metadata") });
            continue;
        }
        if (fact->readOnly()) {
            result.refusals.append({ name, valueText, tr("read-only parameter") });
            continue;
        }
        const QVariant given = isIntegerType(metaData->type()) ? wholeNumberOrText(valueText) : QVariant(valueText);
        QVariant typedValue;
        QString  errorString;
        if (!metaData->convertAndValidateRaw(given, false /* convertOnly */, typedValue, errorString)) {
            result.refusals.append({ name, valueText, errorString.isEmpty() ? tr("not a valid value") : errorString });
            continue;
        }
        // QString's number conversion accepts "nan" and "inf", which a comparison with limits need
        // not catch. String parameters are exempt because such text is legitimate there.
        if (typedValue.canConvert<double>() && !std::isfinite(typedValue.toDouble())
            && metaData->type() != FactMetaData::valueTypeString) {
            result.refusals.append({ name, valueText, tr("not a finite number") });
            continue;
        }
        // Compared after conversion, so "1.000000" for an integer parameter that already holds 1
        // is no change.
        if (typedValue == fact->rawValue()) {
            continue;
        }
        // Each line is compared with the vehicle's present value, not with earlier lines, so a
        // name given twice can appear twice, in file order.
        result.changes.append({ name, fact->rawValue(), typedValue });
    }
    return result;
}
