/*
 * Reads an ArduPilot parameter description from XML into raw text records and turns single records
 * into typed FactMetaData on request. Loading walks the document with a stack of states and files
 * each parameter under its vehicle kind or under the common library category, all in
 * _vehicleRecords. getMetaDataForFact then looks a name up there, the vehicle's own records first,
 * and converts the stored texts to the type asked for. Loading has to come first, since a lookup
 * in empty records yields only generic metadata.
 */
#include "APMParameterMetaData.h"

#include "VntLoggingCategory.h"

#include <QFile>
#include <QRegularExpression>
#include <QStack>
#include <QXmlStreamReader>

// Progress for each element goes to the verbose category. The plain one carries the loads,
// duplicates, malformed input and values that could not be used.
VNT_LOGGING_CATEGORY(APMParameterMetaDataLog, "APMParameterMetaDataLog")
VNT_LOGGING_CATEGORY(APMParameterMetaDataVerboseLog, "APMParameterMetaDataVerboseLog")

namespace {

// The key under which library blocks are filed; getMetaDataForFact falls back to it when the
// vehicle's own records lack a name.
const QString librariesCategory = QStringLiteral("libraries");
// Serves both as the block name of older files and as the answer of categoryForVehicleType for
// rovers and boats, so the two uses must stay equal.
const QString roverCategory     = QStringLiteral("APMrover2");

// Block names of the vehicle kinds. Newer rover files name their block
// "Rover" (the rover sources were renamed); it is filed with the older
// "APMrover2" records so that rovers find it.
const QRegularExpression& vehicleBlockPattern()
{
    static const QRegularExpression pattern(QStringLiteral("ArduCopter|ArduPlane|APMrover2|ArduSub|AntennaTracker|Rover"));
    return pattern;
}

QString categoryOfBlock(const QString& blockName)
{
    return blockName == QLatin1String("Rover") ? roverCategory : blockName;
}

} // namespace

// Outside any namespace: the resource initialiser is a global function.
static void initParameterMetaDataResources()
{
    // Q_INIT_RESOURCE is needed for resources in a static library, where the linker may drop their
    // automatic registration. Without it the metadata files could not be opened by their resource
    // paths.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(APMParameterMetaData);
        done = true;
    }
}

// Takes the part before the first underscore and strips its trailing digits, so that numbered
// instances share a group: RC10_MIN gives RC10 and then RC. A name without an underscore is used
// whole, and a first part made only of digits gives an empty group.
QString APMParameterMetaData::groupFromParameterName(const QString& name)
{
    QString group = name.split(QLatin1Char('_')).first();
    while (!group.isEmpty() && group.back().isDigit()) {
        group.chop(1);
    }
    return group;
}

// Gives the category that getMetaDataForFact searches first for a MAV_TYPE. VTOL types share the
// plane's records, helicopters the copter's and boats the rover's.
QString APMParameterMetaData::categoryForVehicleType(int vehicleType)
{
    switch (vehicleType) {
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_VTOL_DUOROTOR:
    case MAV_TYPE_VTOL_QUADROTOR:
    case MAV_TYPE_VTOL_TILTROTOR:
    case MAV_TYPE_VTOL_RESERVED2:
    case MAV_TYPE_VTOL_RESERVED3:
    case MAV_TYPE_VTOL_RESERVED4:
    case MAV_TYPE_VTOL_RESERVED5:
        return QStringLiteral("ArduPlane");
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        return QStringLiteral("ArduCopter");
    case MAV_TYPE_ANTENNA_TRACKER:
        return QStringLiteral("Antenna Tracker");
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_SURFACE_BOAT:
        return roverCategory;
    case MAV_TYPE_SUBMARINE:
        return QStringLiteral("ArduSub");
    default:
        // An unlisted type finds no vehicle records under this empty category, so only library
        // parameters are described for it.
        return QString();
    }
}

