/*
 * Turns a parameter metadata XML file into a map from parameter name to FactMetaData, and decides
 * whether a cached file or the built-in one should be loaded. A load reads the whole file into
 * memory, checks its size and nesting, then hands it to a streaming reader whose state follows the
 * element nesting and which fills the map as it goes. Lookups answer from that map and add a
 * generic entry for a name it lacks, so the load has to come before the first lookup. The version
 * functions read just the stamp near the top of a file, with -1 standing for a value not found.
 */
#include "PX4ParameterMetaData.h"
#include "PX4MetaDataLanguage.h"
#include "VntLoggingCategory.h"

#include <QFile>
#include <QXmlStreamReader>

#include <atomic>

#include "VntXmlLimits.h"

VNT_LOGGING_CATEGORY(PX4ParameterMetaDataLog, "PX4ParameterMetaDataLog")

const char* const PX4ParameterMetaData::chineseMetaDataFile = ":/FirmwarePlugin/PX4/PX4ParameterFactMetaDataCn.xml";
const char* const PX4ParameterMetaData::englishMetaDataFile = ":/FirmwarePlugin/PX4/PX4ParameterFactMetaDataEn.xml";

// The built-in files are compiled into this static library.
static void initPX4ParameterMetaDataResources()
{
    // The local static runs the lambda on the first call and skips it afterwards, so every entry
    // point can call this function freely. It has to stay outside the anonymous namespaces below,
    // because Q_INIT_RESOURCE cannot be used inside a namespace.
    static const bool initialised = [] {
        Q_INIT_RESOURCE(PX4ParameterMetaData);
        return true;
    }();
    Q_UNUSED(initialised)
}

namespace {

// Files older than this lack the elements the reader relies on.
constexpr int minimumFormatVersion = 3;

// One streaming pass over a metadata file, filling the map of its owner.
//
// Elements arrive in a fixed nesting (parameters > category > group > parameter
// or parameterTwin > details); the state says where in it the reader is and
// rejects what comes out of place. Every handler answers false to end the pass.
class MetaDataFileReader
{
public:
    // The reader keeps references to the XML stream, the path and the map, so all three must
    // outlive it. The owner is passed on to each FactMetaData created here.
    MetaDataFileReader(QXmlStreamReader& xml, const QString& path, QObject* owner, FactMetaData::NameToMetaDataMap_t& map)
        : _xml(xml), _path(path), _owner(owner), _map(map)
    {
    }

    // Pulls tokens until the document ends, the XML breaks or a start handler answers false.
    // Entries stored up to that point stay in the map, so a file that fails halfway still leaves
    // its earlier parameters usable.
    void read()
    {
        // atEnd() is also true after a parse error, which is why the error has to be checked once
        // the loop is over.
        while (!_xml.atEnd()) {
            _xml.readNext();
            if (_xml.isStartElement()) {
                if (!_startElement()) {
                    return;
                }
            } else if (_xml.isEndElement()) {
                _endElement();
            }
        }
        if (_xml.hasError()) {
            qCWarning(PX4ParameterMetaDataLog) << "Badly formed XML" << _xml.errorString() << "line" << _xml.lineNumber() << _path;
        }
    }

private:
    // Start elements move the state one level in and the matching end elements move it back out,
    // for example GroupFound to InParameter and back to GroupFound. InTwin is separate from
    // InParameter because detail elements are accepted only inside a parameter; a twin takes its
    // details from the one it copies.
    enum class State { None, ParametersFound, VersionFound, CategoryFound, GroupFound, InParameter, InTwin };

    // Logs the current element and its line. The constant false lets a handler log and end the
    // pass in one return statement.
    bool _badlyFormed()
    {
        qCWarning(PX4ParameterMetaDataLog) << "Badly formed XML" << _xml.name() << "line" << _xml.lineNumber() << _path;
        return false;
    }

    bool _versionNotFound()
    {
        qCDebug(PX4ParameterMetaDataLog) << "Parameter version stamp not found, skipping load" << _path;
        return false;
    }

