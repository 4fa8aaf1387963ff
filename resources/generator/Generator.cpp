// Draws the built-in skins (knob, meter and button filmstrips, display backgrounds, vector
// patterns), the tray icon and the splash picture, and writes the click sounds. Run at build time:
//   brivota_resource_generator <image folder> <sound folder>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace juce;

namespace
{

constexpr float pi = MathConstants<float>::pi;

//==============================================================================
// Small helpers

bool writeImage (const Image& image, const File& file, ImageFileFormat& format)
{
    // A FileOutputStream on an existing file starts writing at its end, so without the delete a
    // second run would put the new picture behind the old one's bytes.
    file.deleteFile();
    FileOutputStream out (file);
    if (! out.openedOk() || ! format.writeImageToStream (image, out))
    {
        std::fprintf (stderr, "generator: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

bool writePng (const Image& image, const File& file)
{
    PNGImageFormat png;
    return writeImage (image, file, png);
}

bool writeJpeg (const Image& image, const File& file, float quality)
{
    JPEGImageFormat jpeg;
    // JUCE takes a quality from 0 to 1; main passes 0.6 to 0.85, lower for the largest pictures.
    jpeg.setQuality (quality);
    return writeImage (image, file, jpeg);
}

// Writes the text as UTF-8, with the three-byte mark in front when asked. The result tells whether
// the file could be opened.
bool writeText (const String& text, const File& file, bool withByteOrderMark)
{
    file.deleteFile();
    FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    if (withByteOrderMark)
    {
        // The UTF-8 byte order mark, written as raw bytes because writeText's own mark option is
        // for UTF-16.
        const uint8 bom[] = { 0xef, 0xbb, 0xbf };
        out.write (bom, sizeof (bom));
    }
    // Both flags false means UTF-8 without a UTF-16 mark. Giving the line ending keeps the bytes
    // the same on each platform.
    out.writeText (text, false, false, "\n");
    return true;
}

// Deterministic value noise, so every build embeds the same bytes.
class ValueNoise
{
public:
    // The seed alone decides the table: equal seeds give equal pictures, and main passes a
    // different seed for each brushed or rusty picture so that no two share a pattern.
    explicit ValueNoise (int64 seed)
    {
        Random r (seed);
        for (auto& v : table)
            v = r.nextFloat();
    }

    // Looks up the fixed random value of one lattice point, from 0 up to but not including 1.
    // Negative coordinates are fine, since the cast to unsigned wraps them, and fractal's rotation
    // does produce them.
    float at (int x, int y) const noexcept
    {
        // Unsigned: the hash wraps on purpose.
        const auto h = (uint32) x * 374761393u + (uint32) y * 668265263u;
        // The shifts bring high bits down before the mask keeps the lowest ten. Without them the
        // index would depend on just the low ten bits of x and y, and the noise would repeat every
        // 1024 cells.
        const auto m = (h ^ (h >> 13)) * 1274126177u;
        // The mask 1023 matches the table's 1024 entries; another table size needs another mask,
        // and a mask works like this only for a power of two.
        return table[(m ^ (m >> 16)) & 1023];
    }

    // Blends the four lattice values around the point, so the result stays between the smallest
    // and largest of them and thus within 0..1.
    float smooth (float x, float y) const noexcept
    {
        // floor, not a plain cast, which rounds towards zero: for x = -0.3 floor gives cell -1 and
        // a fraction of 0.7, while a cast would give cell 0 and a fraction of -0.3, outside the
        // cell.
        const auto x0 = (int) std::floor (x), y0 = (int) std::floor (y);
        auto fx = x - (float) x0, fy = y - (float) y0;
        // Smoothstep: 0, 0.5 and 1 stay put, 0.25 becomes about 0.156. Its slope is zero at both
        // ends, so neighbouring cells meet without a visible crease.
        fx = fx * fx * (3.0f - 2.0f * fx);
        fy = fy * fy * (3.0f - 2.0f * fy);
        const auto a = at (x0, y0), b = at (x0 + 1, y0), c = at (x0, y0 + 1), d = at (x0 + 1, y0 + 1);
        // Bilinear interpolation multiplied out. At fx = fy = 0 it gives a; at fx = fy = 1 the
        // terms cancel down to d.
        return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
    }

    // Sum of octaves in 0..1; the first octave has the given cell size in pixels.
    float fractal (float x, float y, float cell, int octaves) const noexcept
    {
        // norm adds up the same weights as sum, so the division at the end brings the result back
        // to 0..1. Four octaves weigh 1 + 0.5 + 0.25 + 0.125 = 1.875. At least one octave is
        // needed, or this would divide zero by zero.
        float sum = 0.0f, amp = 1.0f, norm = 0.0f;
        for (int o = 0; o < octaves; ++o)
        {
            // Each octave turned by another angle, so the lattice does not show.
            const auto ca = std::cos (0.7f * (float) o + 0.3f), sa = std::sin (0.7f * (float) o + 0.3f);
            // Rotates the point, then scales it to cells. As cell is halved after each octave, the
            // next one has details half the size at half the weight.
            const auto u = (x * ca - y * sa) / cell, v = (x * sa + y * ca) / cell;
            // The shift per octave matters near the origin: there u and v are 0 at any angle, and
            // without it all octaves would read the same lattice point.
            sum += amp * smooth (u + (float) o * 17.3f, v - (float) o * 9.1f);
            norm += amp;
            amp *= 0.5f;
            cell *= 0.5f;
        }
        return sum / norm;
    }

private:
    float table[1024];
};

// Rounds, then clamps: 255.4 gives 255 and -3 gives 0. A bare cast would wrap out-of-range values
// round to the other end of the scale.
uint8 toByte (float v) noexcept { return (uint8) jlimit (0, 255, roundToInt (v)); }

// Calls pixel (x, y, r, g, b) for each pixel, row by row. The three colour references arrive
// unset, so the function has to assign all of them, on a scale of 0 to 255.
template <typename PixelFunction>
Image makeRgbImage (int w, int h, PixelFunction&& pixel)
{
    // The memory is not cleared, because the loops below write each pixel. The software image type
    // keeps the pixels in plain memory, whatever the platform's native image type is.
    Image image (Image::RGB, w, h, false, SoftwareImageType());
    Image::BitmapData data (image, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float r, g, b;
            pixel (x, y, r, g, b);
            data.setPixelColour (x, y, Colour (toByte (r), toByte (g), toByte (b)));
        }
    return image;
}

//==============================================================================
// Knobs: 128 frames of 89 x 89, pointer sweeping 270 degrees

constexpr int knobSize = 89;
// Shared by the knobs and the meter. Frame 0 shows the lowest position and frame 127 the highest,
// so positions are computed by dividing by frames - 1.
constexpr int frames = 128;

// Draws one knob at the origin, from back to front. The angle is in radians, 0 pointing up and
// growing clockwise, hence x from the sine and y from minus the cosine.
void drawKnobFrame (Graphics& g, Colour body, float angle)
{
    // The centre lies at 44.5. The body's radius of 32 leaves room for ticks from 37 to 42, which
    // end 2.5 pixels before the frame's edge at the closest.
    const auto c = (float) knobSize * 0.5f;
    const auto r = 32.0f;

    // Scale ticks around the knob.
    g.setColour (Colour (0xff8a8a8a));
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven ticks 27 degrees apart: i = 0 gives -135, i = 5 gives 0 (the top) and i = 10
        // gives 135. This is the range makeKnobStrip sweeps, so the end ticks line up with the
        // pointer in the first and last frames.
        const auto a = -0.75f * pi + 1.5f * pi * (float) i / 10.0f;
        const Point<float> from (c + 37.0f * std::sin (a), c - 37.0f * std::cos (a));
        const Point<float> to (c + 42.0f * std::sin (a), c - 42.0f * std::cos (a));
        g.drawLine ({ from, to }, 1.6f);
    }

    // Shadow, skirt and body.
    g.setColour (Colours::black.withAlpha (0.35f));
    // A circle of radius 33 centred 3 pixels below the body's centre, so it shows mostly along the
    // lower edge once the body covers it.
    g.fillEllipse (c - r - 1.0f, c - r + 2.0f, 2 * r + 2.0f, 2 * r + 2.0f);

    g.setGradientFill (ColourGradient (body.brighter (0.35f), c - r, c - r, body.darker (0.8f), c + r, c + r, false));
    g.fillEllipse (c - r, c - r, 2 * r, 2 * r);

    const auto inner = r * 0.78f;
    // The last argument makes this gradient radial, centred up and left of the middle, where the
    // skirt's gradient is linear. That gives the cap its domed highlight.
    g.setGradientFill (ColourGradient (body.brighter (0.6f), c - inner * 0.6f, c - inner * 0.8f,
                                       body.darker (0.3f), c + inner * 0.5f, c + inner, true));
    g.fillEllipse (c - inner, c - inner, 2 * inner, 2 * inner);

    g.setColour (body.darker (0.9f).withAlpha (0.8f));
    g.drawEllipse (c - r, c - r, 2 * r, 2 * r, 1.2f);

    // Pointer line in a colour that stands out against the body.
    const auto pointer = body.getPerceivedBrightness() > 0.6f ? Colour (0xff202020) : Colours::white;
    // The pointer runs from 8 to about 29.4 pixels from the centre: it starts on the cap (radius
    // about 25), crosses onto the skirt and stops before the outline at 32.
    const Point<float> p0 (c + 0.25f * r * std::sin (angle), c - 0.25f * r * std::cos (angle));
    const Point<float> p1 (c + 0.92f * r * std::sin (angle), c - 0.92f * r * std::cos (angle));
    g.setColour (pointer);
    g.drawLine ({ p0, p1 }, 4.0f);
}

/** A strip of numFrames frames of w x h stacked vertically; drawFrame (g, frame) draws each with
    the origin at the frame's top-left, clipped to the frame when asked. */
template <typename DrawFrame>
Image makeStrip (int w, int h, int numFrames, bool clipToFrame, DrawFrame&& drawFrame)
{
    // Cleared to transparent, so whatever a frame leaves undrawn, such as the corners around a
    // knob, lets the background through.
    Image strip (Image::ARGB, w, h * numFrames, true, SoftwareImageType());
    Graphics g (strip);
    for (int f = 0; f < numFrames; ++f)
    {
        // setOrigin is relative to the current origin, so the state must be restored after each
        // frame. Otherwise frame 2 would land at h + 2h = 3h instead of 2h. It also undoes the
        // clip region, fonts and colours a frame has set.
        Graphics::ScopedSaveState s (g);
        g.setOrigin ({ 0, f * h });
        if (clipToFrame)
            g.reduceClipRegion (0, 0, w, h);
        drawFrame (g, f);
    }
    return strip;
}

Image makeKnobStrip (Colour body)
{
    return makeStrip (knobSize, knobSize, frames, true, [body] (Graphics& g, int i)
    {
        // One step is 270 / 127, about 2.13 degrees. Dividing by frames instead of frames - 1
        // would leave the last frame that far short of the final tick.
        drawKnobFrame (g, body, -0.75f * pi + 1.5f * pi * (float) i / (float) (frames - 1));
    });
}

//==============================================================================
// Meter: 128 frames of 128 x 128, a needle VU meter

Image makeVuStrip()
{
    constexpr int size = 128;

    // The needle turns about a point low in the frame; with the radius of 66 the top of the scale
    // comes out at y = 42. The sweep goes 48.6 degrees to each side of upright.
    const Point<float> pivot (64.0f, 108.0f);
    const auto radius = 66.0f;
    const auto a0 = -0.27f * pi, a1 = 0.27f * pi;
    // Polar to pixel coordinates with the knobs' convention of 0 up and clockwise positive.
    // addCentredArc counts its angles the same way, so arcs, ticks and needle share one set of
    // angles.
    auto pointAt = [&] (float a, float rr) { return Point<float> (pivot.x + rr * std::sin (a), pivot.y - rr * std::cos (a)); };

    return makeStrip (size, size, frames, true, [&] (Graphics& g, int i)
    {
        // Housing and cream face.
        g.setColour (Colour (0xff2b2118));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) size, (float) size, 8.0f);
        g.setGradientFill (ColourGradient (Colour (0xfffbefc4), 64.0f, 20.0f, Colour (0xffd9c48a), 64.0f, 120.0f, false));
        g.fillRoundedRectangle (5.0f, 5.0f, size - 10.0f, size - 10.0f, 5.0f);

        // Scale: black, then the red zone at the top end.
        Path arc;
        // The black part covers 70 percent of the sweep, from -48.6 to about 19.4 degrees; the red
        // arc starts at exactly that angle.
        arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, a0, a0 + (a1 - a0) * 0.7f, true);
        g.setColour (Colour (0xff1a1a1a));
        g.strokePath (arc, PathStrokeType (1.5f));
        Path red;
        // The radius is 2 larger because the stroke is thicker: 5 wide around 68 covers 65.5 to
        // 70.5, so the red band grows outward from the black line instead of inward over the face.
        red.addCentredArc (pivot.x, pivot.y, radius + 2.0f, radius + 2.0f, 0.0f, a0 + (a1 - a0) * 0.7f, a1, true);
        g.setColour (Colour (0xffc62020));
        g.strokePath (red, PathStrokeType (5.0f));

        // Eleven ticks spread over the sweep. t = 7 falls at 70 percent, where the red zone
        // begins, which is why the colour changes there. Ticks 0, 5 and 10 are the long ones.
        for (int t = 0; t <= 10; ++t)
        {
            const auto a = a0 + (a1 - a0) * (float) t / 10.0f;
            g.setColour (t >= 7 ? Colour (0xffc62020) : Colour (0xff1a1a1a));
            g.drawLine ({ pointAt (a, radius), pointAt (a, radius + ((t % 5) == 0 ? 10.0f : 6.0f)) }, 1.4f);
        }

        // The lettering goes on before the needle, which sweeps across the middle and has to pass
        // in front of it.
        g.setColour (Colour (0xff1a1a1a));
        g.setFont (Font (18.0f, Font::bold));
        g.drawText ("VU", 44, 70, 40, 20, Justification::centred);
        g.setFont (Font (9.0f));
        g.drawText ("-20", 6, 46, 22, 10, Justification::centred);
        g.setColour (Colour (0xffc62020));
        g.drawText ("+3", 100, 46, 22, 10, Justification::centred);

        // Needle and its cap.
        const auto a = a0 + (a1 - a0) * (float) i / (float) (frames - 1);
        // The shadow is the needle's own line moved 2 right and 1 down, drawn first so that the
        // needle lies on top. The cap comes last and hides where both meet the pivot.
        g.setColour (Colours::black.withAlpha (0.25f));
        g.drawLine ({ pivot.translated (2.0f, 1.0f), pointAt (a, radius + 6.0f).translated (2.0f, 1.0f) }, 1.8f);
        g.setColour (Colour (0xff111111));
        g.drawLine ({ pivot, pointAt (a, radius + 6.0f) }, 1.8f);
        g.setColour (Colour (0xff3a2e22));
        g.fillEllipse (pivot.x - 9.0f, pivot.y - 9.0f, 18.0f, 18.0f);
    });
}

