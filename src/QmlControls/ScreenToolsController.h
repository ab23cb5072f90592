#pragma once

#include <QQuickItem>

// Platform facts, font families, the language and the mouse position for the
// QML screen tools. Each QML object may make its own (type
// "ScreenToolsController") and the engine also holds one as a singleton.
// GUI thread only.
class ScreenToolsController : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool    isAndroid         READ isAndroid         CONSTANT)
    Q_PROPERTY(bool    isiOS             READ isiOS             CONSTANT)
    Q_PROPERTY(bool    isMobile          READ isMobile          CONSTANT)
    Q_PROPERTY(bool    isDebug           READ isDebug           CONSTANT)
    Q_PROPERTY(bool    isMacOS           READ isMacOS           CONSTANT)
    Q_PROPERTY(bool    isLinux           READ isLinux           CONSTANT)
    Q_PROPERTY(bool    isWindows         READ isWindows         CONSTANT)
    Q_PROPERTY(bool    isSerialAvailable READ isSerialAvailable CONSTANT)
    Q_PROPERTY(bool    hasTouch          READ hasTouch          CONSTANT)
    Q_PROPERTY(QString iOSDevice         READ iOSDevice         CONSTANT)
    Q_PROPERTY(QString fixedFontFamily   READ fixedFontFamily   CONSTANT)
    Q_PROPERTY(QString normalFontFamily  READ normalFontFamily  CONSTANT)
    Q_PROPERTY(QString boldFontFamily    READ boldFontFamily    CONSTANT)
    Q_PROPERTY(int     languageID        READ languageID        WRITE setLanguageID NOTIFY languageChanged)

public:
    // The language starts as the system locale's and follows the application's.
    explicit ScreenToolsController(QQuickItem* parent = nullptr);

    // The platform the program was built for.
    bool isAndroid() const { return false; }
    bool isiOS() const     { return false; }
    bool isDebug() const;
    bool isMacOS() const;
    bool isLinux() const;
    bool isWindows() const;
    // A desktop station acts as a mobile one only under "--fake-mobile".
    bool isMobile() const;
    bool isSerialAvailable() const { return true; }
    // A touch device is present, or the station acts as a mobile one.
    bool hasTouch() const;
    QString iOSDevice() const { return QString(); }

    QString fixedFontFamily() const;
    // Korean fonts when the language in effect is Korean (the application's
    // own test for loading them), else the Open Sans families.
    QString normalFontFamily() const;
    QString boldFontFamily() const;

    int  languageID() const { return _languageID; }
    void setLanguageID(int languageID);

    Q_INVOKABLE int mouseX() const;
    Q_INVOKABLE int mouseY() const;
    // Descent in pixels of the normal family at pointSize.
    Q_INVOKABLE double defaultFontDescent(int pointSize) const;

    // Whether the language in effect is Korean.
    static bool isKorean();

signals:
    void languageChanged();

private slots:
    void _applicationLanguageChanged();

private:
    int _languageID;
};
