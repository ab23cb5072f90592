// The camera definition file of a VntCameraControl: loading it into facts,
// their parameter exchanges and rule records; applying the rules while the
// parameters change; and obtaining the file from the cache or the camera's URI.

#include "VntCameraControl.h"

#include "Fact.h"
#include "VntCameraOptionRules.h"
#include "VntCameraParamIO.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntXmlLimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

// Turns a camera's definition XML into working settings and keeps them consistent while their
// values change. _handleDefinitionFile obtains the bytes from the cache file or through
// _httpRequest, and both paths end in the dataReady signal, where an empty array stands for
// failure. _dataReady loads such bytes, lets the camera initialise and then requests the parameter
// values. Loading fills the maps from a name to its fact, metadata and VntCameraParamIO, and
// collects the exclusion and range records that applyParameterChange later tests against current
// values. The _definition members hold the state of a single download, which _httpRequest resets
// before the first request.
Q_DECLARE_LOGGING_CATEGORY(CameraControlLog)
Q_DECLARE_LOGGING_CATEGORY(CameraControlVerboseLog)

namespace {

// Context under which option labels are looked up with QCoreApplication::translate, after the
// file's own translations have been applied.
const char* const kDefTranslationContext = "VntCameraDefinition";

// Refused means that the XML breaks a limit set here, NotXml that it is malformed. The loader
// words its message by this difference, while the cache path treats both alike and downloads the
// file again.
enum class DefXmlCheck { Ok, NotXml, Refused };

// Definition bytes come from the camera's server or from a file anyone may
// have replaced: no document type (its entities could expand without bound)
// and no nesting deeper than the format needs.
DefXmlCheck defCheckXml(const QByteArray& bytes, QString& why)
{
    QXmlStreamReader xml(bytes);
    // The guard follows the depth from token to token, so it has to live outside the loop and be
    // shown each token that is not a document type.
    VntXmlLimits::DepthGuard depth;
    while (!xml.atEnd()) {
        xml.readNext();
        // The document type stands before the root element, so returning on its token ends the
        // scan before any content that could refer to its entities is read.
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            why = QStringLiteral("document type declarations are not accepted");
            return DefXmlCheck::Refused;
        }
        if (depth.tooDeep(xml)) {
            why = QStringLiteral("elements nest deeper than %1 levels").arg(VntXmlLimits::maxMetaDataDepth);
            return DefXmlCheck::Refused;
        }
    }
    // atEnd() also becomes true when the reader meets an error, so leaving the loop does not yet
    // mean that the document was complete. A limit broken before the syntax error has already
    // returned Refused.
    if (xml.hasError()) {
        why = xml.errorString();
        return DefXmlCheck::NotXml;
    }
    return DefXmlCheck::Ok;
}

// Searches all descendants in document order, not just direct children, and gives a null element
// when there is none. Callers test isNull() where the element is required. The node itself is not
// among the results.
QDomElement defFirst(const QDomElement& node, const QString& name)
{
    const QDomNodeList list = node.elementsByTagName(name);
    return list.isEmpty() ? QDomElement() : list.item(0).toElement();
}

// A flag attribute: true unless its text is exactly "0".
bool defFlag(const QDomElement& node, const QString& name, bool absent)
{
    // Texts such as "false" or an empty attribute therefore count as true. With the attribute
    // missing, the caller's default decides: true for control, false for readonly and writeonly.
    return node.hasAttribute(name) ? node.attribute(name) != QLatin1String("0") : absent;
}

// Brings locale names to one spelling for comparison: zh-CN and zh_CN both become zh_cn.
QString defLocaleKey(const QString& name)
{
    return name.toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
}

bool defWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

// ---------------------------------------------------------------------------
// Cache name

QString VntCameraControl::definitionCacheName(const QString& folder, const QString& vendor, const QString& model, int version)
{
    // An empty result means that no cache name can be formed, either because the folder is missing
    // or because a name part is unusable.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        return QString();
    }
    const QString cleanVendor = settingsKeyPrefix(vendor);
    const QString cleanModel  = settingsKeyPrefix(model);
    // A part that is just dots would read as a directory reference instead of a name, so no cache
    // name is made from it.
    for (const QString& part : { cleanVendor, cleanModel }) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            return QString();
        }
    }
    // The version is padded to at least three digits: 7 ends the name in _007.xml, 1234 in
    // _1234.xml. A new version thus gets a file of its own beside the old one.
    return QString::asprintf("%s/%s_%s_%03d.xml", qPrintable(folder), qPrintable(cleanVendor), qPrintable(cleanModel), version);
}

// ---------------------------------------------------------------------------
// Loading

