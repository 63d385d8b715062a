// The support's direct Xlib calls, kept apart from the JUCE code: Xlib's headers define macros
// (KeyPress, ...) that clash with it.
#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace test
{
void installIgnoringXErrorHandler();
std::vector<std::pair<int, int>> xWindowSizesBelow (unsigned long window);

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// Before main, so that no window can meet Xlib's default handler.
const bool installedAtStart = (installIgnoringXErrorHandler(), true);

void collectSizes (Display* display, Window window, std::vector<std::pair<int, int>>& sizes)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0)
            sizes.emplace_back (attributes.width, attributes.height);

        collectSizes (display, children[i], sizes);
    }

    if (children != nullptr)
        XFree (children);
}
} // namespace

void installIgnoringXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}

std::vector<std::pair<int, int>> xWindowSizesBelow (unsigned long window)
{
    std::vector<std::pair<int, int>> sizes;

    if (auto* display = XOpenDisplay (nullptr))
    {
        collectSizes (display, (Window) window, sizes);
        XCloseDisplay (display);
    }

    return sizes;
}
} // namespace test
