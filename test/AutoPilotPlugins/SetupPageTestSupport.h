#pragma once

#include "VntTestApp.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// Pages created in the main window's engine as the setup view creates them
// (the QML warnings they cause are collected by VntQmlTest). Needs
// VntTestApp::startUserInterface().
namespace SetupPageTestSupport
{
    // The page document at url with the given context properties, shown in the
    // main window (its dialogs need one) at 1000 x 700; null when it does not load.
    inline QObject* createPage(const QString& url, const QVariantMap& contextProperties = QVariantMap())
    {
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        auto* context = new QQmlContext(engine->rootContext());
        for (auto it = contextProperties.constBegin(); it != contextProperties.constEnd(); ++it) {
            context->setContextProperty(it.key(), it.value());
        }
        QQmlComponent component(engine, QUrl(url));
        QObject* page = component.create(context);
        if (!page) {
            qWarning() << component.errorString();
            delete context;
            return nullptr;
        }
        context->setParent(page);
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        auto* item = qobject_cast<QQuickItem*>(page);
        if (window && item) {
            item->setParentItem(window->contentItem());
        }
        page->setProperty("width", 1000);
        page->setProperty("height", 700);
        return page;
    }
}