bool VntCameraControl::_loadCameraDefinitionFile(QByteArray& bytes)
{
    const QByteArray original = bytes;

    QString why;
    const DefXmlCheck check = defCheckXml(bytes, why);
    // This returns before QDomDocument sees the bytes, because building the tree is the step that
    // would expand entities and follow deep nesting.
    if (check == DefXmlCheck::Refused) {
        // The station's own finding about the file, not a vehicle's message.
        qWarning() << "Camera definition file refused:" << why;
        _reportDefinitionProblem(tr("Camera definition file refused: %1").arg(why));
        return false;
    }
    QDomDocument doc;
    QString      errorMessage;
    int          errorLine = 0;
    // When the check found malformed XML, the short-circuit skips setContent, which leaves
    // errorMessage empty and errorLine at 0.
    if (check == DefXmlCheck::NotXml || !doc.setContent(bytes, false, &errorMessage, &errorLine)) {
        // A second pass with the stream reader supplies both the message and the line number,
        // since defCheckXml hands back the text without a line.
        if (errorMessage.isEmpty()) {
            QXmlStreamReader xml(bytes);
            while (!xml.atEnd()) {
                xml.readNext();
            }
            errorMessage = xml.errorString();
            errorLine    = static_cast<int>(xml.lineNumber());
        }
        qWarning() << "Unable to parse camera definition file on line:" << errorLine;
        qWarning() << errorMessage;
        _reportDefinitionProblem(tr("Unable to parse camera definition file on line %1: %2").arg(errorLine).arg(errorMessage));
        return false;
    }
    const QDomElement root = doc.documentElement();
    // Must come before _loadSettings, which passes descriptions and option names through
    // _localized while it builds the metadata. Filling the table afterwards would leave the texts
    // already stored as they were.
    _handleLocalization(root);

    if (!_loadDefinitionHead(root)) {
        qWarning() << "Unable to load camera constants from camera definition";
        return false;
    }
    // The root is tested by name first because elementsByTagName returns descendants and would
    // miss a root that is itself the parameters element.
    const QDomElement parameters = root.tagName() == QLatin1String("parameters") ? root : defFirst(root, QStringLiteral("parameters"));
    if (parameters.isNull() || !_loadSettings(parameters)) {
        qWarning() << "Unable to load camera parameters from camera definition";
        return false;
    }

    // Saving comes last, so a file that fails to load is not written to the cache. Bytes that came
    // from the cache are not written back. A cache file that cannot be opened is logged, and the
    // load still counts as successful.
    if (!_definitionCached && !_definitionCacheFile.isEmpty()) {
        qCDebug(CameraControlLog) << "Saving camera definition file" << _definitionCacheFile;
        QFile file(_definitionCacheFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning().noquote() << QStringLiteral("Could not save cache file %1. Error: %2").arg(_definitionCacheFile, file.errorString());
        } else {
            // The stored bytes carry no translation: translated texts live in _localeStrings and
            // the metadata, so the cached file can serve a different system locale on a later run.
            file.write(original);
        }
    }
    return true;
}

namespace {

// The strings of the locale in localization that matches localeName: the exact
// name first, then the language (zh_TW takes a locale named zh_CN).
void defLocaleStrings(const QDomElement& localization, const QString& localeName, QHash<QString, QString>& strings)
{
    const QString locale = defLocaleKey(localeName);
    const QDomNodeList locales = localization.elementsByTagName(QStringLiteral("locale"));
    // Adds the entries of one locale element to the table. An entry lacking either attribute is
    // skipped, and when an original text occurs twice the later translation replaces the earlier
    // one.
    auto apply = [&strings](const QDomElement& localeElement) {
        const QDomNodeList entries = localeElement.elementsByTagName(QStringLiteral("strings"));
        for (int i = 0; i < entries.count(); i++) {
            const QDomElement entry = entries.item(i).toElement();
            if (entry.hasAttribute(QStringLiteral("original")) && entry.hasAttribute(QStringLiteral("translated"))) {
                strings.insert(entry.attribute(QStringLiteral("original")), entry.attribute(QStringLiteral("translated")));
            }
        }
    };
    // The exact name is sought through the whole list before any language match is tried, so zh_TW
    // is preferred even if zh_CN stands earlier in the file.
    for (int i = 0; i < locales.count(); i++) {
        const QDomElement localeElement = locales.item(i).toElement();
        if (!localeElement.hasAttribute(QStringLiteral("name"))) {
            qWarning() << "Localization entry is missing its name attribute";
            continue;
        }
        if (defLocaleKey(localeElement.attribute(QStringLiteral("name"))) == locale) {
            apply(localeElement);
            return;
        }
    }
    // With a two-letter language the three characters include the underscore: de_at gives "de_",
    // which a locale named de_DE matches once it is in lower case. The first such locale in the
    // file is taken.
    const QString language = locale.left(3);
    for (int i = 0; i < locales.count(); i++) {
        const QDomElement localeElement = locales.item(i).toElement();
        if (localeElement.hasAttribute(QStringLiteral("name"))
                && localeElement.attribute(QStringLiteral("name")).toLower().startsWith(language)) {
            apply(localeElement);
            return;
        }
    }
    // The table stays as it was, so the texts of the file are shown untranslated. A missing
    // language does not stop the load.
    qWarning() << "No match for" << localeName << "in camera definition file";
}

// Finds the localization element whether it is the root of the document or lies somewhere below
// it.
QDomElement defLocalization(const QDomElement& root)
{
    return root.tagName() == QLatin1String("localization") ? root : defFirst(root, QStringLiteral("localization"));
}

} // namespace

// Gives the translation table for a locale of the caller's choice without touching the control's
// own _localeStrings. False means that the bytes could not be parsed, and strings is then
// unchanged. True with an empty table is normal for en_US, for a file without localization and for
// a locale without a match.
bool VntCameraControl::definitionLocaleStrings(const QByteArray& bytes, const QString& localeName, QHash<QString, QString>& strings)
{
    QDomDocument doc;
    if (!doc.setContent(bytes, false)) {
        return false;
    }
    strings.clear();
    const QDomElement localization = defLocalization(doc.documentElement());
    // en_US is taken as the language the file itself is written in, so no lookup is made and no
    // missing-match warning appears for it.
    if (defLocaleKey(localeName) != QLatin1String("en_us") && !localization.isNull()) {
        defLocaleStrings(localization, localeName, strings);
    }
    return true;
}

// Rebuilds _localeStrings for the system locale. Clearing first keeps the entries of an earlier
// load from leaking into this one, and an empty table is a valid result, hence the constant true.
bool VntCameraControl::_handleLocalization(const QDomElement& root)
{
    // Translations reach description texts and option labels only: names,
    // values and rule texts must keep matching what the camera sends.
    const QString localeName = QLocale::system().name();
    qCDebug(CameraControlLog) << "Current locale:" << defLocaleKey(localeName);
    _localeStrings.clear();
    const QDomElement localization = defLocalization(root);
    if (defLocaleKey(localeName) != QLatin1String("en_us") && !localization.isNull()) {
        defLocaleStrings(localization, localeName, _localeStrings);
    }
    return true;
}

// On failure value keeps its former content. _loadRanges relies on this for the optional
// condition, whose string then stays empty and means "no condition". An attribute that is present
// but empty counts as read.
bool VntCameraControl::readAttribute(const QDomElement& node, const QString& attribute, QString& value)
{
    if (node.isNull() || !node.hasAttributes() || !node.hasAttribute(attribute)) {
        return false;
    }
    value = node.attribute(attribute);
    return true;
}