    // Dispatches on the element name. Names not listed here are taken as details of a parameter
    // and handled in the last branch.
    bool _startElement()
    {
        const QStringRef name = _xml.name();

        if (name == QLatin1String("parameters")) {
            if (_state != State::None) {
                return _badlyFormed();
            }
            _state = State::ParametersFound;
        } else if (name == QLatin1String("version")) {
            // The stamp is accepted only before the first category. A second one is refused, since
            // the state has moved on by then.
            if (_state != State::ParametersFound) {
                return _badlyFormed();
            }
            bool ok = false;
            // readElementText() consumes everything up to and including the end tag, so
            // _endElement() is not called for elements read this way. A child element inside such
            // a text raises an XML error, which ends the loop in read().
            const int version = _xml.readElementText().toInt(&ok);
            if (!ok) {
                return _badlyFormed();
            }
            // Format 2 is refused here and format 3 passes. The log text below spells out the 3 by
            // itself, so it must be changed along with minimumFormatVersion.
            if (version < minimumFormatVersion) {
                qCDebug(PX4ParameterMetaDataLog) << "Parameter version stamp too old, skipping load. Found:" << version
                                                 << "Want: 3 File:" << _path;
                return false;
            }
            _state = State::VersionFound;
        } else if (name == QLatin1String("parameter_version_major") || name == QLatin1String("parameter_version_minor")) {
            // Only the version reader looks at these.
        } else if (name == QLatin1String("category")) {
            return _startLevel(State::VersionFound, State::CategoryFound, _category, "Found category: ");
        } else if (name == QLatin1String("group")) {
            return _startLevel(State::CategoryFound, State::GroupFound, _group, "Found group: ");
        } else if (name == QLatin1String("parameter")) {
            if (_state != State::GroupFound) {
                return _badlyFormed();
            }
            return _startParameter();
        } else if (name == QLatin1String("parameterTwin")) {
            if (_state != State::GroupFound) {
                return _badlyFormed();
            }
            return _startTwin();
        } else {
            if (_state != State::InParameter) {
                return _badlyFormed();
            }
            // Skipping jumps past the whole subtree with its end tags, so nothing nested in a
            // duplicate can alter the entry that was kept.
            if (_skipping) {
                _xml.skipCurrentElement();
            } else if (!_metaData) {
                qCWarning(PX4ParameterMetaDataLog) << "Internal error";
            } else {
                _parameterDetail(name);
            }
        }
        return true;
    }

    // A category or a group: a named level that needs the version stamp before it.
    bool _startLevel(State expected, State next, QString& levelName, const char* logText)
    {
        // A category needs VersionFound and a group needs CategoryFound. Closing a level restores
        // the state its siblings expect, so any number of categories or groups can follow one
        // another.
        if (_state != expected) {
            return _versionNotFound();
        }
        if (!_xml.attributes().hasAttribute(QLatin1String("name"))) {
            return _badlyFormed();
        }
        levelName = _xml.attributes().value(QLatin1String("name")).toString();
        qCDebug(PX4ParameterMetaDataLog) << logText << levelName;
        _state = next;
        return true;
    }

    // Creates the entry and stores it before its details are read. The details then arrive as
    // separate start elements and are applied through _metaData until the end tag.
    bool _startParameter()
    {
        const QXmlStreamAttributes attributes = _xml.attributes();
        // Name and type are required, and without them the pass ends. A missing default is allowed
        // and reads as an empty string.
        if (!attributes.hasAttribute(QLatin1String("name")) || !attributes.hasAttribute(QLatin1String("type"))) {
            return _badlyFormed();
        }
        const QString name         = attributes.value(QLatin1String("name")).toString();
        const QString typeName     = attributes.value(QLatin1String("type")).toString();
        const QString defaultValue = attributes.value(QLatin1String("default")).toString();
        // Only the exact text counts, as the vehicle's own tooling writes it.
        const bool volatileValue   = attributes.value(QLatin1String("volatile")) == QLatin1String("true");
        // A volatile parameter is made read-only too, whatever its readonly attribute says.
        const bool readOnly        = volatileValue || attributes.value(QLatin1String("readonly")) == QLatin1String("true");
        qCDebug(PX4ParameterMetaDataLog) << "Found parameter name:" << name << " type:" << typeName << " default:" << defaultValue;

        bool unknownType = false;
        const FactMetaData::ValueType_t type = FactMetaData::stringToType(typeName, unknownType);
        if (unknownType) {
            qCWarning(PX4ParameterMetaDataLog) << "Parameter meta data with bad type:" << typeName << " name:" << name;
            // An unknown type ends the whole pass, not just this parameter.
            return false;
        }

        // The state changes before the duplicate check because the children of a duplicate must
        // still find InParameter, or they would be reported as badly formed instead of being
        // skipped.
        _state = State::InParameter;
        if (_isDuplicate(name)) {
            return true;
        }
        _metaData = new FactMetaData(type, _owner);
        _map.insert(name, _metaData);
        // The name is set before the default is handled, since the warning about a bad default
        // prints it.
        _metaData->setName(name);
        _metaData->setCategory(_category);
        _metaData->setGroup(_group);
        _metaData->setReadOnly(readOnly);
        _metaData->setVolatileValue(volatileValue);
        _setDefault(defaultValue);
        return true;
    }