//==============================================================================
// Buttons: two frames stacked, frame 0 off, frame 1 on

Image makeLeverSwitch() // 33 x 82
{
    // h is the height of one frame; the strip of two is 82 high. The three switches go unclipped,
    // as their shapes end within the frame: the lever's tip reaches from y = 35 to 41 at its
    // lowest.
    constexpr int w = 33, h = 41;
    return makeStrip (w, h, 2, false, [] (Graphics& g, int f)
    {
        const auto c = Point<float> (16.5f, 20.5f);
        // Hex nut bezel.
        g.setGradientFill (ColourGradient (Colour (0xffe0e0e0), 4.0f, 8.0f, Colour (0xff6a6a6a), 29.0f, 33.0f, false));
        // A light disc of radius 12 with a dark one of radius 5 in it, the opening the lever comes
        // out of.
        g.fillEllipse (c.x - 12.0f, c.y - 12.0f, 24.0f, 24.0f);
        g.setColour (Colour (0xff303030));
        g.fillEllipse (c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
        // Lever: down when off, up when on.
        const auto tip = f == 0 ? Point<float> (c.x, 38.0f) : Point<float> (c.x, 3.0f);
        g.setColour (Colour (0xff404040));
        // The lever is drawn twice: dark and 6 wide here, then light and 4 wide below, which
        // leaves a dark edge of one pixel on each side.
        g.drawLine ({ c, tip }, 6.0f);
        // The gradient spans just the tip and holds its end colours beyond it. The lever lies
        // before its start when off and past its end when on, so it looks white when down and grey
        // when up.
        g.setGradientFill (ColourGradient (Colours::white, tip.x - 3.0f, tip.y - 3.0f, Colour (0xff909090), tip.x + 3.0f, tip.y + 3.0f, false));
        g.fillEllipse (tip.x - 4.0f, tip.y - 3.0f, 8.0f, 6.0f);
        g.drawLine ({ c, tip }, 4.0f);
    });
}

Image makeSlideSwitch() // 85 x 80
{
    constexpr int w = 85, h = 40;
    return makeStrip (w, h, 2, false, [] (Graphics& g, int f)
    {
        const Rectangle<float> track (4.0f, 8.0f, 77.0f, 24.0f);
        g.setColour (f == 0 ? Colour (0xff3a3a3a) : Colour (0xff2e8b3a));
        g.fillRoundedRectangle (track, 12.0f);
        g.setColour (Colour (0xff151515));
        g.drawRoundedRectangle (track, 12.0f, 1.5f);
        g.setColour (Colours::white.withAlpha (0.8f));
        g.setFont (Font (11.0f, Font::bold));
        // The word takes the side the knob leaves free: off has the knob at 6 to 26 and the text
        // from 38, on has the knob at 59 to 79 and the text up to 48.
        g.drawText (f == 0 ? "OFF" : "ON", f == 0 ? Rectangle<int> (38, 8, 40, 24) : Rectangle<int> (8, 8, 40, 24), Justification::centred);
        // Both positions keep 2 pixels between the knob and the end of the track, which runs from
        // 4 to 81.
        const auto knobX = f == 0 ? 6.0f : 59.0f;
        g.setGradientFill (ColourGradient (Colours::white, knobX, 10.0f, Colour (0xff9a9a9a), knobX + 20.0f, 30.0f, false));
        g.fillEllipse (knobX, 10.0f, 20.0f, 20.0f);
    });
}

Image makePushButton() // 66 x 216
{
    constexpr int w = 66, h = 108;
    return makeStrip (w, h, 2, false, [] (Graphics& g, int f)
    {
        // LED above the cap.
        const auto led = f == 0 ? Colour (0xff4a1010) : Colour (0xffff3030);
        if (f == 1)
        {
            // A faint halo of twice the LED's diameter around the same centre (33, 15). It is
            // painted first, so the LED itself stays at full colour.
            g.setColour (led.withAlpha (0.3f));
            g.fillEllipse (21.0f, 3.0f, 24.0f, 24.0f);
        }
        g.setColour (led);
        g.fillEllipse (27.0f, 9.0f, 12.0f, 12.0f);
        // Bezel and cap, pressed in when on.
        g.setColour (Colour (0xff1c1c1c));
        g.fillRoundedRectangle (5.0f, 34.0f, 56.0f, 66.0f, 6.0f);
        // Taking the inset off each side shrinks the cap from 48 x 58 to 44 x 54 about the same
        // centre, widening the visible bezel from 4 to 6 pixels.
        const auto inset = f == 0 ? 0.0f : 2.0f;
        const Rectangle<float> cap (9.0f + inset, 38.0f + inset, 48.0f - 2 * inset, 58.0f - 2 * inset);
        g.setGradientFill (ColourGradient (f == 0 ? Colour (0xff8c8c8c) : Colour (0xff6c6c6c), cap.getX(), cap.getY(),
                                           f == 0 ? Colour (0xff3c3c3c) : Colour (0xff505050), cap.getRight(), cap.getBottom(), false));
        g.fillRoundedRectangle (cap, 4.0f);
    });
}

//==============================================================================
// Display backgrounds

// Brushed metal: streaks along x (or y) over a base grey.
Image makeBrushed (int w, int h, float base, float spread, bool vertical, int64 seed)
{
    ValueNoise n (seed);
    return makeRgbImage (w, h, [&] (int x, int y, float& r, float& g, float& b)
    {
        // u runs along the streaks and v across them; swapping the axes is all that turns the
        // grain.
        const auto u = vertical ? (float) y : (float) x, v = vertical ? (float) x : (float) y;
        // Dividing u by 90 while multiplying v by 1.3 makes the noise change slowly along a streak
        // and from one pixel line to the next across it. The weights add up to 1, so streak stays
        // in 0..1; the offset of 300 takes the finer layer from other lattice rows.
        const auto streak = n.smooth (u / 90.0f, v * 1.3f) * 0.7f + n.smooth (u / 25.0f, v * 0.7f + 300.0f) * 0.3f;
        const auto sheen = 0.5f + 0.5f * std::sin ((float) x / (float) w * pi * 1.5f + 0.6f);
        // Streaks move the value by up to half the spread and the sheen by up to 0.3 of it. With
        // base 40 and spread 26 the greys stay between 19.2 and 60.8.
        const auto value = base + spread * (streak - 0.5f) + spread * 0.6f * (sheen - 0.5f);
        // Blue is lifted a little for a cool tint: a grey of 40 gets a blue of 43.2.
        r = value; g = value; b = value * 1.03f + 2.0f;
    });
}

// Rust: steel grey eaten by brown and orange patches.
Image makeRust (int w, int h, float cell, float amount, int64 seed)
{
    ValueNoise n (seed);
    return makeRgbImage (w, h, [&] (int x, int y, float& r, float& g, float& b)
    {
        const auto fx = (float) x, fy = (float) y;
        // patch decides where the rust lies, grain adds a fine texture to steel and rust alike,
        // and deep varies the rust's own shade.
        const auto patch = n.fractal (fx, fy, cell, 4);
        const auto grain = n.smooth (fx / 3.0f, fy / 3.0f);
        // A soft threshold at 1 - amount, so a larger amount rusts more of the plate. For amount
        // 0.7 the steel is bare where patch is below 0.175 and fully rusted above 0.425, with a
        // blend between.
        const auto t = jlimit (0.0f, 1.0f, (patch - (1.0f - amount)) * 4.0f + 0.5f);
        const auto steel = 105.0f + 30.0f * (grain - 0.5f);
        // The shift of 5000 reads a distant part of the same noise, so the shade does not simply
        // follow the outline of the patches.
        const auto deep = n.fractal (fx + 5000.0f, fy, cell * 0.3f, 3);
        const auto rr = 120.0f + 70.0f * deep + 25.0f * (grain - 0.5f);
        const auto rg = 55.0f + 40.0f * deep + 15.0f * (grain - 0.5f);
        const auto rb = 25.0f + 15.0f * deep;
        // Each channel goes from steel at t = 0 to rust at t = 1. Steel's blue is raised by 2
        // percent in both places, so that t = 0 gives exactly the steel colour.
        r = steel + (rr - steel) * t;
        g = steel + (rg - steel) * t;
        b = steel * 1.02f + (rb - steel * 1.02f) * t;
    });
}

// Draws into the caller's image, one screw head per corner, so it has to run before the image is
// written. The inset is measured to the centre: inset 16 with radius 7 leaves 9 pixels to the
// edge.
void addRivets (Image& image, float inset, float radius)
{
    Graphics g (image);
    const auto w = (float) image.getWidth(), h = (float) image.getHeight();
    for (auto p : { Point<float> (inset, inset), Point<float> (w - inset, inset),
                    Point<float> (inset, h - inset), Point<float> (w - inset, h - inset) })
    {
        g.setColour (Colours::black.withAlpha (0.4f));
        g.fillEllipse (p.x - radius + 2.0f, p.y - radius + 2.0f, 2 * radius, 2 * radius);
        g.setGradientFill (ColourGradient (Colour (0xffeeeeee), p.x - radius, p.y - radius, Colour (0xff555555), p.x + radius, p.y + radius, false));
        g.fillEllipse (p.x - radius, p.y - radius, 2 * radius, 2 * radius);
        g.setColour (Colour (0xff333333));
        g.drawLine (p.x - radius * 0.7f, p.y, p.x + radius * 0.7f, p.y, radius * 0.25f);
    }
}

//==============================================================================
// Vector patterns (SVG text)

String svgSignal() // 84 x 48
{
    String s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"84\" height=\"48\" viewBox=\"0 0 84 48\">\n"
      << "  <rect width=\"84\" height=\"48\" fill=\"#1d2733\"/>\n";
    // The curve starts at x = 4 and has a period of 23, so reaching x = 50 completes two full
    // waves and ends on the middle line at y = 24. The swing of 14 keeps it between 10 and 38.
    String d = "M 4 24";
    for (int x = 5; x <= 50; ++x)
        d << " L " << x << " " << String (24.0 - 14.0 * std::sin ((x - 4) * 2.0 * MathConstants<double>::pi / 23.0), 2);
    s << "  <path d=\"" << d << "\" fill=\"none\" stroke=\"#4fc3f7\" stroke-width=\"3\" stroke-linecap=\"round\"/>\n";
    // Four bars on a common base line at y = 42: the first is 8 high from y = 34, the last 32 high
    // from y = 10. SVG measures y downwards, so the top has to be computed from the height.
    for (int i = 0; i < 4; ++i)
    {
        const auto barH = 8 + i * 8;
        s << "  <rect x=\"" << (56 + i * 7) << "\" y=\"" << (42 - barH) << "\" width=\"5\" height=\"" << barH
          << "\" fill=\"#81c784\"/>\n";
    }
    s << "</svg>\n";
    return s;
}

// SVG gradient coordinates are by default fractions of the shape being filled, so the one stripe
// gradient fades from top to bottom within each of the three bands.
String svgOrangeField() // 100 x 100
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">\n"
           "  <defs>\n"
           "    <linearGradient id=\"shade\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n"
           "      <stop offset=\"0\" stop-color=\"#ffb74d\"/>\n"
           "      <stop offset=\"1\" stop-color=\"#e65100\"/>\n"
           "    </linearGradient>\n"
           "    <linearGradient id=\"stripe\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
           "      <stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.35\"/>\n"
           "      <stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/>\n"
           "    </linearGradient>\n"
           "  </defs>\n"
           "  <rect width=\"100\" height=\"100\" fill=\"url(#shade)\"/>\n"
           "  <rect x=\"0\" y=\"0\" width=\"100\" height=\"20\" fill=\"url(#stripe)\"/>\n"
           "  <rect x=\"0\" y=\"40\" width=\"100\" height=\"20\" fill=\"url(#stripe)\"/>\n"
           "  <rect x=\"0\" y=\"80\" width=\"100\" height=\"20\" fill=\"url(#stripe)\"/>\n"
           "</svg>\n";
}