// Reads version, model and vendor, without which the whole load fails. The members are assigned
// after all three have been found, so an incomplete head leaves the former values in place.
bool VntCameraControl::_loadDefinitionHead(const QDomElement& root)
{
    const QDomElement definition = root.tagName() == QLatin1String("definition") ? root : defFirst(root, QStringLiteral("definition"));
    if (definition.isNull()) {
        return false;
    }
    QString version;
    if (!readAttribute(definition, QStringLiteral("version"), version)) {
        qWarning() << "Camera definition file has no version";
        return false;
    }
    const QDomElement model  = defFirst(definition, QStringLiteral("model"));
    const QDomElement vendor = defFirst(definition, QStringLiteral("vendor"));
    if (model.isNull() || vendor.isNull()) {
        qWarning() << "Camera definition file has no model or vendor";
        return false;
    }
    // toInt() gives 0 for text that is not a number. Such a version does not make the load fail,
    // as only the presence of the attribute is required.
    _version   = version.toInt();
    _modelName = model.text();
    _vendor    = vendor.text();
    return true;
}

// Collects the names of settings that disappear while this option is chosen. Without an exclusions
// element, or with nothing but blank entries, the list is empty and _loadSettings creates no
// record.
QStringList VntCameraControl::_loadExcludeList(const QDomElement& option)
{
    QStringList list;
    const QDomElement exclusions = defFirst(option, QStringLiteral("exclusions"));
    if (!exclusions.isNull()) {
        const QDomNodeList names = exclusions.elementsByTagName(QStringLiteral("exclude"));
        for (int i = 0; i < names.count(); i++) {
            const QString name = names.item(i).toElement().text();
            if (!name.isEmpty()) {
                list << name;
            }
        }
    }
    return list;
}

// Collects the names of parameters whose values have to be read again after this one changes.
// _updateRanges queues them and _requestParamUpdates sends the requests.
QStringList VntCameraControl::_loadUpdateList(const QDomElement& parameter)
{
    QStringList list;
    const QDomElement updates = defFirst(parameter, QStringLiteral("updates"));
    if (!updates.isNull()) {
        const QDomNodeList names = updates.elementsByTagName(QStringLiteral("update"));
        for (int i = 0; i < names.count(); i++) {
            const QString name = names.item(i).toElement().text();
            if (!name.isEmpty()) {
                list << name;
            }
        }
    }
    return list;
}

// Reads one option into its label, its value as text and its typed value. Returning false, which
// happens for a missing attribute, makes _loadSettings give up the whole file.
bool VntCameraControl::_loadNameValue(const QDomElement& option, const QString& factName, FactMetaData* metaData,
                                      QString& optName, QString& optValue, QVariant& optVariant)
{
    if (!readAttribute(option, QStringLiteral("name"), optName)) {
        qWarning().noquote() << QStringLiteral("Malformed option for parameter %1").arg(factName);
        return false;
    }
    if (!readAttribute(option, QStringLiteral("value"), optValue)) {
        qWarning().noquote() << QStringLiteral("Malformed value for parameter %1").arg(factName);
        return false;
    }
    // Only the label is translated. optValue keeps the text of the file because exclusion and
    // range records compare it with rawValueString().
    optName = _localized(optName);
    QString errorString;
    if (!metaData->convertAndValidateRaw(optValue, false, optVariant, errorString)) {
        qWarning() << "Invalid option value, name:" << factName << " type:" << metaData->type() << " value:" << optValue
                   << " error:" << errorString;
    }
    return true;
}

// Reads the rules that shorten another parameter's option list while this parameter has
// paramValue. An option without such rules is the usual case and succeeds; one malformed rule
// fails the load of the whole file.
bool VntCameraControl::_loadRanges(const QDomElement& option, const QString& factName, const QString& paramValue)
{
    const QDomElement ranges = defFirst(option, QStringLiteral("parameterranges"));
    if (ranges.isNull()) {
        return true;
    }
    const QDomNodeList rangeList = ranges.elementsByTagName(QStringLiteral("parameterrange"));
    for (int i = 0; i < rangeList.count(); i++) {
        const QDomElement range = rangeList.item(i).toElement();
        QString target;
        if (!readAttribute(range, QStringLiteral("parameter"), target)) {
            qWarning().noquote() << QStringLiteral("Malformed option range for parameter %1").arg(factName);
            return false;
        }
        QString condition;
        // The result is ignored on purpose: a range without a condition applies whenever the
        // owning parameter has the value.
        readAttribute(range, QStringLiteral("condition"), condition);
        QStringList names;
        QStringList texts;
        const QDomNodeList roptions = range.elementsByTagName(QStringLiteral("roption"));
        for (int j = 0; j < roptions.count(); j++) {
            const QDomElement roption = roptions.item(j).toElement();
            QString name;
            QString value;
            if (!readAttribute(roption, QStringLiteral("name"), name)) {
                qWarning().noquote() << QStringLiteral("Malformed roption for parameter %1").arg(factName);
                return false;
            }
            if (!readAttribute(roption, QStringLiteral("value"), value)) {
                qWarning().noquote() << QStringLiteral("Malformed rvalue for parameter %1").arg(factName);
                return false;
            }
            names << _localized(name);
            texts << value;
        }
        // A range that lists no options creates no record, so it cannot empty the list of its
        // target.
        if (!names.isEmpty()) {
            // The values stay as text here because the target may be defined further down the file
            // and its type is not known yet. _processRanges converts them later.
            auto* record = new VntCameraOptionRange(this, factName, paramValue, target, condition, names, texts);
            _optionRanges.append(record);
            qCDebug(CameraControlVerboseLog) << "New range limit:" << factName << paramValue << target << condition << names << texts;
        }
    }
    return true;
}