void APMParameterMetaData::loadParameterFactMetaDataFile(const QString& metaDataFile)
{
    // One object holds one file: later calls return here, even with another file name.
    if (_parameterMetaDataLoaded) {
        return;
    }
    // Set before reading starts, so a file that is missing or malformed is not tried again by this
    // object.
    _parameterMetaDataLoaded = true;
    initParameterMetaDataResources();

    qCDebug(APMParameterMetaDataLog) << "Loading parameter meta data:" << metaDataFile;

    // Stays empty when the file cannot be opened. The reader then stops with a premature end of
    // document, which is logged after the loop.
    QByteArray contents;
    QFile file(metaDataFile);
    if (file.open(QIODevice::ReadOnly)) {
        contents = file.readAll();
        file.close();
    }
    QXmlStreamReader xml(contents);

    // The elements still open, outermost first: none, paramfile, then vehicles or libraries, then
    // a parameters block, then a param. Each start tag is checked against the top entry. Most
    // misplaced tags end the load, and the records read up to that point stay in use.
    QStack<int>                 states;
    QString                     currentCategory;
    APMFactMetaDataRaw*         rawMetaData = nullptr;
    QMap<QString, QStringList>  groupMembers;   // group -> names first seen in the current block
    // This bottom entry is never popped, so top() has something to return even when a file has
    // surplus end tags.
    states.push(XmlStateNone);

    while (!xml.atEnd()) {
        if (xml.isStartElement()) {
            const QString elementName = xml.name().toString();

            if (elementName == QLatin1String("paramfile")) {
                if (states.top() != XmlStateNone) {
                    qCWarning(APMParameterMetaDataLog) << "Badly formed XML, paramfile matched";
                }
                states.push(XmlStateParamFileFound);
            } else if (elementName == QLatin1String("vehicles")) {
                if (states.top() != XmlStateParamFileFound) {
                    qCWarning(APMParameterMetaDataLog) << "Badly formed XML, vehicles matched";
                    return;
                }
                states.push(XmlStateFoundVehicles);
            } else if (elementName == QLatin1String("libraries")) {
                if (states.top() != XmlStateParamFileFound) {
                    qCWarning(APMParameterMetaDataLog) << "Badly formed XML, libraries matched";
                    return;
                }
                currentCategory = librariesCategory;
                states.push(XmlStateFoundLibraries);
            } else if (elementName == QLatin1String("parameters")) {
                if (states.top() != XmlStateFoundVehicles && states.top() != XmlStateFoundLibraries) {
                    qCWarning(APMParameterMetaDataLog) << "Badly formed XML, parameters matched"
                                                       << "but we don't have proper vehicle or libraries yet";
                    return;
                }
                if (xml.attributes().hasAttribute(QLatin1String("name"))) {
                    const QString blockName = xml.attributes().value(QLatin1String("name")).toString();
                    const QRegularExpressionMatch match = vehicleBlockPattern().match(blockName);
                    if (match.hasMatch()) {
                        currentCategory = categoryOfBlock(blockName);
                        states.push(XmlStateFoundParameters);
                    } else if (states.top() == XmlStateFoundLibraries) {
                        // Every library block shares the current category.
                        states.push(XmlStateFoundParameters);
                    } else {
                        qCDebug(APMParameterMetaDataVerboseLog) << "not interested in this block of parameters, skipping:" << blockName;
                        // The skip stops on the block's end tag, and the readNext at the foot of
                        // the loop moves past it. The end-tag branch below thus never sees a
                        // skipped block, which matters because no state was pushed for it and a
                        // pop there would remove the enclosing one.
                        if (!skipParameterBlock(xml)) {
                            qCWarning(APMParameterMetaDataLog) << "something wrong with the xml, skip of the xml failed";
                            return;
                        }
                    }
                }
            } else if (elementName == QLatin1String("param")) {
                if (states.top() != XmlStateFoundParameters) {
                    qCWarning(APMParameterMetaDataLog) << "Badly formed XML, element param matched"
                                                       << "while we are not yet in parameters";
                    return;
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QLatin1String("name"))) {
                    qCWarning(APMParameterMetaDataLog) << "Badly formed XML, parameter attribute name missing";
                    return;
                }
                QString name = attributes.value(QLatin1String("name")).toString();
                // Names may carry a prefix, as in ArduCopter:RATE_P. Only the part after the last
                // colon is kept, because lookups use the bare parameter name.
                if (name.contains(QLatin1Char(':'))) {
                    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
                }
                const QString group            = groupFromParameterName(name);
                const QString category         = attributes.value(QLatin1String("user")).toString();
                const QString shortDescription = attributes.value(QLatin1String("humanName")).toString();
                const QString longDescription  = attributes.value(QLatin1String("documentation")).toString();
                qCDebug(APMParameterMetaDataVerboseLog) << "Found parameter name:" << name << "short Desc:" << shortDescription
                                                        << "longDescription:" << longDescription << "category: " << category
                                                        << "group: " << group;

                RecordMap& records = _vehicleRecords[currentCategory];
                // A name defined again in the same category reuses its record, so the new
                // definition is laid over the old one rather than replacing the object.
                if (records.contains(name)) {
                    qCDebug(APMParameterMetaDataLog) << "Duplicate parameter found:" << name;
                    rawMetaData = records.value(name);
                } else {
                    // The record is given this object as its parent and so lives as long as the
                    // metadata object; the maps hold plain pointers to it.
                    rawMetaData = new APMFactMetaDataRaw(this);
                    records.insert(name, rawMetaData);
                    // Only first sightings are listed, so a parameter defined twice still counts
                    // as one member when single-member groups are looked for.
                    groupMembers[group].append(name);
                }
                qCDebug(APMParameterMetaDataVerboseLog) << "inserting metadata for field" << name;
                rawMetaData->name = name;
                // A repeated definition without a user attribute keeps the category found earlier.
                // The descriptions below are replaced in any case, even by empty ones.
                if (!category.isEmpty()) {
                    rawMetaData->category = category;
                }
                rawMetaData->group            = group;
                rawMetaData->shortDescription = shortDescription;
                rawMetaData->longDescription  = longDescription;
                states.push(XmlStateFoundParameter);
            } else {
                if (states.top() != XmlStateFoundParameter) {
                    qCWarning(APMParameterMetaDataLog) << "Badly formed XML, while reading parameter fields wrong state";
                    return;
                }
                // Reads up to the param's end tag, which the loop then handles.
                parseParameterAttributes(xml, rawMetaData);
                // Skips the readNext below. Reading on here would step over the param's end tag,
                // and the state pushed for the param would never be popped.
                continue;
            }
        } else if (xml.isEndElement()) {
            const QString elementName = xml.name().toString();
            if (elementName == QLatin1String("param")) {
                if (states.top() == XmlStateFoundParameter) {
                    qCDebug(APMParameterMetaDataVerboseLog) << "done loading parameter";
                    rawMetaData = nullptr;
                    states.pop();
                }
            } else if (elementName == QLatin1String("parameters")) {
                qCDebug(APMParameterMetaDataVerboseLog) << "end of parameters for category: " << currentCategory;
                // Runs while groupMembers still describes the block just ended and currentCategory
                // still names its records. Groups are therefore judged block by block, not over
                // the whole file.
                moveSingletonGroupsToMisc(_vehicleRecords[currentCategory], groupMembers);
                groupMembers.clear();
                if (states.count() > 1) {
                    states.pop();
                }
            } else if (elementName == QLatin1String("vehicles")) {
                qCDebug(APMParameterMetaDataVerboseLog) << "vehicles end here, libraries will follow";
                // Back to the paramfile state, which the libraries start tag requires.
                if (states.count() > 1) {
                    states.pop();
                }
            }
        }
        xml.readNext();
    }

    // Reached when the loop ends, at the end of the document or at an error. Records completed
    // before an error remain available.
    if (xml.hasError()) {
        qCWarning(APMParameterMetaDataLog) << "Badly formed XML, reading failed: " << xml.errorString();
    }
}

