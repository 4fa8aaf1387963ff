#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <juce_gui_extra/juce_gui_extra.h>

namespace brivota
{

/** The picture shown while the program starts, with the start-up's progress lines written over
    it: the newest line in the second slot from the top, older ones below, the top slot empty
    while there are at most 12 lines.

    It is shown at once when made: always on top, centred on the main display, without a frame
    or a taskbar entry, and it does not take the keyboard focus; clicks do not close it. It goes
    when asked with deleteAfterDelay, or at shut-down.

    Lines are appended on the message thread only. setMessage from another thread posts the
    line there and waits until a paint has shown it, at most paintWaitMilliseconds (a wait that
    runs out is logged and the caller goes on). */
class LoadingSplashScreen : public juce::SplashScreen
{
public:
    static constexpr int maxLines = 12;
    static constexpr int fontHeight = 13;
    static constexpr int firstBaseline = 33;
    static constexpr int lineSpacing = fontHeight + 2;
    static constexpr int paintWaitMilliseconds = 2000;

    LoadingSplashScreen (const juce::String& title, const juce::Image& image);
    ~LoadingSplashScreen() override;

    /** The start's splash, "Loading " and the program's name over the embedded picture, when
        "showSplashScreenOnStart" (default on) asks for one; none otherwise. It owns itself. */
    static LoadingSplashScreen* showIfWanted (juce::PropertiesFile& userSettings, const juce::String& applicationName);

    /** The embedded 594 x 396 JPEG drawn by the resource generator. */
    static juce::Image getSplashImage();

    /** Appends a line and returns once it is painted (bounded); any thread. */
    void setMessage (const juce::String& text);

    /** What has been written so far, oldest first. Message thread. */
    const juce::StringArray& getLines() const noexcept { return lines; }
    const juce::String& getCurrentMessage() const noexcept { return currentMessage; }

    /** Where line slot k lies in a splash of that width: x and the baseline. */
    static juce::Point<int> getSlotPosition (int width, int slot);

    /** The line shown in a slot for a count of lines: index min (count, 12) - slot, or -1 for
        an empty slot. */
    static int getLineIndexForSlot (int numLines, int slot);

    void paint (juce::Graphics&) override;

    /** Told on the message thread after every paint (tests follow the pictures with it). */
    std::function<void (const juce::StringArray& linesPainted)> onPainted;

private:
    /** What a writing thread and the splash share: tickets of posted lines, the last one
        appended and the last one painted. Outlives the splash while a thread waits. */
    struct Channel
    {
        std::mutex lock;
        std::condition_variable painted;
        juce::int64 lastTicket = 0, lastAppended = 0, lastPainted = 0;
    };

    void appendLine (const juce::String& text);

    juce::StringArray lines;
    juce::String currentMessage;
    std::shared_ptr<Channel> channel = std::make_shared<Channel>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingSplashScreen)
};

} // namespace brivota