// Made to repeat seamlessly. The lower row is shifted by half a brick, and its two rectangles
// start 42 apart, the tile's width: the half cut off at the right edge continues at the left edge
// of the next tile. Gaps of 1 at the borders join to the same 2 pixels of mortar as inside.
String svgBricks() // 42 x 44
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"42\" height=\"44\">\n"
           "<rect width=\"42\" height=\"44\" fill=\"#cfc6b8\"/>\n"
           "<g fill=\"#a0442c\"><rect x=\"1\" y=\"1\" width=\"40\" height=\"20\"/>"
           "<rect x=\"-20\" y=\"23\" width=\"40\" height=\"20\"/><rect x=\"22\" y=\"23\" width=\"40\" height=\"20\"/></g>\n"
           "</svg>\n";
}

String svgTile() // 304 x 304
{
    String s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"304\" height=\"304\" viewBox=\"0 0 304 304\">\n"
      << "  <rect width=\"304\" height=\"304\" fill=\"#263238\"/>\n";
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
        {
            // Cells of 76, four to a side, fill the 304 exactly. The first diamond has its centre
            // at 38,38 and corners at 4 and 72. With an even number of cells the two fills also
            // keep alternating where one tile meets the next.
            const auto cx = 38 + col * 76, cy = 38 + row * 76;
            s << "  <polygon points=\"" << cx << "," << (cy - 34) << " " << (cx + 34) << "," << cy << " "
              << cx << "," << (cy + 34) << " " << (cx - 34) << "," << cy << "\" fill=\""
              << (((row + col) % 2) == 0 ? "#37474f" : "#455a64") << "\"/>\n"
              << "  <circle cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"12\" fill=\"none\" stroke=\"#80cbc4\" stroke-width=\"3\"/>\n";
        }
    s << "</svg>\n";
    return s;
}

