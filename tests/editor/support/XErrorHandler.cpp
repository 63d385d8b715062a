// Kept apart from the JUCE code: Xlib's headers define macros (KeyPress, ...) that clash with it.
#include <X11/Xlib.h>

namespace test
{
void installIgnoringXErrorHandler();

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// Before main, so that no window can meet Xlib's default handler.
const bool installedAtStart = (installIgnoringXErrorHandler(), true);
} // namespace

void installIgnoringXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}
} // namespace test
