/*
 * Builds a KML tree in memory on top of QDomDocument. The constructor lays down the fixed frame
 * and keeps the Document element, to which addPlacemark attaches its elements; addTextElement
 * makes the text-holding children throughout. A QDomElement is a handle to a shared node, so an
 * element returned by these methods can still be filled after it has been attached. The static
 * helpers only format text and don't touch the tree.
 */
#include "KMLExportDocument.h"

#include <cmath>

namespace {

const char* const kmlNamespace = "http://www.opengis.net/kml/2.2";

// Pads to two digits, so 5 gives "05" and 255 gives "ff". The value must lie within 0 to 255: a
// third digit would shift the other channels in the colour text.
QString twoHexDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toLower();
}

} // namespace

// The XML declaration is appended before the root, as XML requires it at the very start.
KMLExportDocument::KMLExportDocument(const QString& name)
{
    appendChild(createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));

    QDomElement kmlElement = createElement(QStringLiteral("kml"));
    kmlElement.setAttribute(QStringLiteral("xmlns"), QString::fromLatin1(kmlNamespace));
    appendChild(kmlElement);

    _rootDocumentElement = createElement(QStringLiteral("Document"));
    kmlElement.appendChild(_rootDocumentElement);

    addTextElement(_rootDocumentElement, QStringLiteral("name"), name);
    addTextElement(_rootDocumentElement, QStringLiteral("open"), QStringLiteral("1"));

    QDomElement styleElement = createElement(QStringLiteral("Style"));
    styleElement.setAttribute(QStringLiteral("id"), QString::fromLatin1(balloonStyleName));
    QDomElement balloonStyleElement = createElement(QStringLiteral("BalloonStyle"));
    // KML viewers replace this marker with the description of the placemark whose balloon is open.
    addTextElement(balloonStyleElement, QStringLiteral("text"), QStringLiteral("$[description]"));
    styleElement.appendChild(balloonStyleElement);
    _rootDocumentElement.appendChild(styleElement);
}

// The text goes in as a text node, so characters such as & and < are escaped when the document is
// written out.
QDomElement KMLExportDocument::addTextElement(QDomElement& parent, const QString& name, const QString& text)
{
    QDomElement element = createElement(name);
    element.appendChild(createTextNode(text));
    parent.appendChild(element);
    return element;
}

QDomElement KMLExportDocument::addPlacemark(const QString& name)
{
    QDomElement placemarkElement = createElement(QStringLiteral("Placemark"));
    _rootDocumentElement.appendChild(placemarkElement);
    addTextElement(placemarkElement, QStringLiteral("name"), name);
    addTextElement(placemarkElement, QStringLiteral("visibility"), QStringLiteral("1"));
    return placemarkElement;
}

void KMLExportDocument::addLookAt(QDomElement& parent, const QGeoCoordinate& coordinate)
{
    QDomElement lookAtElement = createElement(QStringLiteral("LookAt"));
    addTextElement(lookAtElement, QStringLiteral("latitude"), QString::number(coordinate.latitude(), 'f', 7));
    addTextElement(lookAtElement, QStringLiteral("longitude"), QString::number(coordinate.longitude(), 'f', 7));
    addTextElement(lookAtElement, QStringLiteral("altitude"), QString::number(coordinate.altitude(), 'f', 2));
    addTextElement(lookAtElement, QStringLiteral("heading"), QStringLiteral("-100"));
    addTextElement(lookAtElement, QStringLiteral("tilt"), QStringLiteral("45"));
    addTextElement(lookAtElement, QStringLiteral("range"), QStringLiteral("2500"));
    parent.appendChild(lookAtElement);
}

// KML puts longitude first, the reverse of QGeoCoordinate's constructor. Latitude 47.5 and
// longitude 8.25 without an altitude give "8.2500000,47.5000000,0.00". A missing altitude is NaN
// in Qt and would otherwise be printed as text.
QString KMLExportDocument::kmlCoordString(const QGeoCoordinate& coordinate)
{
    const double altitude = std::isnan(coordinate.altitude()) ? 0 : coordinate.altitude();
    return QStringLiteral("%1,%2,%3")
        .arg(QString::number(coordinate.longitude(), 'f', 7),
             QString::number(coordinate.latitude(), 'f', 7),
             QString::number(altitude, 'f', 2));
}

// The channels run opposite to the usual RGB order, with opacity in front. Red 255, green 128,
// blue 0 at opacity 0.5 gives "7f0080ff": 127.5 is cut to 127, which is 7f.
QString KMLExportDocument::kmlColorString(const QColor& color, double opacity)
{
    return QStringLiteral("%1%2%3%4")
        .arg(twoHexDigits(static_cast<int>(opacity * 255)),
             twoHexDigits(color.blue()),
             twoHexDigits(color.green()),
             twoHexDigits(color.red()));
}
