// Linked into the test programs of the sanitizer build only: no shared library is ever unloaded.
//
// The leak check runs when the process ends, after Qt has unloaded its plugins and the GL library
// its driver (Mesa's DRI driver, which the web view's GPU thread loads on an X server). Memory such
// a library still holds from its own globals then looks leaked, since the globals are gone, and
// the allocating frames belong to no module any more: the report reads "<unknown module>" and the
// library's name in lsan.supp cannot match it. Keeping every library mapped keeps those globals
// and the names. Defined in the program, this dlclose comes first in every library's lookup.
#include <dlfcn.h>

extern "C" int dlclose(void *) noexcept
{
    return 0;
}