    // A twin is a second parameter that shares the description of the last full parameter in its
    // group. Only the name and, if given, the default are its own; category, group and type come
    // with the copy.
    bool _startTwin()
    {
        const QXmlStreamAttributes attributes = _xml.attributes();
        if (!attributes.hasAttribute(QLatin1String("name"))) {
            return _badlyFormed();
        }
        const QString name         = attributes.value(QLatin1String("name")).toString();
        const QString defaultValue = attributes.value(QLatin1String("default")).toString();
        qCDebug(PX4ParameterMetaDataLog) << "Found parameterTwin name:" << name << " default:" << defaultValue;

        _state = State::InTwin;
        if (_isDuplicate(name)) {
            return true;
        }
        // Several twins may follow one parameter and all copy that parameter, not each other,
        // because the end of a twin leaves _lastParameter alone. With no parameter before it in
        // the group, the twin gets a blank entry and a warning.
        if (_lastParameter) {
            _metaData = new FactMetaData(*_lastParameter, _owner);
        } else {
            qCWarning(PX4ParameterMetaDataLog) << "parameterTwin invalid:" << name;
            _metaData = new FactMetaData(_owner);
        }
        _map.insert(name, _metaData);
        _metaData->setName(name);
        // Without a default attribute this returns early and the twin keeps whatever default the
        // copy brought along.
        _setDefault(defaultValue);
        return true;
    }

    // A name seen before keeps its first entry: the later element and everything
    // inside it are passed over.
    bool _isDuplicate(const QString& name)
    {
        const auto existing = _map.constFind(name);
        if (existing == _map.constEnd()) {
            return false;
        }
        qCWarning(PX4ParameterMetaDataLog) << "Duplicate parameter found:" << name;
        // Pointing at the first entry lets _endElement() record it as _lastParameter, so twins
        // after a duplicate parameter copy the entry that was kept.
        _metaData = existing.value();
        _skipping = true;
        return true;
    }

    void _setDefault(const QString& text)
    {
        // An absent attribute and an empty one look the same here, and both mean that there is no
        // default.
        if (text.isEmpty()) {
            return;
        }
        QVariant value;
        QString  error;
        if (_metaData->convertAndValidateRaw(text, false /* convertOnly */, value, error)) {
            _metaData->setRawDefaultValue(value);
        } else {
            _warnBadDefault(text, error);
        }
    }

    void _warnBadDefault(const QString& text, const QString& error)
    {
        qCWarning(PX4ParameterMetaDataLog) << "Invalid default value, name:" << _metaData->name() << " type:" << int(_metaData->type())
                                           << " default:" << text << " error:" << error;
    }