// Converts the option texts of the range records to the type of their target parameter. It needs
// the maps complete, so _loadSettings calls it after its loop.
void VntCameraControl::_processRanges()
{
    for (VntCameraOptionRange* range : qAsConst(_optionRanges)) {
        FactMetaData* metaData = _nameToFactMetaDataMap.value(range->targetParameter, nullptr);
        // A rule for a parameter the file does not define keeps no values. It has no effect later
        // either, as _updateRanges skips targets that have no fact.
        if (!metaData || !_nameToFactMap.contains(range->targetParameter)) {
            continue;
        }
        for (const QString& text : qAsConst(range->optionTexts)) {
            QVariant    value;
            QString     errorString;
            if (metaData->convertAndValidateRaw(text, false, value, errorString)) {
                range->optionValues.append(value);
            } else {
                qWarning() << "Invalid roption value, name:" << range->targetParameter << " type:" << metaData->type()
                           << " value:" << text << " error:" << errorString;
            }
        }
    }
}

// Builds metadata, fact and exchange for each parameter in two passes over the list. The first
// gathers the visible names and rejects a file with a nameless parameter, the second creates the
// objects. It returns false on a malformed parameter and also when nothing was registered.
bool VntCameraControl::_loadSettings(const QDomElement& parameters)
{
    const QDomNodeList parameterList = parameters.elementsByTagName(QStringLiteral("parameter"));

    // The settings the user sees: every parameter with a control, in file order.
    for (int i = 0; i < parameterList.count(); i++) {
        const QDomElement parameter = parameterList.item(i).toElement();
        QString name;
        if (!readAttribute(parameter, QStringLiteral("name"), name)) {
            qWarning() << "Parameter entry missing parameter name";
            return false;
        }
        if (defFlag(parameter, QStringLiteral("control"), true)) {
            _settingNames << name;
        }
    }

    bool registered = false;
    for (int i = 0; i < parameterList.count(); i++) {
        const QDomElement parameter = parameterList.item(i).toElement();
        QString factName;
        // The result needs no test, since the first pass has already refused a file in which a
        // name is missing.
        readAttribute(parameter, QStringLiteral("name"), factName);
        QString typeText;
        if (!readAttribute(parameter, QStringLiteral("type"), typeText)) {
            qWarning().noquote() << QStringLiteral("Parameter %1 missing parameter type").arg(factName);
            return false;
        }
        const bool control   = defFlag(parameter, QStringLiteral("control"), true);
        const bool readOnly  = defFlag(parameter, QStringLiteral("readonly"), false);
        const bool writeOnly = defFlag(parameter, QStringLiteral("writeonly"), false);
        if (readOnly && writeOnly) {
            qWarning().noquote() << QStringLiteral("Parameter %1 cannot be both read only and write only").arg(factName);
        }
        bool unknownType = false;
        const FactMetaData::ValueType_t factType = FactMetaData::stringToType(typeText, unknownType);
        if (unknownType) {
            qWarning().noquote() << QStringLiteral("Unknown type for parameter %1").arg(factName);
            return false;
        }
        const QDomElement descriptionElement = defFirst(parameter, QStringLiteral("description"));
        if (descriptionElement.isNull()) {
            qWarning().noquote() << QStringLiteral("Parameter %1 missing parameter description").arg(factName);
            return false;
        }
        const QString description = _localized(descriptionElement.text());

        const QStringList updates = _loadUpdateList(parameter);
        if (!updates.isEmpty()) {
            qCDebug(CameraControlVerboseLog) << "Parameter" << factName << "requires updates for:" << updates;
            _updateRequests[factName] = updates;
        }

        // The metadata has the control as parent, so it would live as long as the control. The
        // early exits below delete it explicitly for that reason.
        auto* metaData = new FactMetaData(factType, factName, this);
        // Explicit C++ ownership keeps the QML garbage collector from deleting an object to which
        // the maps still point.
        QQmlEngine::setObjectOwnership(metaData, QQmlEngine::CppOwnership);
        metaData->setShortDescription(description);
        metaData->setLongDescription(description);
        // A parameter of the custom type gets no control, whatever its attribute says.
        metaData->setHasControl(factType == FactMetaData::valueTypeCustom ? false : control);
        metaData->setReadOnly(readOnly);
        metaData->setWriteOnly(writeOnly);

        const QDomElement options = defFirst(parameter, QStringLiteral("options"));
        if (!options.isNull()) {
            const QDomNodeList optionList = options.elementsByTagName(QStringLiteral("option"));
            for (int j = 0; j < optionList.count(); j++) {
                const QDomElement option = optionList.item(j).toElement();
                QString  optName;
                QString  optValue;
                QVariant optVariant;
                if (!_loadNameValue(option, factName, metaData, optName, optValue, optVariant)) {
                    delete metaData;
                    return false;
                }
                // translate() returns its source text when it knows no translation, so a label
                // already translated by the file comes through unchanged.
                metaData->addEnumInfo(QCoreApplication::translate(kDefTranslationContext, optName.toUtf8().constData()), optVariant);
                // Names and values are appended together and match by index. _updateRanges uses
                // the two lists to give a parameter its full choice back after a range rule stops
                // applying.
                _fullOptionNames[factName].append(optName);
                _fullOptionValues[factName].append(optVariant);
                const QStringList excluded = _loadExcludeList(option);
                if (!excluded.isEmpty()) {
                    qCDebug(CameraControlVerboseLog) << "New exclusions:" << factName << optValue << excluded;
                    _exclusions.append(new VntCameraOptionExclusion(this, factName, optValue, excluded));
                }
                if (!_loadRanges(option, factName, optValue)) {
                    delete metaData;
                    return false;
                }
            }
        }

        // These three are reused for each attribute below. typed is read only after a successful
        // conversion, so a rejected text leaves that property of the metadata unset and the
        // parameter is still created.
        QString text;
        QString errorString;
        QVariant typed;
        if (readAttribute(parameter, QStringLiteral("default"), text)) {
            if (metaData->convertAndValidateRaw(text, false, typed, errorString)) {
                metaData->setRawDefaultValue(typed);
            } else {
                qWarning() << "Invalid default value for" << factName << " type:" << typeText << " value:" << text
                           << " error:" << errorString;
            }
        }

        // No fact and no exchange is made for a repeated name, so the ones registered first keep
        // receiving the camera's messages.
        if (_nameToFactMetaDataMap.contains(factName)) {
            qWarning() << "Duplicate fact name:" << factName;
            delete metaData;
            continue;
        }

        if (readAttribute(parameter, QStringLiteral("min"), text)) {
            if (metaData->convertAndValidateRaw(text, true, typed, errorString)) {
                metaData->setRawMin(typed);
            } else {
                qWarning() << "Invalid min value for" << factName << " type:" << typeText << " value:" << text << " error:" << errorString;
            }
        }
        if (readAttribute(parameter, QStringLiteral("max"), text)) {
            if (metaData->convertAndValidateRaw(text, true, typed, errorString)) {
                metaData->setRawMax(typed);
            } else {
                qWarning() << "Invalid max value for" << factName << " type:" << typeText << " value:" << text << " error:" << errorString;
            }
        }
        if (readAttribute(parameter, QStringLiteral("step"), text)) {
            if (metaData->convertAndValidateRaw(text, true, typed, errorString)) {
                metaData->setRawIncrement(typed.toDouble());
            } else {
                qWarning() << "Invalid step value for" << factName << " type:" << typeText << " value:" << text << " error:" << errorString;
            }
        }
        if (readAttribute(parameter, QStringLiteral("decimalPlaces"), text)) {
            if (metaData->convertAndValidateRaw(text, true, typed, errorString)) {
                metaData->setDecimalPlaces(typed.toInt());
            } else {
                qWarning() << "Invalid decimal places value for" << factName << " type:" << typeText << " value:" << text
                           << " error:" << errorString;
            }
        }
        if (readAttribute(parameter, QStringLiteral("unit"), text)) {
            metaData->setRawUnits(text);
        }
        qCDebug(CameraControlLog) << "New parameter:" << factName << (readOnly ? "ReadOnly" : "Writable")
                                  << (writeOnly ? "WriteOnly" : "Readable");

        _nameToFactMetaDataMap[factName] = metaData;
        auto* fact = new Fact(_compID, factName, factType, this);
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
        fact->setMetaData(metaData);
        QVariant start;
        // Without a default the fact starts from 0 converted to its own type. This is a
        // placeholder until a value arrives from the camera, and it gives the rules something to
        // compare with in the meantime.
        metaData->convertRaw(metaData->defaultValueAvailable() ? metaData->rawDefaultValue() : QVariant(0), start);
        fact->_containerSetRawValue(start);
        // The key has to equal the name the camera uses, because handleParamAck and
        // handleParamValue find the exchange by the name in the message.
        _paramIOs[factName] = new VntCameraParamIO(this, fact, _vehicle);
        _addFact(fact, factName);
        registered = true;
    }

    // A file without a single usable parameter counts as failed, which also keeps it out of the
    // cache.
    if (!registered) {
        return false;
    }
    _addFactGroup(this, QStringLiteral("camera"));
    _processRanges();
    // All settings start as active. Exclusions take effect once applyParameterChange runs with
    // actual values.
    _activeSettings = _settingNames;
    emit activeSettingsChanged();
    return true;
}

