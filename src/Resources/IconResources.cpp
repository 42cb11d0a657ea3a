#include "IconResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function, so it must stand outside any namespace.
static void RegisterIcons()
{
    Q_INIT_RESOURCE(examora_icons);
}

void IconResources::Init()
{
    static const bool registered = (RegisterIcons(), true);
    Q_UNUSED(registered);
}