// Reads ahead from a block's start tag to the next parameters end tag and leaves the reader on it.
// False means the document ended, or broke off with an error, before that tag came.
bool APMParameterMetaData::skipParameterBlock(QXmlStreamReader& xml)
{
    const QString blockEnd = QStringLiteral("parameters");
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == blockEnd) {
            return true;
        }
    }
    return false;
}

// Splits a range text into minimum and maximum by trying a blank, then "to", then a hyphen, and
// takes the first separator that gives exactly two parts. The blank comes first so that "-10 10"
// keeps its minus sign. "0 to 100" has three parts by blanks and is split at "to". When all three
// fail, the record keeps the bounds it had.
void APMParameterMetaData::parseRange(const QString& text, APMFactMetaDataRaw* rawMetaData)
{
    const QString trimmed = text.trimmed();
    QStringList bounds = trimmed.split(QLatin1Char(' '));
    if (bounds.count() != 2) {
        qCDebug(APMParameterMetaDataVerboseLog) << "space seperator didn't work',trying 'to' separator";
        bounds = trimmed.split(QStringLiteral("to"));
        if (bounds.count() != 2) {
            qCDebug(APMParameterMetaDataVerboseLog) << " 'to' seperaator didn't work', trying '-' as seperator";
            bounds = trimmed.split(QLatin1Char('-'));
            if (bounds.count() != 2) {
                qCDebug(APMParameterMetaDataLog) << "something wrong with range, all three separators have failed" << trimmed;
                return;
            }
        }
    }
    // Cuts off anything after the number, such as a unit: "0 to 100 cm" splits into "0 " and " 100
    // cm", which become 0 and 100.
    const auto bound = [](const QString& part) {
        const QString value = part.trimmed();
        const int blank = value.indexOf(QLatin1Char(' '));
        return blank < 0 ? value : value.left(blank);
    };
    rawMetaData->min = bound(bounds[0]);
    rawMetaData->max = bound(bounds[1]);
    qCDebug(APMParameterMetaDataVerboseLog) << "read field parameter " << "min: " << rawMetaData->min << "max: " << rawMetaData->max;
}