    // One element inside a parameter.
    void _parameterDetail(const QStringRef& element)
    {
        // Each branch either consumes its element with readElementText() or skipCurrentElement(),
        // or leaves it open so that its children come back through _startElement(). A new branch
        // must do one or the other deliberately.
        FactMetaData* const metaData = _metaData;

        if (element == QLatin1String("short_desc")) {
            // Line breaks become spaces so that the short description stays on one line. The long
            // description keeps its breaks.
            metaData->setShortDescription(_xml.readElementText().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        } else if (element == QLatin1String("long_desc")) {
            metaData->setLongDescription(_xml.readElementText());
        } else if (element == QLatin1String("min") || element == QLatin1String("max")) {
            const bool    isMin = element == QLatin1String("min");
            const QString text  = _xml.readElementText();
            QVariant value;
            QString  error;
            // The limit is converted to the parameter's own type before it is stored. A text that
            // fails is logged and dropped, and reading goes on without that limit.
            if (metaData->convertAndValidateRaw(text, false /* convertOnly */, value, error)) {
                if (isMin) {
                    metaData->setRawMin(value);
                } else {
                    metaData->setRawMax(value);
                }
            } else {
                qCWarning(PX4ParameterMetaDataLog) << (isMin ? "Invalid min value, name:" : "Invalid max value, name:") << metaData->name()
                                                   << " type:" << int(metaData->type()) << (isMin ? " min:" : " max:") << text
                                                   << " error:" << error;
            }
        } else if (element == QLatin1String("unit")) {
            metaData->setRawUnits(_xml.readElementText());
        } else if (element == QLatin1String("decimal")) {
            const QString text = _xml.readElementText();
            bool ok = false;
            // toUInt() refuses signs and fractions, so "3" gives three places while "-1" or "2.5"
            // only logs a warning.
            const uint decimals = text.toUInt(&ok);
            if (ok) {
                metaData->setDecimalPlaces(int(decimals));
            } else {
                qCWarning(PX4ParameterMetaDataLog) << "Invalid decimals value, name:" << metaData->name() << " type:" << int(metaData->type())
                                                   << " decimals:" << text << " error: invalid number";
            }
        } else if (element == QLatin1String("increment")) {
            const QString text = _xml.readElementText();
            bool ok = false;
            const double increment = text.toDouble(&ok);
            if (ok) {
                metaData->setRawIncrement(increment);
            } else {
                qCWarning(PX4ParameterMetaDataLog) << "Invalid value for increment, name:" << metaData->name() << " increment:" << text;
            }
        } else if (element == QLatin1String("reboot_required")) {
            // Surrounding blanks and letter case are ignored here, so " True " counts, unlike the
            // volatile and readonly attributes. Any other text, "1" included, leaves the flag
            // untouched.
            if (_xml.readElementText().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                metaData->setVehicleRebootRequired(true);
            }
        } else if (element == QLatin1String("boolean")) {
            // Values in the parameter's own type, as the vehicle reports them.
            QVariant enabled;
            QVariant disabled;
            metaData->convertRaw(QVariant(1), enabled);
            metaData->convertRaw(QVariant(0), disabled);
            // The reader is no QObject, so it borrows the translation context of
            // PX4ParameterMetaData. Enabled is added before Disabled, which puts 1 ahead of 0 in
            // the entry's list.
            metaData->addEnumInfo(PX4ParameterMetaData::tr("Enabled"), enabled);
            metaData->addEnumInfo(PX4ParameterMetaData::tr("Disabled"), disabled);
        } else if (element == QLatin1String("values") || element == QLatin1String("bitmask")) {
            // Wrappers only: their children are read as if they were direct children.
        } else if (element == QLatin1String("value_group")) {
            // The group name applies to the value elements that follow until the closing tag
            // clears it. A group without a name leaves it empty, and its values are then added
            // ungrouped.
            _valueGroup = _xml.attributes().value(QLatin1String("name")).toString();
        } else if (element == QLatin1String("value")) {
            _addEnumValue();
        } else if (element == QLatin1String("bit")) {
            _addBit();
        } else {
            qCDebug(PX4ParameterMetaDataLog) << "Unknown element in XML: " << element;
            _xml.skipCurrentElement();
        }
    }

    void _addEnumValue()
    {
        // The attribute must be fetched before readElementText(), which moves the reader on to the
        // end tag, where the attributes are gone.
        const QString code  = _xml.attributes().value(QLatin1String("code")).toString();
        const QString label = _xml.readElementText();
        QVariant value;
        QString  error;
        // A code that does not fit the parameter's type or the limits known so far loses only this
        // one choice; the others are still added.
        if (!_metaData->convertAndValidateRaw(code, false /* convertOnly */, value, error)) {
            qCDebug(PX4ParameterMetaDataLog) << "Invalid enum value, name:" << _metaData->name() << " type:" << int(_metaData->type())
                                             << " value:" << code << " error:" << error;
            return;
        }
        if (_valueGroup.isEmpty()) {
            _metaData->addEnumInfo(label, value);
        } else {
            _metaData->addGroupedEnumInfo(_valueGroup, label, value);
        }
    }

    // Adds one labelled bit to the entry's bitmask. Index 3 is stored as the value 1 << 3 = 8,
    // converted to the parameter's type.
    void _addBit()
    {
        bool ok = false;
        const uint index = _xml.attributes().value(QLatin1String("index")).toUInt(&ok);
        const QString label = _xml.readElementText();
        // A missing or non-numeric index drops the bit without a log line. The label has already
        // been read by then, so the reader stands past the element either way.
        if (!ok) {
            return;
        }
        // Bit numbers are one byte wide in the format.
        const uint bit = index & 0xFFu;
        // Bit 30, worth 1073741824, is the highest accepted; bit 31 would no longer fit a signed
        // 32-bit value. The test follows the masking, so an index of 257 has become bit 1 and
        // passes.
        if (bit >= 31) {
            qCWarning(PX4ParameterMetaDataLog) << "Invalid value for bitmask, bit:" << bit;
            return;
        }
        QVariant value;
        QString  error;
        // Unlike enum values, bits are converted with convertOnly set to true.
        if (!_metaData->convertAndValidateRaw(QVariant(1u << bit), true /* convertOnly */, value, error)) {
            qCDebug(PX4ParameterMetaDataLog) << "Invalid bitmask value, name:" << _metaData->name() << " type:" << int(_metaData->type())
                                             << " value:" << (1u << bit) << " error:" << error;
            return;
        }
        // Labels and values are matched by position, so both lists are read, extended by one and
        // written back together.
        QStringList  labels = _metaData->bitmaskStrings();
        QVariantList values = _metaData->bitmaskValues();
        labels.append(label);
        values.append(value);
        _metaData->setBitmaskInfo(labels, values);
    }

    void _endElement()
    {
        const QStringRef name = _xml.name();

        if (name == QLatin1String("parameter_version_minor")) {
            _skipping = false;
        } else if (name == QLatin1String("parameter") || name == QLatin1String("parameterTwin")) {
            // A duplicate is left out here because its entry was already finished when the first
            // element closed.
            if (_metaData && !_skipping) {
                _finishEntry();
            }
            if (name == QLatin1String("parameter")) {
                // This must come before _metaData is reset below, as it is the only place where a
                // following twin gets its source.
                _lastParameter = _metaData;
            }
            _skipping = false;
            _metaData = nullptr;
            _state    = State::GroupFound;
        } else if (name == QLatin1String("category")) {
            _state = State::VersionFound;
        } else if (name == QLatin1String("group")) {
            // Forgetting the parameter here keeps a twin in the next group from copying one that
            // belongs to this group.
            _lastParameter = nullptr;
            _state         = State::CategoryFound;
        } else if (name == QLatin1String("parameters")) {
            _state = State::ParametersFound;
        } else if (name == QLatin1String("value_group")) {
            _valueGroup.clear();
        }
    }

    // Runs once per new entry, at its closing tag, for the work that needs all details. If the
    // pass ends inside an element, that entry stays in the map without this step.
    void _finishEntry()
    {
        // The default was checked against the type's limits when it was read; the
        // file's own limits may have come after it.
        if (_metaData->defaultValueAvailable()) {
            const QVariant defaultValue = _metaData->rawDefaultValue();
            QVariant value;
            QString  error;
            // Only the check matters here and the converted value is discarded. With a default of
            // 5 and a max of 3 read later, a warning is logged and the default stays 5.
            if (!_metaData->convertAndValidateRaw(defaultValue, false /* convertOnly */, value, error)) {
                _warnBadDefault(defaultValue.toString(), error);
            }
        }
        // Details come in any order: pick the unit translator once the entries
        // (which force the identity) are all known.
        if (!_metaData->rawUnits().isEmpty()) {
            _metaData->setBuiltInTranslator();
        }
    }

    QXmlStreamReader&                  _xml;
    const QString&                     _path;
    QObject* const                     _owner;
    FactMetaData::NameToMetaDataMap_t& _map;

    State         _state         = State::None;
    QString       _category;
    QString       _group;
    // Empty means that values are added without a group.
    QString       _valueGroup;
    FactMetaData* _metaData      = nullptr;  // the entry being read
    FactMetaData* _lastParameter = nullptr;  // what a twin in the current group copies
    // Set while the children of a duplicate are passed over.
    bool          _skipping      = false;
};

} // namespace

namespace {
// Counts the living PX4ParameterMetaData objects. Being atomic, it stays correct when objects are
// created or destroyed on different threads.
std::atomic<int> px4ParameterMetaDataInstances { 0 };
}

PX4ParameterMetaData::PX4ParameterMetaData(QObject* parent)
    : QObject(parent)
{
    initPX4ParameterMetaDataResources();
    ++px4ParameterMetaDataInstances;
}

PX4ParameterMetaData::~PX4ParameterMetaData()
{
    --px4ParameterMetaDataInstances;
}

int PX4ParameterMetaData::instanceCount()
{
    return px4ParameterMetaDataInstances.load();
}

// Fills the map from one file, once per object. Failures are only logged, so the caller gets no
// result; lookups then fall back to generic entries.
void PX4ParameterMetaData::loadParameterFactMetaDataFile(const QString& metaDataFile)
{
    if (_parameterMetaDataLoaded) {
        qCWarning(PX4ParameterMetaDataLog) << "Internal error: parameter meta data loaded more than once";
        return;
    }
    // Set before any check, so a failed attempt also uses up the single load and a second call is
    // refused. A retry needs a new object.
    _parameterMetaDataLoaded = true;

    qCDebug(PX4ParameterMetaDataLog) << "Loading parameter meta data:" << metaDataFile;

    if (!QFile::exists(metaDataFile)) {
        qCWarning(PX4ParameterMetaDataLog) << "Internal error: metaDataFile mission" << metaDataFile;
        return;
    }
    QByteArray bytes;
    QString    readError;
    if (!VntXmlLimits::readFile(metaDataFile, VntXmlLimits::maxMetaDataFileBytes, bytes, readError)) {
        qCWarning(PX4ParameterMetaDataLog) << "Internal error: Unable to open parameter file:" << metaDataFile << readError;
        return;
    }

    // The nesting is checked on the raw bytes before the XML reader sees them, so a file nested
    // too deeply adds nothing to the map.
    if (!VntXmlLimits::nestingWithin(bytes)) {
        qCWarning(PX4ParameterMetaDataLog) << "Badly formed XML: nested too deeply" << metaDataFile;
        return;
    }
    QXmlStreamReader xml(bytes);
    if (xml.hasError()) {
        qCWarning(PX4ParameterMetaDataLog) << "Badly formed XML" << xml.errorString();
        return;
    }
    MetaDataFileReader(xml, metaDataFile, this, _mapParameterName2FactMetaData).read();
}

// Returns the entry for a name and does not return null. The type is used only when a generic
// entry has to be made; a known name keeps the type it already has.
FactMetaData* PX4ParameterMetaData::getMetaDataForFact(const QString& name, int vehicleType, FactMetaData::ValueType_t type)
{
    Q_UNUSED(vehicleType)

    const auto found = _mapParameterName2FactMetaData.constFind(name);
    if (found != _mapParameterName2FactMetaData.constEnd()) {
        return found.value();
    }

    qCDebug(PX4ParameterMetaDataLog) << "No metaData for " << name << "using generic metadata";
    FactMetaData* const metaData = new FactMetaData(type, this);
    metaData->setName(name);
    // The text before the first underscore becomes the group, so "ABC_DEF_X" goes to "ABC". A name
    // without an underscore, or starting with one, gets no group from here.
    const int underscore = name.indexOf(QLatin1Char('_'));
    if (underscore > 0) {
        metaData->setGroup(name.left(underscore));
    }
    // Storing the generic entry makes later lookups return the same object. It would also count as
    // the first entry if a file were loaded afterwards, and the file's own element would then be
    // passed over as a duplicate.
    _mapParameterName2FactMetaData.insert(name, metaData);
    return metaData;
}

// Reads the major and minor stamp of a file without loading its parameters. A failure can leave
// one number set and the other at -1, so callers must check both.
void PX4ParameterMetaData::getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    majorVersion = -1;
    minorVersion = -1;
    // The path may name a built-in file and no instance need exist yet, so the resources are
    // registered here as well.
    initPX4ParameterMetaDataResources();