//==============================================================================
// Tray icon: 1000 x 1001 with alpha, drawn to be read at tray sizes (16 to 48 pixels): a cyan
// tile with three white blocks wired into a graph.

Image makeTrayIcon()
{
    Image image (Image::ARGB, 1000, 1001, true, SoftwareImageType());
    Graphics g (image);
    const Rectangle<float> tile (40.0f, 40.0f, 920.0f, 921.0f);
    g.setGradientFill (ColourGradient (Colour (0xff2fd0e4), tile.getX(), tile.getY(), Colour (0xff0a6676), tile.getRight(), tile.getBottom(), false));
    g.fillRoundedRectangle (tile, 190.0f);
    g.setColour (Colour (0xff053c46));
    // A stroke lies half on each side of its path, so pulling the path in by 12 puts the outer
    // edge of the 24 wide border on the tile's own edge.
    g.drawRoundedRectangle (tile.reduced (12.0f), 180.0f, 24.0f);

    const Rectangle<float> blocks[] = { { 170.0f, 190.0f, 250.0f, 190.0f }, { 580.0f, 190.0f, 250.0f, 190.0f }, { 375.0f, 620.0f, 250.0f, 190.0f } };
    g.setColour (Colours::white);
    // Blocks 0 and 1 each send a wire to block 2, from the middle of their bottom edge to the
    // middle of its top edge.
    for (auto from : { 0, 1 })
    {
        Path wire;
        const auto a = blocks[from].getCentre().withY (blocks[from].getBottom());
        const auto b = blocks[2].getCentre().withY (blocks[2].getY());
        wire.startNewSubPath (a);
        // The control points sit straight below the start and straight above the end, so the wire
        // leaves and arrives vertically.
        wire.cubicTo (a.translated (0.0f, 140.0f), b.translated (0.0f, -140.0f), b);
        g.strokePath (wire, PathStrokeType (56.0f, PathStrokeType::curved, PathStrokeType::rounded));
    }
    // Blocks go over the wires in the same white, which hides the rounded wire ends and makes one
    // connected shape.
    for (auto& r : blocks)
        g.fillRoundedRectangle (r, 44.0f);
    return image;
}


