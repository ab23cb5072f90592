/*
 * Picks the reader for a shape file by the end of its name: KML goes to KMLHelper, SHP to
 * SHPFileHelper. The filter texts for file dialogs are built from the same two extensions.
 */
#include "ShapeFileHelper.h"

#include "KMLHelper.h"
#include "SHPFileHelper.h"

namespace {

const int shapeTypeMetaTypeId = qRegisterMetaType<ShapeFileHelper::ShapeType>("ShapeFileHelper::ShapeType");

} // namespace

ShapeFileHelper::ShapeFileHelper(QObject* parent)
    : QObject(parent)
{
    Q_UNUSED(shapeTypeMetaTypeId)
}

QStringList ShapeFileHelper::fileDialogKMLFilters() const
{
    return QStringList(tr("KML Files (*.%1)").arg(QLatin1String(kmlFileExtension)));
}

QStringList ShapeFileHelper::fileDialogKMLOrSHPFilters() const
{
    return QStringList(tr("KML/SHP Files (*.%1 *.%2)").arg(QLatin1String(kmlFileExtension), QLatin1String(shpFileExtension)));
}

// True means KML and false SHP, but an unsupported file also returns true, so the result counts
// only while errorString is empty.
bool ShapeFileHelper::_validateSupportedFile(const QString& file, QString& errorString)
{
    errorString.clear();
    if (file.endsWith(QLatin1String(kmlFileExtension))) {
        return true;
    }
    if (file.endsWith(QLatin1String(shpFileExtension))) {
        return false;
    }
    errorString = QStringLiteral("Shape file load failed. %1")
                      .arg(tr("Unsupported file type. Only .%1 and .%2 are supported.")
                               .arg(QLatin1String(kmlFileExtension), QLatin1String(shpFileExtension)));
    return true;
}

QVariantList ShapeFileHelper::determineShapeType(const QString& file)
{
    QString errorString;
    ShapeType shapeType = Error;
    const bool isKML = _validateSupportedFile(file, errorString);
    if (errorString.isEmpty()) {
        shapeType = isKML ? KMLHelper::determineShapeType(file, errorString)
                          : SHPFileHelper::determineShapeType(file, errorString);
    }
    // Two entries in fixed order: the type, which stays Error for an unsupported file, then the
    // reason.
    return { QVariant::fromValue(shapeType), errorString };
}