    QFile xmlFile(metaDataFile);
    if (!xmlFile.exists()) {
        _outputFileWarning(metaDataFile, QStringLiteral("Does not exist"), QString());
        return;
    }
    if (!xmlFile.open(QIODevice::ReadOnly)) {
        _outputFileWarning(metaDataFile, QStringLiteral("Unable to open file"), xmlFile.errorString());
        return;
    }

    if (xmlFile.size() > VntXmlLimits::maxMetaDataFileBytes) {
        _outputFileWarning(metaDataFile, QStringLiteral("Badly formed XML"), QStringLiteral("File too large"));
        return;
    }

    // The stamp sits at the top of the file: stream from the file and stop there.
    QXmlStreamReader xml(&xmlFile);
    // Streaming means there is no buffer to check beforehand, so the nesting is watched token by
    // token instead.
    VntXmlLimits::DepthGuard depth;
    if (xml.hasError()) {
        _outputFileWarning(metaDataFile, QStringLiteral("Badly formed XML"), xml.errorString());
        return;
    }

    // Stops as soon as both numbers are known, in whichever order they appear. The rest of the
    // file is not parsed, so errors further down go unnoticed here.
    while (!xml.atEnd() && (majorVersion == -1 || minorVersion == -1)) {
        xml.readNext();
        if (depth.tooDeep(xml)) {
            _outputFileWarning(metaDataFile, QStringLiteral("Badly formed XML"), QStringLiteral("Nested too deeply"));
            return;
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const bool isMajor = xml.name() == QLatin1String("parameter_version_major");
        if (!isMajor && xml.name() != QLatin1String("parameter_version_minor")) {
            continue;
        }
        bool ok = false;
        const int version = xml.readElementText().toInt(&ok);
        // An XML error is tested before the number so that it is reported below as bad XML and not
        // as a failed conversion.
        if (xml.hasError()) {
            break;
        }
        if (!ok) {
            _outputFileWarning(metaDataFile,
                               isMajor ? QStringLiteral("Unable to convert parameter_version_major value to int")
                                       : QStringLiteral("Unable to convert parameter_version_minor value to int"),
                               QString());
            return;
        }
        (isMajor ? majorVersion : minorVersion) = version;
    }

    if (xml.hasError()) {
        _outputFileWarning(metaDataFile, QStringLiteral("Badly formed XML"), xml.errorString());
        return;
    }
    if (majorVersion == -1) {
        _outputFileWarning(metaDataFile, QStringLiteral("parameter_version_major is missing"), QString());
    }
    if (minorVersion == -1) {
        _outputFileWarning(metaDataFile, QStringLiteral("parameter_version_minor tag is missing"), QString());
    }
}

QString PX4ParameterMetaData::internalParameterMetaDataFile()
{
    // Registering the resources first means the returned path can be opened straight away.
    initPX4ParameterMetaDataResources();
    return QString::fromLatin1(PX4MetaDataLanguage::chineseEdition() ? chineseMetaDataFile : englishMetaDataFile);
}

// Prefers the cached file only if it has the same major version and a higher minor one. Against a
// built-in 1.15, a cached 1.16 is used, while 1.15, 1.9 and 2.0 all give the built-in file.
QString PX4ParameterMetaData::metaDataFileToLoad(const QString& cachedMetaDataFile, const QString& internalMetaDataFile)
{
    if (cachedMetaDataFile.isEmpty() || !QFile::exists(cachedMetaDataFile)) {
        return internalMetaDataFile;
    }

    int cachedMajor   = -1;
    int cachedMinor   = -1;
    int internalMajor = -1;
    int internalMinor = -1;
    // A cached file that cannot be read leaves at least one -1, which the test below turns into
    // the built-in file.
    getParameterMetaDataVersionInfo(cachedMetaDataFile, cachedMajor, cachedMinor);
    getParameterMetaDataVersionInfo(internalMetaDataFile, internalMajor, internalMinor);

    // Another major version is another parameter set: its names need not match
    // this firmware's, so only a newer edition of the same set replaces ours.
    const bool usable = cachedMajor != -1 && cachedMinor != -1 && cachedMajor == internalMajor && cachedMinor > internalMinor;
    qCDebug(PX4ParameterMetaDataLog) << "Cached parameter meta data" << cachedMetaDataFile << cachedMajor << cachedMinor
                                     << "built-in" << internalMajor << internalMinor << (usable ? "using cached" : "using built-in");
    return usable ? cachedMetaDataFile : internalMetaDataFile;
}

void PX4ParameterMetaData::_outputFileWarning(const QString& metaDataFile, const QString& message, const QString& detail)
{
    // The three-string form of arg() fills all places in one pass, so a percent sign followed by a
    // digit in the path is not taken for a placeholder. An empty detail leaves the text after
    // "error:" blank.
    qCWarning(PX4ParameterMetaDataLog).noquote()
        << QStringLiteral("Internal Error: Parameter meta data file '%1'. %2. error: %3").arg(metaDataFile, message, detail);
}
