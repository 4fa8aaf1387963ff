#include "TestSupport.h"

#include <cstdlib>

namespace brivota::test
{

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

juce::File screenshotFolder()
{
    auto path = juce::SystemStats::getEnvironmentVariable ("BRIVOTA_SCREENSHOT_DIR", {});
    juce::File folder = path.isNotEmpty() ? juce::File (path)
                                          : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("brivota-screenshots");
    folder.createDirectory();
    return folder;
}

juce::File saveScreenshot (const juce::Image& image, const juce::String& name)
{
    auto file = screenshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
    return file;
}

juce::File saveRootWindow (const juce::String& name)
{
    auto file = screenshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    const auto command = "xwd -root -silent | /usr/bin/convert xwd:- '" + file.getFullPathName() + "'";
    return std::system (command.toRawUTF8()) == 0 ? file : juce::File();
}

bool runXdotool (const juce::String& arguments)
{
    juce::ChildProcess xdotool;
    return xdotool.start ("xdotool " + arguments, 0) && xdotool.waitForProcessToFinish (5000)
        && xdotool.getExitCode() == 0;
}

bool showOnDesktop (juce::Component& window)
{
    window.addToDesktop (0);
    window.setVisible (true);
    return pumpUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); });
}

} // namespace brivota::test