// Adds the bits of a text such as "0:Roll,1:Pitch" to the record, as pairs of bit number and name.
// The numbers stay text here and become masks in getMetaDataForFact.
void APMParameterMetaData::parseBitmask(const QString& text, APMFactMetaDataRaw* rawMetaData)
{
    qCDebug(APMParameterMetaDataVerboseLog) << "read Bitmask: " << text;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList pair = item.split(QLatin1Char(':'));
        if (pair.count() != 2) {
            qCDebug(APMParameterMetaDataLog) << "parse error: bitmask:" << text << "pair count:" << pair.count();
            // One item without exactly one colon discards the whole mask, including bits from an
            // earlier definition, so a partial list of bits is never shown. An empty text ends
            // here too.
            rawMetaData->bitmask.clear();
            return;
        }
        // A parameter defined twice (two libraries of one file) names its bits
        // again: each bit is listed once, the first name kept.
        bool known = false;
        for (const APMFactMetaDataRaw::Pair& existing : qAsConst(rawMetaData->bitmask)) {
            known = known || existing.first.trimmed() == pair[0].trimmed();
        }
        if (!known) {
            rawMetaData->bitmask.append(APMFactMetaDataRaw::Pair(pair[0], pair[1]));
        }
    }
}

// Expects the reader on the first element inside a param and leaves it on the param's end tag, or
// where the document ended or failed. The result is true in every case, so errors have to be read
// from the reader itself.
bool APMParameterMetaData::parseParameterAttributes(QXmlStreamReader& xml, APMFactMetaDataRaw* rawMetaData)
{
    QList<APMFactMetaDataRaw::Pair> values;
    const QString paramEnd = QStringLiteral("param");

    while (!(xml.isEndElement() && xml.name() == paramEnd) && !xml.atEnd() && !xml.hasError()) {
        if (xml.isStartElement()) {
            const QString elementName = xml.name().toString();
            if (elementName == QLatin1String("field")) {
                const QString fieldName = xml.attributes().value(QLatin1String("name")).toString();
                if (fieldName == QLatin1String("Range")) {
                    // readElementText moves the reader to the field's end tag, so the readNext at
                    // the foot of the loop goes on with what follows the field.
                    parseRange(xml.readElementText(), rawMetaData);
                } else if (fieldName == QLatin1String("Increment")) {
                    rawMetaData->incrementSize = xml.readElementText();
                    qCDebug(APMParameterMetaDataVerboseLog) << "read Increment: " << rawMetaData->incrementSize;
                } else if (fieldName == QLatin1String("Units")) {
                    rawMetaData->units = xml.readElementText();
                    qCDebug(APMParameterMetaDataVerboseLog) << "read Units: " << rawMetaData->units;
                } else if (fieldName == QLatin1String("Bitmask")) {
                    parseBitmask(xml.readElementText(), rawMetaData);
                } else if (fieldName == QLatin1String("RebootRequired")) {
                    // Only the word true, in upper or lower case, sets the flag. Nothing clears
                    // it, so a parameter defined twice needs a reboot if either definition says
                    // so.
                    if (xml.readElementText().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                        rawMetaData->rebootRequired = true;
                    }
                }
            } else if (elementName == QLatin1String("values")) {
                // The value elements follow.
            } else if (elementName == QLatin1String("value")) {
                // The code must be taken before the text: readElementText moves on to the end tag,
                // where the attributes are gone.
                const QString code        = xml.attributes().value(QLatin1String("code")).toString();
                const QString description = xml.readElementText();
                qCDebug(APMParameterMetaDataVerboseLog) << "read value parameter " << "value desc: " << description << "code: " << code;
                values.append(APMFactMetaDataRaw::Pair(code, description));
            } else {
                qCWarning(APMParameterMetaDataLog) << "Unknown parameter element in XML: " << elementName;
            }
        }
        xml.readNext();
    }
    // Handed over once the list is complete: a record sharing the list while
    // values are still appended would make each append copy it whole, and
    // the longest enumerations (over a hundred values) would take time
    // growing with the square of their length, on the GUI thread, while a
    // vehicle waits for answers.
    if (!values.isEmpty()) {
        rawMetaData->values = values;
    }
    return true;
}

