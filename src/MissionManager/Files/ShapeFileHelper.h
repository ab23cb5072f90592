#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

// The front door to shape import for QML and the map shapes: tells from a file
// name whether a file is supported and whether it is KML, which shape a file
// holds, and the file-dialog filters of the shape editors. Stateless; each QML
// engine gets its own instance.
class ShapeFileHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList fileDialogKMLFilters      READ fileDialogKMLFilters      CONSTANT)
    Q_PROPERTY(QStringList fileDialogKMLOrSHPFilters READ fileDialogKMLOrSHPFilters CONSTANT)

public:
    enum ShapeType {
        Polygon,    // the file holds a polygon
        Polyline,   // the file holds a line
        Error,      // unsupported or unreadable: the error text says why
    };
    Q_ENUM(ShapeType)

    explicit ShapeFileHelper(QObject* parent = nullptr);

    QStringList fileDialogKMLFilters() const;
    QStringList fileDialogKMLOrSHPFilters() const;

    // [ShapeType, error text (empty when none)].
    Q_INVOKABLE QVariantList determineShapeType(const QString& file);

    // True for a KML file name. Sets errorString for a name that is neither
    // KML nor a shape file (and then answers true): callers look at the error
    // first. Case-sensitive; looks only at the end of the name.
    static bool _validateSupportedFile(const QString& file, QString& errorString);

    static constexpr const char* kmlFileExtension = "kml";
    static constexpr const char* shpFileExtension = "shp";
};

Q_DECLARE_METATYPE(ShapeFileHelper::ShapeType)
