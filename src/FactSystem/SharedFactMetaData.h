#pragma once

class QObject;

// The owner of the fact metadata kept for the whole run in statics: one map
// per kind of plan item, section or dialog, shared by all their instances.
// It lives as long as the program's other statics and deletes that metadata
// when it goes, after the application. Metadata can only be handed to it on
// its thread (the application's): elsewhere the answer is nullptr, and such
// metadata needs an owner of its own.
QObject* sharedFactMetaDataOwner();