// The start-up splash: 594 x 396, no alpha. A field of tiles joined like blocks on the canvas
// on the left; the right half stays dark and calm, because the start-up writes its lines there
// in white.
Image makeSplash()
{
    Image image (Image::RGB, 594, 396, true, SoftwareImageType());
    Graphics g (image);
    g.setGradientFill (ColourGradient (Colour (0xff0b2a33), 0.0f, 0.0f, Colour (0xff04141a), 594.0f, 396.0f, false));
    g.fillAll();

    // Hexagonal tiles, brighter towards the upper left.
    constexpr float r = 22.0f;
    // The width of a hexagon standing on a corner, about 38.1. Together with rows 1.5 r apart and
    // odd rows moved by half a width, the tiles interlock; drawing them with r - 2 leaves the
    // seams.
    const float w = std::sqrt (3.0f) * r;
    // A fixed seed keeps the tile colours the same in each build. One number is drawn per tile, so
    // changing the loops' order or counts recolours the field.
    Random random (31);
    for (int row = 0; row < 12; ++row)
    {
        for (int col = 0; col < 9; ++col)
        {
            const float cx = 20.0f + (float) col * w + ((row & 1) != 0 ? w * 0.5f : 0.0f);
            const float cy = 20.0f + (float) row * r * 1.5f;
            Path hex;
            for (int k = 0; k < 6; ++k)
            {
                // The extra 30 degrees turn the hexagon so that corners point up and down, as the
                // row spacing needs.
                const float a = pi / 3.0f * (float) k + pi / 6.0f;
                const Point<float> p (cx + (r - 2.0f) * std::cos (a), cy + (r - 2.0f) * std::sin (a));
                if (k == 0)
                    hex.startNewSubPath (p);
                else
                    hex.lineTo (p);
            }
            hex.closeSubPath();
            // Falls mainly from left to right: about 0.92 for the first tile and 0.11 at the right
            // end of the first row. Further down on the right the sum goes below zero, hence the
            // clamp. The alpha below keeps a floor of 0.08, so those tiles remain faintly visible.
            const float fade = jlimit (0.0f, 1.0f, 1.0f - (cx / 300.0f + cy / 700.0f) * 0.8f);
            const auto base = Colour (0xff2fd0e4).interpolatedWith (Colour (0xff0a6676), random.nextFloat() * 0.7f);
            g.setColour (base.withMultipliedAlpha (0.08f + 0.55f * fade));
            g.fillPath (hex);
            g.setColour (Colour (0xff053c46).withMultipliedAlpha (0.6f));
            g.strokePath (hex, PathStrokeType (1.0f));
        }
    }

    // Three blocks and their wires, as on the tray icon.
    const Rectangle<float> blocks[] = { { 40.0f, 240.0f, 60.0f, 40.0f }, { 140.0f, 240.0f, 60.0f, 40.0f }, { 90.0f, 320.0f, 60.0f, 40.0f } };
    g.setColour (Colours::white.withAlpha (0.9f));
    for (auto from : { 0, 1 })
    {
        Path wire;
        const auto a = blocks[from].getCentre().withY (blocks[from].getBottom());
        const auto b = blocks[2].getCentre().withY (blocks[2].getY());
        wire.startNewSubPath (a);
        wire.cubicTo (a.translated (0.0f, 25.0f), b.translated (0.0f, -25.0f), b);
        g.strokePath (wire, PathStrokeType (5.0f, PathStrokeType::curved, PathStrokeType::rounded));
    }
    for (auto& b : blocks)
        g.fillRoundedRectangle (b, 8.0f);

    g.setColour (Colours::white);
    g.setFont (Font (44.0f, Font::bold));
    g.drawText ("Tessel", Rectangle<float> (230.0f, 300.0f, 340.0f, 50.0f), Justification::centredLeft);
    g.setColour (Colour (0xff7fdbe8));
    g.setFont (Font (16.0f));
    g.drawText ("Brivota", Rectangle<float> (232.0f, 282.0f, 200.0f, 20.0f), Justification::centredLeft);
    g.drawText ("modular MIDI processing", Rectangle<float> (232.0f, 348.0f, 340.0f, 20.0f), Justification::centredLeft);
    return image;
}

