#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Makes and finds JPEG thumbnails of plug-in and block editors, in the folder "Brivota Tessel"
    under the base folder the main window sets.

    Plug-in editors are captured on screen: the editor is shown in a small window of its own
    (the snapshot window, shown while a plug-in list window is open), a pool thread grabs that
    window until the picture is no longer blank and writes it. Block editors are rendered
    without being shown (saveComponentThumbnail).

    Files: "com.brivota.tessel." + the plug-in's identifier string + ".jpg" and
    "com.brivota.tessel." + format name + "-" + block name + ".jpg" (built-in blocks: format
    "Internal"); names lose the characters a file name cannot hold and "/" and "\", so nothing
    outside the folder is ever written or read.

    Listeners get a change message (message thread, coalesced) after thumbnails were written. */
class ThumbnailMaker : public juce::ChangeBroadcaster
{
public:
    ThumbnailMaker();
    ~ThumbnailMaker();

    /** $XDG_DATA_HOME, or ~/.local/share when it is not set to an absolute path: the base
        folder the main window passes to setFolder. */
    static juce::File getDefaultBaseFolder();

    /** The thumbnails go to the child "Brivota Tessel" of the base folder, made if missing. */
    void setFolder (const juce::File& baseFolder);
    juce::File getFolder() const;

    //==============================================================================
    /** Message thread: a new hidden snapshot window of 1 x 1 pixels (any old one deleted). */
    void createSnapshotWindow();
    /** Any thread: posts showing the snapshot window (black, 1 x 1) / hiding it (1 x 1). */
    void showSnapshotWindow();
    void hideSnapshotWindow();
    /** Message thread. */
    void deleteSnapshotWindow();
    juce::ResizableWindow* getSnapshotWindow() const noexcept { return snapshotWindow.get(); }

    /** Captures the instance's editor into its thumbnail file, blocking the calling thread
        until the editor is closed again (and, with waitForFile, until the file is written or
        the editor stayed blank for the whole budget). Must not run on the message thread: there
        it returns false at once. Returns whether a capture ran to its end. */
    bool takeSnapshot (juce::AudioPluginInstance& instance, bool waitForFile);

    /** Grabs a window that is on screen, cuts cropTop pixels off its top and writes it as the
        thumbnail of that identifier, blank or not; false when nothing could be grabbed or
        written. Message thread. */
    bool captureThumbnail (void* nativeWindowHandle, const juce::String& identifier, int cropTop);

    /** The same for a window on a display of that scale (getWindowScale); any thread, so that
        the wait for a window to show or stop being blank can run off the message thread. */
    bool captureThumbnail (void* nativeWindowHandle, const juce::String& identifier, int cropTop, double scale);

    /** The scale of the display showing one of our windows; 1 when unknown. Message thread. */
    static double getWindowScale (void* nativeWindowHandle);

    /** Renders a component (on screen or not) and writes it as the thumbnail of a built-in
        block; false when it could not be written. */
    bool saveComponentThumbnail (juce::Component& editor, const juce::String& blockName, const juce::String& formatName);

    /** The plug-in's thumbnail, else the built-in block's of its name; a null image when there
        is neither or it does not decode. Read from the file each time. */
    juce::Image loadThumbnail (const juce::PluginDescription&) const;
    bool hasThumbnail (const juce::PluginDescription&) const;

    /** Whether the description's thumbnail file is there but does not decode: the next scan
        that makes thumbnails writes it again. Any thread. */
    bool hasUnreadableThumbnail (const juce::PluginDescription&) const;

    /** A thumbnail file's picture; invalid when the file is missing or does not decode (cut
        short, damaged, not an image). Any thread. */
    static juce::Image readThumbnail (const juce::File&);

    /** The file loadThumbnail reads for a description; a default File when there is none. */
    juce::File findThumbnailFile (const juce::PluginDescription&) const;

    /** The files for a plug-in's identifier string and for a built-in block; invalid files when
        the name leaves nothing that stays inside the folder. */
    juce::File getPluginThumbnailFile (const juce::String& identifier) const;
    juce::File getBlockThumbnailFile (const juce::String& formatName, const juce::String& blockName) const;

    //==============================================================================
    /** Whether a picture is uniform: max (40, 2 % of width + height) random pixels, none
        differing from the one before (transparent black and white never count). */
    static bool isBlankImage (const juce::Image&);

    /** The size a picture of w x h gets: a fifth, or the shorter side 160 when that is more. */
    static juce::Rectangle<int> getThumbnailSize (int width, int height);

    /** Scales a picture to its thumbnail size and writes it as a JPEG of the highest quality,
        through a temporary file: a failed write leaves nothing behind. Any thread. */
    static bool writeThumbnail (const juce::Image&, const juce::File&);

    /** How long a capture waits for a picture that is not blank (10 s unless set). */
    void setBlankBudgetMilliseconds (int ms) noexcept { blankBudgetMs = ms; }

    std::atomic<bool> snapshotsWanted { false };
    std::atomic<bool> scanInProgress { false };

private:
    struct Capture;
    class GrabJob;

    /** Step A (message thread): shows the instance's editor in the snapshot window and starts
        the grab; ends the capture at once when there is no window or no editor. */
    void showEditorForCapture (const std::shared_ptr<Capture>&, juce::AudioPluginInstance&);

    /** Step C (message thread): takes the editor out of the snapshot window and deletes it. */
    void closeCapturedEditor (const std::shared_ptr<Capture>&);

    /** Grabs until the picture is valid and then not blank, within the budget; invalid when no
        grab worked. The picture is the window without its top cropTop pixels: a title bar
        painted before the editor must not pass for a picture. notBlank, when given, gets the
        verdict the wait ended on. */
    juce::Image grabUntilNotBlank (void* handle, double scale, const std::function<bool()>& shouldStop, int cropTop = 0,
                                   bool* notBlank = nullptr) const;

    juce::File thumbnailFile (const juce::String& name) const;

    /** Writes the thumbnail and, when it worked, tells the listeners. */
    bool writeAndAnnounce (const juce::Image&, const juce::File&);

    /** Made at the first grab (message thread): most makers never grab, and a pool's threads
        that a starved machine cannot stop within JUCE's grace are killed by force, which can
        leave a lock held. */
    std::unique_ptr<juce::ThreadPool> pool;
    std::unique_ptr<juce::ResizableWindow> snapshotWindow;
    mutable juce::CriticalSection folderLock;
    juce::File folder;
    std::atomic<int> blankBudgetMs { 10000 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThumbnailMaker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailMaker)
};

} // namespace brivota
