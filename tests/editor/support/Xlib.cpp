// The support's direct Xlib calls, kept apart from the JUCE code: Xlib's headers define macros
// (KeyPress, ...) that clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test
{
void installIgnoringXErrorHandler();
std::vector<std::pair<int, int>> xWindowSizesBelow (unsigned long window);
std::vector<std::string> xWindowTitles();
std::vector<std::uint32_t> xWindowPixels (const std::string& title, int& width, int& height);

namespace
{
// Returning 0 ignores the error, so a query on a window that closed meanwhile fails quietly.
// Without this, Xlib's default handler would end the process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// Before main, so that no window can meet Xlib's default handler.
const bool installedAtStart = (installIgnoringXErrorHandler(), true);

// Calls `visit` for every window below `window`, depth first.
template <typename Visit>
void forEachWindowBelow (Display* display, Window window, Visit&& visit)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // A zero status, for instance for a window already gone, ends the walk at this window.
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        // Pre-order: for children A (with child A1) and B, the visits run A, A1, B. The starting
        // window itself is never visited.
        visit (children[i]);
        forEachWindowBelow (display, children[i], visit);
    }

    // XQueryTree may return a null list when there are no children, so only a real list is freed.
    if (children != nullptr)
        XFree (children);
}

template <typename Visit>
void forEachWindowOnDisplay (Window window, bool fromRoot, Visit&& visit)
{
    // Each call opens its own display connection and closes it after the walk. If no display
    // opens, the visitor never runs and callers get empty results.
    if (auto* display = XOpenDisplay (nullptr))
    {
        // fromRoot walks every window on the display; otherwise the walk covers only the windows
        // below the given one.
        forEachWindowBelow (display, fromRoot ? DefaultRootWindow (display) : window,
                            [&] (Window w) { visit (display, w); });
        XCloseDisplay (display);
    }
}
} // namespace

void installIgnoringXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}

std::vector<std::pair<int, int>> xWindowSizesBelow (unsigned long window)
{
    std::vector<std::pair<int, int>> sizes;
    forEachWindowOnDisplay ((Window) window, false, [&] (Display* display, Window w)
    {
        XWindowAttributes attributes {};
        // Windows whose attributes cannot be read are left out, so sizes holds only readable
        // windows, in walk order.
        if (XGetWindowAttributes (display, w, &attributes) != 0)
            sizes.emplace_back (attributes.width, attributes.height);
    });
    return sizes;
}

std::vector<std::string> xWindowTitles()
{
    std::vector<std::string> titles;
    forEachWindowOnDisplay (0, true, [&] (Display* display, Window w)
    {
        // JUCE sets WM_NAME as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};
        if (XGetWMName (display, w, &name) != 0 && name.value != nullptr)
        {
            // The copy uses nitems as its length and does not rely on a terminating null.
            titles.emplace_back (reinterpret_cast<const char*> (name.value), (size_t) name.nitems);
            XFree (name.value);
        }
    });
    return titles;
}

std::vector<std::uint32_t> xWindowPixels (const std::string& title, int& width, int& height)
{
    std::vector<std::uint32_t> pixels;
    width = height = 0;

    forEachWindowOnDisplay (0, true, [&] (Display* display, Window w)
    {
        XTextProperty name {};
        // Once a window has produced pixels, every later visit returns here, so only the first
        // match is captured while the walk itself runs on.
        if (! pixels.empty() || XGetWMName (display, w, &name) == 0 || name.value == nullptr)
            return;

        const std::string windowTitle (reinterpret_cast<const char*> (name.value), (size_t) name.nitems);
        XFree (name.value);

        XWindowAttributes attributes {};
        // Only an exact title match that is currently viewable is read; XGetImage needs a viewable
        // window.
        if (windowTitle != title || XGetWindowAttributes (display, w, &attributes) == 0 || attributes.map_state != IsViewable)
            return;

        // If the image cannot be taken, pixels stays empty and later windows with the same title
        // are still tried.
        if (auto* image = XGetImage (display, w, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
        {
            width = attributes.width;
            height = attributes.height;
            pixels.reserve ((size_t) (width * height));

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels.push_back ((std::uint32_t) XGetPixel (image, x, y) & 0xffffffu);

            XDestroyImage (image);
        }
    });

    return pixels;
}
} // namespace test