//==============================================================================
// Click sounds: short mono 16-bit WAV files at 44.1 kHz

bool writeClick (const File& file, int variant)
{
    constexpr double rate = 44100.0;
    // 100 ms for the thump, 50 ms for the others. The thump decays so slowly that it would still
    // be at about a tenth of its level after 50 ms; at 100 ms it is near 1 percent.
    const int length = variant == 6 ? 4410 : 2205;
    AudioBuffer<float> buffer (1, length);
    // Seeded by the variant, so the noise-based clicks come out the same on each run.
    Random noise (1000 + variant);
    auto* out = buffer.getWritePointer (0);
    // The filter's memory for variant 5. It has to live outside the loop, because each sample
    // builds on the one before.
    float lowpass = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        const auto twoPiT = 2.0 * MathConstants<double>::pi * t;
        double v = 0.0;
        switch (variant)
        {
            case 1: v = std::sin (twoPiT * 2000.0) * std::exp (-t * 180.0); break;                         // bright tick
            case 2: v = std::sin (twoPiT * 1000.0) * std::exp (-t * 120.0); break;                         // softer tick
            case 3: v = (noise.nextFloat() * 2.0 - 1.0) * std::exp (-t * 250.0); break;                    // noise burst
            case 4: v = (0.6 * std::sin (twoPiT * 820.0) + 0.4 * std::sin (twoPiT * 1260.0)) * std::exp (-t * 90.0); break; // wood block
            case 5:                                                                                         // stick
            {
                // A one-pole low-pass: the value moves halfway towards each new noise sample,
                // which dulls the noise.
                lowpass += 0.5f * ((noise.nextFloat() * 2.0f - 1.0f) - lowpass);
                // The weights add up to 1.2, so after the gain of 0.8 below the sample stays
                // within 0.96 and cannot clip.
                v = (0.7 * std::sin (twoPiT * 3500.0) + 0.5 * lowpass) * std::exp (-t * 300.0);
                break;
            }
            // Variant 6. The factor on the sine starts at 350 and sinks towards 150, which gives
            // the drop in pitch of a struck drum.
            default: v = std::sin (twoPiT * (150.0 + 200.0 * std::exp (-t * 60.0))) * std::exp (-t * 45.0); break; // low thump
        }
        // A 1 ms fade-in keeps the onset from clicking on its own.
        out[i] = (float) (0.8 * v * jmin (1.0, t / 0.001));
    }

    file.deleteFile();
    auto stream = std::make_unique<FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    WavAudioFormat wav;
    // The writer takes over the stream only when it is created. On null the stream is still held
    // by the unique_ptr, which closes it on return.
    std::unique_ptr<AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and deletes it; without the release it would be deleted
    // twice.
    stream.release();
    // The samples are written before the writer goes out of scope; its destructor then completes
    // the WAV header and closes the file.
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

} // namespace

