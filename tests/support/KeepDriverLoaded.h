#pragma once

#include <dlfcn.h>

#include <initializer_list>

// Mesa's software GL driver is unloaded when the display closes, with blocks
// still held by its globals: LeakSanitizer then reports them as leaks of an
// unknown module that no suppression can name, and ThreadSanitizer stops at
// the unloading of a library its suppressions ignore. Loaded once more here
// and never unloaded, it stays. Call before the first GL view is shown; it
// does nothing where the driver is elsewhere.
inline void KeepGraphicsDriverLoaded()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE))
            return;
    }
#endif
}