// ---------------------------------------------------------------------------
// Parameter exchange routing

void VntCameraControl::handleParamAck(const mavlink_param_ext_ack_t& ack)
{
    // param_id is a fixed field of 16 characters that has no terminating zero when it is full, so
    // it must not be read as an ordinary C string.
    const QString name = VntCameraParamIO::paramIdName(ack.param_id);
    if (VntCameraParamIO* io = _paramIOs.value(name, nullptr)) {
        io->handleParamAck(ack);
    } else {
        qCWarning(CameraControlLog) << "Received PARAM_EXT_ACK for unknown param:" << name;
    }
}

void VntCameraControl::handleParamValue(const mavlink_param_ext_value_t& value)
{
    const QString name = VntCameraParamIO::paramIdName(value.param_id);
    // value() with a default leaves the map alone, whereas operator[] would insert a null exchange
    // for an unknown name, and _paramDone would then dereference it.
    if (VntCameraParamIO* io = _paramIOs.value(name, nullptr)) {
        io->handleParamValue(value);
    } else {
        qCWarning(CameraControlLog) << "Received PARAM_EXT_VALUE for unknown param:" << name;
    }
}

bool VntCameraControl::acceptIncomingValue(Fact*, const QVariant&) { return true; }
bool VntCameraControl::acceptRestoredValue(Fact*, const QVariant&) { return true; }

// Announces that the first reading of the parameters is complete. It may be called as often as one
// likes: it returns while any exchange is unfinished, and _paramComplete lets the rest run once.
// With no exchanges at all it completes at once.
void VntCameraControl::_paramDone()
{
    if (_paramComplete) {
        return;
    }
    for (VntCameraParamIO* io : qAsConst(_paramIOs)) {
        if (!io->isDone()) {
            return;
        }
    }
    // Set before the signal, so a slot that leads back into this method returns immediately
    // instead of announcing a second time.
    _paramComplete = true;
    emit parametersReady();
    _checkForVideoStreams();
}

// ---------------------------------------------------------------------------
// Setting rules

void VntCameraControl::applyParameterChange(Fact* fact)
{
    // Exclusions are evaluated afresh from all facts and need no argument, while the range rules
    // are limited to those that the changed fact concerns.
    _updateActiveList();
    _updateRanges(fact);
}

