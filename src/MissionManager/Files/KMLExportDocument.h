#pragma once

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QGeoCoordinate>
#include <QString>

// A KML 2.2 document being written: the XML declaration, the "kml" root and
// its "Document" element with the document's name and the balloon style every
// placemark description uses. Exporters append their placemarks and styles to
// the Document element and write the text themselves (toString).
//
// Elements are created without namespace; only the root names the KML one.
class KMLExportDocument : public QDomDocument
{
public:
    explicit KMLExportDocument(const QString& name);

    // A new "Placemark" with its name and visibility, appended to the Document
    // element; the caller adds geometry, style and description.
    QDomElement addPlacemark(const QString& name);

    // Appends a camera view ("LookAt") on coordinate to parent.
    void addLookAt(QDomElement& parent, const QGeoCoordinate& coordinate);

    // "longitude,latitude,altitude" with 7, 7 and 2 decimals; a missing
    // altitude is written as 0.
    static QString kmlCoordString(const QGeoCoordinate& coordinate);
    // KML's aabbggrr colour text; opacity from 0 to 1.
    static QString kmlColorString(const QColor& color, double opacity = 1.0);

    // A new element holding text, appended to parent.
    QDomElement addTextElement(QDomElement& parent, const QString& name, const QString& text);

    // Derived documents and callers add their own elements here.
    QDomElement& rootDocumentElement() { return _rootDocumentElement; }

    static constexpr const char* balloonStyleName = "BalloonStyle";

protected:
    QDomElement _rootDocumentElement;
};