// Files a parameter under Misc when it is the only one of its group in the block, which avoids a
// group for a single entry. With RC_MIN, RC_MAX and FOO_BAR in a block, RC keeps its two members
// and FOO_BAR moves.
void APMParameterMetaData::moveSingletonGroupsToMisc(RecordMap& records, const QMap<QString, QStringList>& groupMembers)
{
    for (auto it = groupMembers.cbegin(); it != groupMembers.cend(); ++it) {
        if (it.value().count() == 1) {
            if (APMFactMetaDataRaw* record = records.value(it.value().first())) {
                record->group = QStringLiteral("Misc");
            }
        }
    }
}

// Builds the metadata of one parameter in the given value type. Optional texts that are empty are
// not passed on, and one that cannot be converted is logged and left out, so a poor record still
// gives a usable object.
FactMetaData* APMParameterMetaData::getMetaDataForFact(const QString& name, int vehicleType, FactMetaData::ValueType_t type)
{
    const QString category = categoryForVehicleType(vehicleType);
    APMFactMetaDataRaw* rawMetaData = _vehicleRecords.value(category).value(name, nullptr);
    // The vehicle's own definition wins over a library one of the same name; the two are not
    // merged.
    if (!rawMetaData) {
        rawMetaData = _vehicleRecords.value(librariesCategory).value(name, nullptr);
    }

    // Each call makes a new object with this one as its parent, so it goes away with the metadata
    // object at the latest.
    auto* metaData = new FactMetaData(type, this);

    if (!rawMetaData) {
        // A parameter the file does not describe is still grouped by its name, next to its
        // described relatives.
        metaData->setCategory(QStringLiteral("Advanced"));
        metaData->setGroup(groupFromParameterName(name));
        qCDebug(APMParameterMetaDataLog) << "No metaData for " << name << "using generic metadata";
        return metaData;
    }

    metaData->setName(rawMetaData->name);
    if (!rawMetaData->category.isEmpty()) {
        metaData->setCategory(rawMetaData->category);
    }
    metaData->setGroup(rawMetaData->group);
    metaData->setVehicleRebootRequired(rawMetaData->rebootRequired);
    if (!rawMetaData->shortDescription.isEmpty()) {
        metaData->setShortDescription(rawMetaData->shortDescription);
    }
    if (!rawMetaData->longDescription.isEmpty()) {
        metaData->setLongDescription(rawMetaData->longDescription);
    }
    if (!rawMetaData->units.isEmpty()) {
        metaData->setRawUnits(rawMetaData->units);
    }

    QVariant typedValue;
    QString  errorString;
    if (!rawMetaData->min.isEmpty()) {
        // The two bounds are handled separately: if one does not convert to the type, it is left
        // unset and the other still applies.
        if (metaData->convertAndValidateRaw(rawMetaData->min, false /* validate */, typedValue, errorString)) {
            metaData->setRawMin(typedValue);
        } else {
            qCDebug(APMParameterMetaDataLog) << "Invalid min value, name:" << name << " type:" << type << " min:" << rawMetaData->min
                                             << " error:" << errorString;
        }
    }
    if (!rawMetaData->max.isEmpty()) {
        if (metaData->convertAndValidateRaw(rawMetaData->max, false /* validate */, typedValue, errorString)) {
            metaData->setRawMax(typedValue);
        } else {
            qCDebug(APMParameterMetaDataLog) << "Invalid max value, name:" << name << " type:" << type << " max:" << rawMetaData->max
                                             << " error:" << errorString;
        }
    }

    if (!rawMetaData->values.isEmpty()) {
        QStringList  enumStrings;
        QVariantList enumValues;
        bool         valid = true;
        for (const APMFactMetaDataRaw::Pair& value : rawMetaData->values) {
            if (!metaData->convertAndValidateRaw(value.first, false /* validate */, typedValue, errorString)) {
                qCDebug(APMParameterMetaDataLog) << "Invalid enum value, name:" << name << " type:" << type << " value:" << value.first
                                                 << " error:" << errorString;
                // One value that does not convert drops the whole list. Names and values are
                // matched by position, and a shortened list would hide choices the vehicle knows.
                valid = false;
                break;
            }
            enumValues.append(typedValue);
            enumStrings.append(value.second);
        }
        if (valid) {
            metaData->setEnumInfo(enumStrings, enumValues);
        }
    }

    if (!rawMetaData->bitmask.isEmpty()) {
        QStringList  bitmaskStrings;
        QVariantList bitmaskValues;
        bool         valid = true;
        for (const APMFactMetaDataRaw::Pair& bitmask : rawMetaData->bitmask) {
            // The conversion result is checked only after the switch. A text that is no number
            // gives bit 0 in the meantime, and that mask is thrown away below.
            bool ok = false;
            const unsigned int bit      = bitmask.first.toUInt(&ok);
            // Bit 3 becomes the mask 8. The modulo keeps the shift count below 32, as a shift by
            // the full width of the type is undefined.
            const quint32      bitValue = 1u << (bit % 32);
            QVariant           rawValue;
            // The mask is narrowed to the width of a signed type so that its top bit takes the
            // negative value such a parameter really holds: bit 7 is 128, which does not fit an
            // int8, and becomes -128. Unsigned types keep 128.
            switch (type) {
            case FactMetaData::valueTypeInt8:   rawValue = static_cast<int>(static_cast<qint8>(bitValue));  break;
            case FactMetaData::valueTypeInt16:  rawValue = static_cast<int>(static_cast<qint16>(bitValue)); break;
            case FactMetaData::valueTypeInt32:
            case FactMetaData::valueTypeInt64:  rawValue = static_cast<qint32>(bitValue); break;
            case FactMetaData::valueTypeUint8:
            case FactMetaData::valueTypeUint16:
            case FactMetaData::valueTypeUint32:
            case FactMetaData::valueTypeUint64: rawValue = static_cast<quint32>(bitValue); break;
            default:
                qCDebug(APMParameterMetaDataLog) << "Invalid type for bitmask, name:" << name << " type:" << type;
                break;
            }
            if (!ok) {
                qCDebug(APMParameterMetaDataLog) << "Invalid bitmask value, name:" << name << " type:" << type << " value:" << bitValue
                                                 << " error: toUInt failed";
                valid = false;
                break;
            }
            if (!metaData->convertAndValidateRaw(rawValue, false /* validate */, typedValue, errorString)) {
                qCDebug(APMParameterMetaDataLog) << "Invalid bitmask value, name:" << name << " type:" << type << " value:" << rawValue
                                                 << " error:" << errorString;
                // As with the enumeration, one bad bit drops the whole mask, and the parameter is
                // then left without bit names.
                valid = false;
                break;
            }
            bitmaskValues.append(typedValue);
            bitmaskStrings.append(bitmask.second);
        }
        if (valid) {
            metaData->setBitmaskInfo(bitmaskStrings, bitmaskValues);
        }
    }

    if (!rawMetaData->incrementSize.isEmpty()) {
        bool ok = false;
        // The step is read as a double whatever the parameter's type; a text with anything but a
        // number in it leaves the increment unset.
        const double increment = rawMetaData->incrementSize.toDouble(&ok);
        if (ok) {
            metaData->setRawIncrement(increment);
        } else {
            qCDebug(APMParameterMetaDataLog) << "Invalid value for increment, name:" << name << " increment:" << rawMetaData->incrementSize;
        }
    }

    // PID gains are small and finely tuned.
    if ((name.endsWith(QLatin1String("_P")) || name.endsWith(QLatin1String("_I")) || name.endsWith(QLatin1String("_D")))
        && (type == FactMetaData::valueTypeFloat || type == FactMetaData::valueTypeDouble)) {
        // Applies to floating-point parameters with a record only; those without one returned
        // earlier with generic metadata.
        metaData->setDecimalPlaces(6);
    }

    return metaData;
}

void APMParameterMetaData::getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    // Set first, so both parts read -1 when the file name carries no version.
    majorVersion = -1;
    minorVersion = -1;

    // The whole name has to match and end in two single digits, as in Name.3.5.xml. A two-digit
    // part, as in Name.4.10.xml, does not match and leaves both results at -1 with a warning.
    static const QRegularExpression regExp(QRegularExpression::anchoredPattern(QStringLiteral(".*\\.(\\d)\\.(\\d)\\.xml")));
    const QRegularExpressionMatch match = regExp.match(metaDataFile);
    if (match.hasMatch() && match.lastCapturedIndex() == 2) {
        majorVersion = match.captured(2).toInt();
        minorVersion = 0;
    } else {
        qWarning() << QStringLiteral("Unable to parse version from parameter meta data file name: '%1'").arg(metaDataFile);
    }
}