// Recomputes the visible settings from nothing, so a setting returns by itself when the value that
// excluded it is gone. With settings A, B and C and a rule that A=1 excludes B, the list is A, C
// while A is 1 and A, B, C after A becomes 2.
void VntCameraControl::_updateActiveList()
{
    QStringList excluded;
    for (const VntCameraOptionExclusion* exclusion : qAsConst(_exclusions)) {
        Fact* owner = _nameToFactMap.value(exclusion->parameter, nullptr);
        // The comparison is between texts, so the value in the file must be written exactly as
        // rawValueString() prints it: "1.0" does not match "1".
        if (owner && owner->rawValueString() == exclusion->value) {
            excluded << exclusion->excluded;
        }
    }
    QStringList active;
    for (const QString& name : qAsConst(_settingNames)) {
        if (!excluded.contains(name)) {
            active << name;
        }
    }
    // Both lists follow the order of _settingNames, so they differ just when a setting was added
    // or removed. An unchanged list sends no signal.
    if (active != _activeSettings) {
        qCDebug(CameraControlVerboseLog) << "Excluding" << excluded;
        _activeSettings = active;
        emit activeSettingsChanged();
        // parametersReady is repeated for a changed list after the first completion. Before that
        // it is left to _paramDone, so listeners do not hear it while values are still missing.
        if (_paramComplete) {
            emit parametersReady();
        }
    }
}

// Works in three steps: find the rules that now apply, find the targets left without one, then
// change the option lists. At the end it schedules a new reading of the parameters that depend on
// the changed one.
void VntCameraControl::_updateRanges(Fact* fact)
{
    const QString changed = fact->name();
    // The condition is searched as plain text, so a change of ISO also picks up a rule whose
    // condition names ISO_AUTO. Such a rule is then evaluated like the others.
    auto concerns = [&changed](const VntCameraOptionRange* range) {
        return range->parameter == changed || range->condition.contains(changed);
    };

    QStringList                          changedTargets;
    QList<QPair<Fact*, VntCameraOptionRange*>> narrow;
    for (VntCameraOptionRange* range : qAsConst(_optionRanges)) {
        // The first applicable rule in file order decides for a target; later rules for the same
        // target are passed over.
        if (changedTargets.contains(range->targetParameter) || !concerns(range)) {
            continue;
        }
        Fact* owner  = _nameToFactMap.value(range->parameter, nullptr);
        Fact* target = _nameToFactMap.value(range->targetParameter, nullptr);
        if (!owner || !target) {
            continue;
        }
        if (owner->rawValueString() == range->value && _processCondition(range->condition)) {
            if (target->enumStrings() != range->optionNames) {
                narrow.append(qMakePair(target, range));
            }
            // The target is marked even when its list is already right. Otherwise the next loop
            // would take it for a target without a rule and restore its full list.
            changedTargets << range->targetParameter;
        }
    }

    // Targets that come up in rules concerning the change, none of which applied above, go back to
    // their full list. decided keeps a target with several rules from being entered twice.
    QStringList  decided;
    QList<Fact*> restore;
    for (VntCameraOptionRange* range : qAsConst(_optionRanges)) {
        if (!concerns(range) || changedTargets.contains(range->targetParameter) || decided.contains(range->targetParameter)) {
            continue;
        }
        Fact* target = _nameToFactMap.value(range->targetParameter, nullptr);
        if (!target) {
            continue;
        }
        decided << range->targetParameter;
        if (target->enumStrings() != _fullOptionNames.value(range->targetParameter)) {
            restore.append(target);
        }
    }

    // The lists are changed only after both scans are finished. The scans read enumStrings(), and
    // slots on enumsChanged may run other code, so neither can disturb the decisions already made.
    for (const auto& entry : qAsConst(narrow)) {
        entry.first->setEnumInfo(entry.second->optionNames, entry.second->optionValues);
        emit entry.first->enumsChanged();
        qCDebug(CameraControlVerboseLog) << "Limited set of options for:" << entry.first->name() << entry.second->optionNames;
    }
    for (Fact* target : qAsConst(restore)) {
        target->setEnumInfo(_fullOptionNames.value(target->name()), _fullOptionValues.value(target->name()));
        emit target->enumsChanged();
        qCDebug(CameraControlVerboseLog) << "Restore full set of options for:" << target->name() << _fullOptionNames.value(target->name());
    }

    if (_updateRequests.contains(changed)) {
        for (const QString& name : _updateRequests.value(changed)) {
            // A name already waiting is not queued again, so several changes in quick succession
            // lead to one request for it.
            if (!_pendingUpdates.contains(name)) {
                _pendingUpdates << name;
            }
        }
    }
    if (!_pendingUpdates.isEmpty()) {
        // Each change made while names are waiting starts another timer. The first to fire sends
        // the whole batch and clears it, and the later ones find an empty list and do nothing.
        QTimer::singleShot(paramUpdateDelayMsecs, this, &VntCameraControl::_requestParamUpdates);
    }
}

// Evaluates tests joined by AND or OR. Blanks separate the pieces, so a test must not contain any:
// "A=1 AND B=2" has three pieces, whereas "A = 1" falls apart into pieces that are not valid
// tests.
bool VntCameraControl::_processCondition(const QString& condition)
{
    qCDebug(CameraControlVerboseLog) << "_processCondition(" << condition << ")";
    if (condition.isEmpty()) {
        return true;
    }
    // Read left to right without precedence: A OR B AND C is (A OR B) AND C.
    const QStringList pieces = condition.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Starting with true and AND makes the first test decide alone. A condition made up of blanks
    // has no pieces and stays true.
    bool result  = true;
    bool andNext = true;
    int  i       = 0;
    while (i < pieces.count()) {
        const QString& test = pieces.at(i++);
        // A test is evaluated only if it can still change the result. For A=1 OR B=2 AND C=3 with
        // A at 1, the first test gives true, B is skipped because of the OR, and C=3 then decides.
        if (andNext ? result : !result) {
            result = _processConditionTest(test);
        }
        if (i >= pieces.count()) {
            return result;
        }
        // Any word other than AND, in either case, acts as OR. The index moves past the word, so
        // the next round starts on a test.
        andNext = pieces.at(i++).compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0;
    }
    // Reached when the text ends with a joining word or has no pieces; the word without a
    // following test has no effect.
    return result;
}

