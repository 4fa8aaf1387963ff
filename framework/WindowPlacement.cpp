/*
 * Parses a saved window state, widens its bounds by the window frame, picks one screen for the
 * result, then shrinks and shifts the bounds into it and writes the text again. The overload
 * without screens and the rectangle version both end in that one routine, so they share its rules
 * and its empty result for unusable input. The remaining functions query the desktop's displays or
 * stop its animations, and keep no state of their own.
 */
#include "framework/WindowPlacement.h"

#include <optional>

namespace brivota
{

namespace
{
    // Far beyond any screen, far below the ints' limits: sums and products stay in range.
    constexpr juce::int64 coordinateLimit = 1000000;
    constexpr juce::int64 frameLimit = 1000;

    /** A whole number of the text, brought into ±coordinateLimit; none for other text. */
    std::optional<juce::int64> readNumber (const juce::String& token)
    {
        auto digits = token.startsWithChar ('-') ? token.substring (1) : token;
        // A lone minus sign leaves no digits and is refused; so are a plus sign and a decimal
        // point.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        // More digits than any limit has: no need to read them into a number at all.
        digits = digits.trimCharactersAtStart ("0");
        // Leading zeros are gone by now, so 0000000012 counts as two digits and reads as 12, while
        // a ten-digit number becomes 1000000 unread. A text of zeros only is empty here and gives
        // 0.
        const juce::int64 magnitude = digits.length() > 9 ? coordinateLimit
                                                            : juce::jmin (coordinateLimit, digits.getLargeIntValue());
        return token.startsWithChar ('-') ? -magnitude : magnitude;
    }

    // The shared area in square pixels, 0 when the two are apart. The 64-bit type matters: two
    // sides near a million multiply to about 10^12, beyond an int.
    juce::int64 overlap (juce::Rectangle<juce::int64> a, juce::Rectangle<juce::int64> b)
    {
        const auto i = a.getIntersection (b);
        return i.getWidth() * i.getHeight();
    }
}

juce::String WindowPlacement::fitOntoScreens (const juce::String& state, const juce::Array<juce::Rectangle<int>>& screens)
{
    juce::StringArray tokens;
    tokens.addTokens (state, " \t\r\n", {});
    tokens.removeEmptyStrings();

    // With the prefix, every later token index moves up by one, which is what first accounts for.
    const bool fullScreen = tokens.size() > 0 && tokens[0].startsWithIgnoreCase ("fs");
    const int first = fullScreen ? 1 : 0;
    if (screens.isEmpty() || tokens.size() < first + 4)
        return {};

    juce::int64 n[4];
    for (int i = 0; i < 4; ++i)
    {
        const auto v = readNumber (tokens[first + i]);
        if (! v.has_value())
            return {};
        n[i] = *v;
    }
    if (n[2] <= 0 || n[3] <= 0)
        return {};

    // The frame JUCE adds around the bounds: kept when plausible, so that the whole window fits.
    juce::int64 frame[4] = {};
    // The frame needs exactly its word and four numbers after the bounds. With anything more or
    // less the frame is ignored, but the bounds are still used.
    bool withFrame = tokens[first + 4] == "frame" && tokens.size() == first + 9;
    for (int i = 0; i < 4 && withFrame; ++i)
    {
        const auto v = readNumber (tokens[first + 5 + i]);
        withFrame = v.has_value() && *v >= 0 && *v <= frameLimit;
        frame[i] = withFrame ? *v : 0;
    }
    // A bad number may follow good ones: after "frame 30 4 x 4" the first two entries are already
    // set, and must not shift the bounds.
    if (! withFrame)
        std::fill (std::begin (frame), std::end (frame), 0);

    const juce::int64 top = frame[0], left = frame[1], bottom = frame[2], right = frame[3];
    const juce::Rectangle<juce::int64> outer (n[0] - left, n[1] - top, n[2] + left + right, n[3] + top + bottom);

    // The screen that holds most of the window, else the one whose centre is nearest.
    const juce::Rectangle<int>* best = nullptr;
    juce::int64 bestOverlap = 0;
    double bestDistance = 0.0;
    for (auto& s : screens)
    {
        const juce::Rectangle<juce::int64> area (s.getX(), s.getY(), s.getWidth(), s.getHeight());
        const auto shared = overlap (outer, area);
        const double distance = outer.getCentre().toDouble().getDistanceFrom (area.getCentre().toDouble());
        // Any overlap beats none, and distance decides only while no screen so far has shared a
        // pixel. On equal overlaps the earlier screen stays.
        if (best == nullptr || shared > bestOverlap || (shared == 0 && bestOverlap == 0 && distance < bestDistance))
        {
            best = &s;
            bestOverlap = shared;
            bestDistance = distance;
        }
    }

    const auto& screen = *best;
    // Size is settled before position, since the furthest allowed x and y depend on it. On a
    // screen from 0 to 1920 with 4 pixels of frame on each side, a width of 3000 becomes 1912 and
    // x becomes 4; a width of 800 at x 1900 keeps its size and moves to 1116. The inner jmax keeps
    // each upper limit from falling below the lower one when the frame leaves no room.
    const juce::int64 width = juce::jlimit<juce::int64> (1, juce::jmax<juce::int64> (1, screen.getWidth() - left - right), n[2]);
    const juce::int64 height = juce::jlimit<juce::int64> (1, juce::jmax<juce::int64> (1, screen.getHeight() - top - bottom), n[3]);
    const juce::int64 x = juce::jlimit<juce::int64> (screen.getX() + left, juce::jmax<juce::int64> (screen.getX() + left, screen.getRight() - right - width), n[0]);
    const juce::int64 y = juce::jlimit<juce::int64> (screen.getY() + top, juce::jmax<juce::int64> (screen.getY() + top, screen.getBottom() - bottom - height), n[1]);

    juce::String result;
    if (fullScreen)
        result << "fs ";
    result << x << ' ' << y << ' ' << width << ' ' << height;
    if (withFrame)
        result << " frame " << top << ' ' << left << ' ' << bottom << ' ' << right;
    return result;
}

juce::String WindowPlacement::fitOntoScreens (const juce::String& state)
{
    juce::Array<juce::Rectangle<int>> screens;
    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
        screens.add (d.userArea);
    return fitOntoScreens (state, screens);
}

juce::Rectangle<int> WindowPlacement::fitBoundsOntoScreens (juce::Rectangle<int> bounds)
{
    // The rectangle's text has neither "fs" nor a frame, so the bounds are fitted as they are,
    // with no margin for a title bar.
    const auto fitted = fitOntoScreens (bounds.toString());
    return fitted.isEmpty() ? juce::Rectangle<int>() : juce::Rectangle<int>::fromString (fitted);
}

juce::Rectangle<int> WindowPlacement::largestUserArea()
{
    juce::Rectangle<int> largest;
    // Areas are compared in 64 bits so that the products cannot overflow; of equally large
    // displays the first one wins.
    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
        if ((juce::int64) d.userArea.getWidth() * d.userArea.getHeight() > (juce::int64) largest.getWidth() * largest.getHeight())
            largest = d.userArea;
    return largest;
}

juce::Rectangle<int> WindowPlacement::userAreaHolding (juce::Rectangle<int> bounds)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return {};
    const auto* display = displays.getDisplayForRect (bounds, true);
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

void WindowPlacement::endDesktopAnimations()
{
    // With false, components stay where the animation has brought them instead of jumping to their
    // final positions.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
}

} // namespace brivota
