// The support's direct Xlib calls, kept apart from the JUCE code: Xlib's headers define macros
// (KeyPress, ...) that clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <utility>
#include <vector>

namespace test
{
void installIgnoringXErrorHandler();
std::vector<std::pair<int, int>> xWindowSizesBelow (unsigned long window);
std::vector<std::string> xWindowTitles();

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

void collectTitles (Display* display, Window window, std::vector<std::string>& titles)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        // JUCE sets WM_NAME as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            titles.emplace_back (reinterpret_cast<const char*> (name.value), (size_t) name.nitems);
            XFree (name.value);
        }

        collectTitles (display, children[i], titles);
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

std::vector<std::string> xWindowTitles()
{
    std::vector<std::string> titles;

    if (auto* display = XOpenDisplay (nullptr))
    {
        collectTitles (display, DefaultRootWindow (display), titles);
        XCloseDisplay (display);
    }

    return titles;
}
} // namespace test
