/*
 * Passes the parent to QObject, which then owns the options.
 */
#include "VntOptions.h"

VntOptions::VntOptions(QObject* parent)
    : QObject(parent)
{
}