// Exit codes: 0 when all files were written, 1 when at least one failed, 2 for a wrong number of
// arguments.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <image folder> <sound folder>\n", argv[0]);
        return 2;
    }

    // JUCE has to be up before fonts and images are used. Declared first, it is also shut down
    // after the other locals are gone.
    ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const File images (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const File sounds (File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    images.createDirectory();
    sounds.createDirectory();

    // In the lines below the write stands to the left of && ok, so it runs even after an earlier
    // failure: one bad file does not stop the rest, and ok stays false once it has been cleared.
    bool ok = true;
    const std::pair<const char*, uint32> knobs[] = {
        { "knob_blue", 0xff2f6fd6 }, { "knob_red", 0xffc62828 }, { "knob_green", 0xff2e9d3a },
        { "knob_lavender", 0xffb39ddb }, { "knob_orange", 0xfff08a1c }, { "knob_pink", 0xfff06292 },
        { "knob_black", 0xff222222 }, { "knob_white", 0xffececec },
    };
    for (auto& [name, colour] : knobs)
        ok = writePng (makeKnobStrip (Colour (colour)), images.getChildFile (String (name) + ".png")) && ok;

    ok = writePng (makeVuStrip(), images.getChildFile ("meter_vintage_vu.png")) && ok;
    ok = writePng (makeLeverSwitch(), images.getChildFile ("switch_1.png")) && ok;
    ok = writePng (makeSlideSwitch(), images.getChildFile ("switch_2.png")) && ok;
    ok = writePng (makePushButton(), images.getChildFile ("switch_3.png")) && ok;

    ok = writeJpeg (makeBrushed (345, 345, 40.0f, 26.0f, false, 11), images.getChildFile ("metal_black_1.jpg"), 0.8f) && ok;
    ok = writeJpeg (makeBrushed (466, 200, 30.0f, 18.0f, false, 12), images.getChildFile ("metal_black_2.jpg"), 0.8f) && ok;
    {
        auto image = makeBrushed (509, 339, 36.0f, 22.0f, true, 13);
        addRivets (image, 16.0f, 7.0f);
        ok = writeJpeg (image, images.getChildFile ("metal_black_3.jpg"), 0.8f) && ok;
    }
    ok = writePng (makeBrushed (512, 384, 185.0f, 40.0f, false, 14), images.getChildFile ("metal_1.png")) && ok;
    ok = writePng (makeBrushed (512, 384, 165.0f, 45.0f, true, 15), images.getChildFile ("metal_2.png")) && ok;
    {
        auto image = makeBrushed (1351, 689, 175.0f, 40.0f, false, 16);
        addRivets (image, 30.0f, 12.0f);
        ok = writeJpeg (image, images.getChildFile ("metal_3.jpg"), 0.75f) && ok;
    }

    struct RustSpec { int w, h; float cell, amount; };
    // Eight entries, matched by the count in the loop below. The cell size grows with the picture,
    // so that patches keep a similar share of it: 90 of 626 pixels in the first, 600 of 3456 in
    // the sixth.
    const RustSpec rust[] = { { 626, 417, 90.0f, 0.5f }, { 640, 480, 120.0f, 0.7f }, { 1024, 1024, 200.0f, 0.6f },
                              { 533, 800, 110.0f, 0.85f }, { 900, 600, 150.0f, 0.4f }, { 3456, 2304, 600.0f, 0.6f },
                              { 2592, 1944, 450.0f, 0.75f }, { 3456, 2304, 500.0f, 0.9f } };
    // The index sets both seed and name: i = 0 uses seed 20 for metal_rusty_1.jpg. Pictures wider
    // than 2000 pixels get the lower quality to hold down their size.
    for (int i = 0; i < 8; ++i)
        ok = writeJpeg (makeRust (rust[i].w, rust[i].h, rust[i].cell, rust[i].amount, 20 + i),
                        images.getChildFile ("metal_rusty_" + String (i + 1) + ".jpg"), rust[i].w > 2000 ? 0.6f : 0.75f) && ok;

    ok = writePng (makeTrayIcon(), images.getChildFile ("tray_icon.png")) && ok;
    ok = writeJpeg (makeSplash(), images.getChildFile ("splash.jpg"), 0.85f) && ok;

    ok = writeText (svgSignal(), images.getChildFile ("vector_1.svg"), false) && ok;
    // The one pattern written with a byte order mark.
    ok = writeText (svgOrangeField(), images.getChildFile ("vector_2.svg"), true) && ok;
    ok = writeText (svgBricks(), images.getChildFile ("vector_3.svg"), false) && ok;
    ok = writeText (svgTile(), images.getChildFile ("vector_4.svg"), false) && ok;

    // The number in the file name is also the variant that picks the sound. writeClick prints
    // nothing itself, so the message is given here.
    for (int i = 1; i <= 6; ++i)
        if (! writeClick (sounds.getChildFile ("Click" + String (i) + ".wav"), i))
        {
            std::fprintf (stderr, "generator: cannot write Click%d.wav\n", i);
            ok = false;
        }

    return ok ? 0 : 1;
}