// Evaluates one test of the form name, operator, value against the fact's current raw value.
// Whatever cannot be evaluated is false, and that includes a != test on an unknown parameter.
bool VntCameraControl::_processConditionTest(const QString& test)
{
    qCDebug(CameraControlVerboseLog) << "_processConditionTest(" << test << ")";
    enum { Equal, NotEqual, Greater, Less } op;
    QString opText;
    // != has to be looked for before =, which it contains. There is no >= operator: A>=5 is split
    // at the = and asks for a parameter named "A>".
    if (test.contains(QLatin1String("!="))) {
        op = NotEqual, opText = QStringLiteral("!=");
    } else if (test.contains(QLatin1Char('='))) {
        op = Equal, opText = QStringLiteral("=");
    } else if (test.contains(QLatin1Char('>'))) {
        op = Greater, opText = QStringLiteral(">");
    } else if (test.contains(QLatin1Char('<'))) {
        op = Less, opText = QStringLiteral("<");
    } else {
        qWarning() << "Invalid condition" << test;
        return false;
    }
    // Empty parts are dropped, so "A=" leaves one piece and is invalid. A test therefore cannot
    // compare with an empty text, and a value cannot contain the operator itself.
    const QStringList pieces = test.split(opText, Qt::SkipEmptyParts);
    if (pieces.count() != 2) {
        qWarning() << "Invalid condition" << test;
        return false;
    }
    Fact* fact = getFact(pieces.at(0));
    if (!fact) {
        qWarning() << "Invalid condition parameter:" << pieces.at(0) << "in" << test;
        return false;
    }
    // Equal and NotEqual compare texts, as the exclusion rules do: a value printed as "1" is not
    // equal to "1.0".
    const QString current = fact->rawValueString();
    const QString wanted  = pieces.at(1);
    switch (op) {
    case Equal:    return current == wanted;
    case NotEqual: return current != wanted;
    default:       break;
    }
    // Numbers compare as numbers (10 is more than 9), other texts as texts.
    bool currentIsNumber = false;
    bool wantedIsNumber  = false;
    const double currentNumber = current.toDouble(&currentIsNumber);
    const double wantedNumber  = wanted.toDouble(&wantedIsNumber);
    if (currentIsNumber && wantedIsNumber) {
        return op == Greater ? currentNumber > wantedNumber : currentNumber < wantedNumber;
    }
    // Also used when just one side is a number. The order is then by character, so "10" comes
    // before "9a".
    return op == Greater ? current > wanted : current < wanted;
}

// Sends the queued requests. Names from the file that have no exchange are skipped, and the queue
// is emptied so that timers still running find nothing to do.
void VntCameraControl::_requestParamUpdates()
{
    for (const QString& name : qAsConst(_pendingUpdates)) {
        if (VntCameraParamIO* io = _paramIOs.value(name, nullptr)) {
            io->paramRequest(true);
        }
    }
    _pendingUpdates.clear();
}

// ---------------------------------------------------------------------------
// Cache and download

void VntCameraControl::_handleDefinitionFile(const QString& uri)
{
    if (_definitionCacheFile.isEmpty() || !QFileInfo::exists(_definitionCacheFile)) {
        qCDebug(CameraControlLog) << "No camera definition file cached";
        _httpRequest(uri);
        return;
    }
    QByteArray bytes;
    QString    error;
    // The cached file is held to the same size bound as a download, and exceeding it or failing to
    // read leads to a new download.
    if (!VntXmlLimits::readFile(_definitionCacheFile, maxDefinitionBytes, bytes, error)) {
        qWarning() << "Could not read cached camera definition file:" << _definitionCacheFile << error;
        _httpRequest(uri);
        return;
    }
    QString why;
    // The user sees no message here, because the download that follows can still supply a usable
    // definition.
    if (defCheckXml(bytes, why) != DefXmlCheck::Ok) {
        qWarning() << "Could not parse cached camera definition file:" << _definitionCacheFile << why;
        _httpRequest(uri);
        return;
    }
    qCDebug(CameraControlLog) << "Using cached camera definition file:" << _definitionCacheFile;
    // Must be set before the signal: _loadCameraDefinitionFile reads it to decide whether the
    // bytes need saving.
    _definitionCached = true;
    emit dataReady(bytes);
}

// Starts a download and sets up the state that all its redirects share. The outcome arrives
// through dataReady, with an empty array on failure, so the camera is initialised either way.
void VntCameraControl::_httpRequest(const QString& uri)
{
    qCDebug(CameraControlLog) << "Request camera definition:" << uri;
    if (!_networkManager) {
        _networkManager = new QNetworkAccessManager(this);
    }
    const QUrl url(uri, QUrl::TolerantMode);
    // Only web addresses: a camera must not point the station at its own files.
    if (!url.isValid() || !defWebScheme(url.scheme())) {
        _definitionDownloadFailed(tr("unsupported address %1").arg(uri), QString());
        return;
    }
    // Reset here and not in _issueDefinitionGet, which runs again for each redirect and would
    // otherwise restart the count.
    _definitionRedirects = 0;
    _definitionTimedOut  = false;
    // The whole download, redirects included: a server that sends a byte now
    // and then never trips the network layer's silence time-out.
    _definitionTimer.setSingleShot(true);
    // Removes the connection left by an earlier download; without this each call would add another
    // one to the same timer.
    _definitionTimer.disconnect(this);
    connect(&_definitionTimer, &QTimer::timeout, this, [this]() {
        if (_definitionReply) {
            // The flag is set before abort(), which may deliver finished during the call.
            // _downloadFinished then knows that the time limit was the cause.
            _definitionTimedOut = true;
            _definitionReply->abort();
        }
    });
    _definitionTimer.start(_definitionWholeTimeout);
    _issueDefinitionGet(url);
}

