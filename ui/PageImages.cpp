#include "ui/PageImages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it
// has to be used from the global one.
static void InitPageImages()
{
    Q_INIT_RESOURCE(PageImages);
}

void RegisterPageImages()
{
    static const bool registered = (InitPageImages(), true);
    (void)registered;
}
