/*
 * Copies a window's pixels out of the X server, and can ask the server to keep those pixels while
 * the window is covered. The two jobs use separate connections and share no state here: grab sends
 * xcb requests from whichever thread calls it, keepContentsWhenCovered uses an Xlib display on the
 * message thread. A grab first checks that the window is viewable, has a size and lies within the
 * root window, and only then requests the image and converts it to opaque ARGB. A step that fails
 * ends the grab with an invalid image.
 */
#include "hosting/WindowGrabber.h"

#include <cstdlib>
#include <mutex>
#include <xcb/xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

namespace brivota
{

namespace
{
struct Connection
{
    Connection()
    {
        connection = xcb_connect (nullptr, nullptr);
        if (xcb_connection_has_error (connection) != 0)
        {
            // xcb_connect returns an object even when it fails, and that object still has to be
            // released. The null left behind is what grab tests for.
            xcb_disconnect (connection);
            connection = nullptr;
        }
    }

    ~Connection()
    {
        if (connection != nullptr)
            xcb_disconnect (connection);
    }

    xcb_connection_t* connection = nullptr;
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype (&std::free)>;

// xcb replies are allocated with malloc and belong to the caller, so they are released with free
// and not with delete.
template <typename Reply>
ReplyPtr<Reply> own (Reply* reply) { return ReplyPtr<Reply> (reply, &std::free); }

// Depth counts the bits of a pixel that carry colour, bits per pixel the room it takes in an
// image: depth 24 is commonly stored in 32. The result is 0 for a depth the server does not list,
// which then fails grab's test for 32.
int bitsPerPixelForDepth (const xcb_setup_t* setup, int depth)
{
    for (auto it = xcb_setup_pixmap_formats_iterator (setup); it.rem > 0; xcb_format_next (&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel;
    return 0;
}
} // namespace

bool WindowGrabber::keepContentsWhenCovered (void* handle)
{
    // A redirection lasts as long as the connection that asked for it: one for the process.
    struct Redirector
    {
        Redirector()
        {
            display = XOpenDisplay (nullptr);
            int event = 0, error = 0;
            if (display != nullptr && ! XCompositeQueryExtension (display, &event, &error))
            {
                XCloseDisplay (display);
                display = nullptr;
            }
        }
        ~Redirector()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }
        Display* display = nullptr;
        juce::Array<void*> redirected;
    };

    JUCE_ASSERT_MESSAGE_THREAD
    static Redirector redirector;
    if (redirector.display == nullptr || handle == nullptr)
        return false;

    if (! redirector.redirected.contains (handle))
    {
        XCompositeRedirectWindow (redirector.display, (::Window) (juce::pointer_sized_uint) handle, CompositeRedirectAutomatic);
        // Xlib buffers its requests. Without this wait the redirection could still be unsent when
        // a grab goes out on the other connection.
        XSync (redirector.display, False);
        redirector.redirected.add (handle);
    }
    return true;
}

juce::Image WindowGrabber::grab (void* handle, double scale)
{
    // One connection for the process, opened on first use; xcb itself is thread-safe, the
    // lock only guards the opening.
    static std::mutex openLock;
    static std::unique_ptr<Connection> shared;
    xcb_connection_t* c = nullptr;
    {
        const std::lock_guard<std::mutex> lock (openLock);
        // Made once even when connecting fails: the object then holds null, and later grabs return
        // at once without trying again.
        if (shared == nullptr)
            shared = std::make_unique<Connection>();
        c = shared->connection;
    }
    if (c == nullptr || handle == nullptr)
        return {};

    const auto window = (xcb_window_t) (juce::pointer_sized_uint) handle;

    auto attributes = own (xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, window), nullptr));
    if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};

    auto geometry = own (xcb_get_geometry_reply (c, xcb_get_geometry (c, window), nullptr));
    if (geometry == nullptr || geometry->width == 0 || geometry->height == 0)
        return {};

    auto rootGeometry = own (xcb_get_geometry_reply (c, xcb_get_geometry (c, geometry->root), nullptr));
    // The geometry's position is relative to the window's parent, so the window's own origin is
    // translated to root coordinates for the test below.
    auto position = own (xcb_translate_coordinates_reply (c, xcb_translate_coordinates (c, window, geometry->root, 0, 0), nullptr));
    if (rootGeometry == nullptr || position == nullptr)
        return {};

    // The server only hands out what is on screen.
    const juce::Rectangle<int> onRoot (position->dst_x, position->dst_y, geometry->width, geometry->height);
    if (! juce::Rectangle<int> (rootGeometry->width, rootGeometry->height).contains (onRoot))
        return {};

    xcb_generic_error_t* error = nullptr;
    auto image = own (xcb_get_image_reply (c, xcb_get_image (c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                             geometry->width, geometry->height, ~0u),
                                           &error));
    // The window can vanish after the checks above; the server then answers with an error, which
    // is the caller's to free. On success the pointer is still null, which free accepts.
    std::free (error);
    if (image == nullptr)
        return {};

    const auto* setup = xcb_get_setup (c);
    const int bitsPerPixel = bitsPerPixelForDepth (setup, image->depth);
    if (bitsPerPixel != 32 || (image->depth != 24 && image->depth != 32))
        return {};

    const int width = geometry->width, height = geometry->height;
    const auto* data = xcb_get_image_data (image.get());
    const int length = xcb_get_image_data_length (image.get());
    // The row length is taken from the data, so padded rows are stepped over correctly. A 100 x 50
    // window with 20000 bytes gives 400, just the 100 * 4 needed.
    const int stride = height > 0 ? length / height : 0;
    if (stride < width * 4)
        return {};

    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    juce::Image picture (juce::Image::ARGB, width, height, false);
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto* row = data + y * stride;
            for (int x = 0; x < width; ++x)
            {
                const auto* p = row + x * 4;
                // Both orders yield the same value: the bytes 30 20 10 00 (least significant
                // first) and 00 10 20 30 both give 0x102030. The fourth byte is dropped and alpha
                // set to full.
                const juce::uint32 rgb = lsbFirst ? (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16)
                                                  : (juce::uint32) p[3] | ((juce::uint32) p[2] << 8) | ((juce::uint32) p[1] << 16);
                pixels.setPixelColour (x, y, juce::Colour (0xff000000u | rgb));
            }
        }
    }

    // At scale 2 a picture of 800 x 600 becomes 400 x 300. A scale of zero or less leaves the
    // physical size.
    if (scale > 0.0 && scale != 1.0)
        return picture.rescaled (juce::roundToInt (width / scale), juce::roundToInt (height / scale));
    return picture;
}

} // namespace brivota