// Sends one request, either the first or one for a redirect target. The body and the size flag
// start anew, while the redirect count and the overall timer carry on.
void VntCameraControl::_issueDefinitionGet(const QUrl& url)
{
    QNetworkRequest request(url);
    // Qt must not follow redirects by itself, because _downloadFinished checks the number and
    // scheme of each target before asking for it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(definitionTimeoutMsecs);
    QNetworkReply* reply = _networkManager->get(request);
    _definitionReply    = reply;
    _definitionTooLarge = false;
    _definitionBody.clear();
    // The body is taken as it comes through a small buffer, so that the
    // network layer never reads far beyond the bound before the abort.
    reply->setReadBufferSize(definitionReadBufferBytes);
    // Aborts once, as soon as the announced or the collected size exceeds the bound. An announced
    // size of -1 means unknown, so the collected bytes alone decide.
    const auto refuseWhenTooLarge = [this, reply](qint64 announced) {
        if (!_definitionTooLarge && (_definitionBody.size() > maxDefinitionBytes || announced > maxDefinitionBytes)) {
            _definitionTooLarge = true;
            _definitionBody.clear();
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, this, [refuseWhenTooLarge](qint64, qint64 total) { refuseWhenTooLarge(total); });
    connect(reply, &QIODevice::readyRead, this, [this, reply, refuseWhenTooLarge]() {
        if (_definitionTooLarge) {
            return;
        }
        // Reads at most one byte beyond the bound. With a bound of 1000 and 990 bytes collected it
        // takes up to 11, and a total of 1001 is enough to show that the body is too large. Taking
        // the bytes out also frees the small buffer, without which the transfer would stall.
        _definitionBody += reply->read(maxDefinitionBytes + 1 - _definitionBody.size());
        refuseWhenTooLarge(-1);
    });
    connect(reply, &QNetworkReply::finished, this, &VntCameraControl::_downloadFinished);
}

// Shows the first problem to the user; while _definitionProblemShown is set, further ones appear
// in the log alone. Without an application object the message is dropped.
void VntCameraControl::_reportDefinitionProblem(const QString& text)
{
    if (_definitionProblemShown) {
        return;
    }
    _definitionProblemShown = true;
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(text, tr("Camera"));
    }
}

// Common end of a failed download. The timer is stopped so it cannot fire for a finished attempt,
// and the empty array lets _dataReady go on without a definition.
void VntCameraControl::_definitionDownloadFailed(const QString& error, const QString& status)
{
    _definitionTimer.stop();
    qWarning().noquote() << QStringLiteral("Camera Definition download error: %1 status: %2").arg(error, status);
    emit dataReady(QByteArray());
}

// Slot for the finished signal of a request. It finds its reply through sender(), so calling it
// directly does nothing. It ends by following a redirect, delivering the body or reporting a
// failure.
void VntCameraControl::_downloadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // The reply is still emitting its signal, so it must not be deleted directly.
    reply->deleteLater();
    // Cleared only if it is still this reply, so a newer request is not forgotten. The timer's
    // handler takes a null pointer as nothing left to abort.
    if (reply == _definitionReply) {
        _definitionReply = nullptr;
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString  status          = statusAttribute.isValid() ? QString::number(statusAttribute.toInt()) : QString();

    if (reply->error() == QNetworkReply::NoError) {
        const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (!redirect.isNull()) {
            // A redirect may be relative, so it is resolved against the address that answered
            // before its scheme is checked.
            const QUrl target = reply->url().resolved(redirect.toUrl());
            // The count goes up before the comparison: with a limit of 5, the fifth redirect is
            // followed and the sixth refused.
            if (++_definitionRedirects > maxDefinitionRedirects) {
                _definitionDownloadFailed(tr("too many redirects"), status);
            } else if (!defWebScheme(target.scheme())) {
                _definitionDownloadFailed(tr("redirect to an unsupported address refused: %1").arg(target.toDisplayString()), status);
            } else if (reply->url().scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http")) {
                _definitionDownloadFailed(tr("redirect from https to http refused: %1").arg(target.toDisplayString()), status);
            } else {
                // Returns without dataReady, since the reply to the new request will report the
                // outcome. The overall timer keeps running.
                _issueDefinitionGet(target);
            }
            return;
        }
        if (status == QLatin1String("200")) {
            // Bytes may still be waiting in the reply when it finishes, so they are fetched here,
            // again up to one beyond the bound, and the total is checked once more.
            QByteArray body = _definitionBody + reply->read(maxDefinitionBytes + 1 - _definitionBody.size());
            _definitionBody.clear();
            if (body.size() > maxDefinitionBytes) {
                _definitionDownloadFailed(tr("download larger than %1 bytes refused").arg(maxDefinitionBytes), status);
                return;
            }
            body.append('\n');
            _definitionTimer.stop();
            emit dataReady(body);
            return;
        }
    }
    // Both limits end in abort(), after which errorString() would merely say that the operation
    // was cancelled, so the flags are consulted first. Replies without an error but with a status
    // other than 200 also arrive here.
    const QString error = _definitionTooLarge ? tr("download larger than %1 bytes refused").arg(maxDefinitionBytes)
                        : _definitionTimedOut ? tr("download not finished within %1 ms").arg(_definitionWholeTimeout)
                                              : reply->errorString();
    _definitionBody.clear();
    _definitionDownloadFailed(error, status);
}

void VntCameraControl::_dataReady(QByteArray data)
{
    if (!data.isEmpty()) {
        qCDebug(CameraControlLog) << "Parsing camera definition";
        // The result is not needed: the camera is initialised below whether or not the definition
        // could be loaded, and problems have been logged by then.
        _loadCameraDefinitionFile(data);
    } else {
        qCDebug(CameraControlLog) << "No camera definition";
    }
    // Comes after loading, so the facts and exchanges exist when initialisation starts.
    _initWhenReady();
    if (!isBasic()) {
        // Cameras need not send their values unasked: read each once.
        for (VntCameraParamIO* io : qAsConst(_paramIOs)) {
            // A write-only parameter has no value to read, so no request is sent for it.
            if (!io->fact()->writeOnly()) {
                io->paramRequest(false);
            }
        }
        // Covers the case in which there is nothing to wait for and thus no answer to trigger
        // completion. With exchanges still open it returns without effect.
        _paramDone();
    }
}
