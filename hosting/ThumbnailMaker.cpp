#include "hosting/ThumbnailMaker.h"
#include "hosting/WindowGrabber.h"
#include "framework/ClosingEditors.h"
#include "framework/DataFolder.h"
#include "framework/SafeImageFile.h"

namespace brivota
{

namespace
{
constexpr int grabIntervalMs = 25;
const char* const filePrefix = "com.brivota.tessel.";

/** The window in which editors are shown while they are captured: no border, so the picture
    is the editor and nothing else. */
class SnapshotWindow : public juce::ResizableWindow
{
public:
    SnapshotWindow() : juce::ResizableWindow (juce::String(), false)
    {
        // Sized, and so laid out, before it goes on the desktop: put there while the base
        // class is built, it got its size before it could lay itself out, and painted unlaid.
        setSize (1, 1);
        addToDesktop();
    }
    juce::BorderSize<int> getBorderThickness() override { return {}; }
};

double scaleOfDisplayShowing (const juce::Component& c)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (c.getScreenBounds()))
        return display->scale;
    return 1.0;
}
} // namespace

/** One capture of takeSnapshot, shared by the caller and the steps; whoever finishes last
    frees it. */
struct ThumbnailMaker::Capture
{
    std::atomic<int> counter { 0 };
    bool waitForFile = false;
    std::atomic<bool> captured { false };
    juce::String identifier;                 // message thread, then read by the pool job
    std::unique_ptr<juce::Component> editor; // message thread only
};

/** Step B of a capture: grabs the snapshot window until the picture is not blank, has the
    editor closed and writes the file. */
class ThumbnailMaker::GrabJob : public juce::ThreadPoolJob
{
public:
    GrabJob (ThumbnailMaker& m, std::shared_ptr<Capture> c, void* h, double s)
        : juce::ThreadPoolJob ("Thumbnail"), maker (m), capture (std::move (c)), handle (h), scale (s)
    {
    }

    JobStatus runJob() override
    {
        bool notBlank = false;
        const auto image = maker.grabUntilNotBlank (handle, scale, [this] { return shouldExit(); }, 0, &notBlank);

        juce::WeakReference<ThumbnailMaker> weakMaker (&maker);
        juce::MessageManager::callAsync ([weakMaker, c = capture]
        {
            if (auto* m = weakMaker.get())
                m->closeCapturedEditor (c);
            else
                c->counter += 2;
        });

        // A blank or failed picture is no thumbnail, but the capture is over all the same. The
        // blank test samples at random: asked again, a sparse picture it passed may fail.
        if (image.isValid() && notBlank)
            capture->captured = maker.writeAndAnnounce (image, maker.getPluginThumbnailFile (capture->identifier));
        capture->counter += 1;
        return jobHasFinished;
    }

private:
    ThumbnailMaker& maker;
    std::shared_ptr<Capture> capture;
    void* const handle;
    const double scale;
};

//==============================================================================
ThumbnailMaker::ThumbnailMaker()
{
    // Made here, on the message thread, before any other thread asks for it.
    juce::WeakReference<ThumbnailMaker> { this };
}

ThumbnailMaker::~ThumbnailMaker()
{
    if (pool != nullptr)
        pool->removeAllJobs (true, 20000);
    pool.reset();
    masterReference.clear();
    snapshotWindow.reset();
}

juce::File ThumbnailMaker::getDefaultBaseFolder()
{
    return getUserDataFolder();
}

void ThumbnailMaker::setFolder (const juce::File& baseFolder)
{
    // The same name in both editions: each keeps its own under its own base folder.
    auto child = baseFolder.getChildFile ("Brivota Tessel");
    child.createDirectory();
    const juce::ScopedLock sl (folderLock);
    folder = child;
}

juce::File ThumbnailMaker::getFolder() const
{
    const juce::ScopedLock sl (folderLock);
    return folder;
}

//==============================================================================
void ThumbnailMaker::createSnapshotWindow()
{
    // A plug-in editor is made on the host's thread with the message manager locked.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    snapshotWindow.reset();
    snapshotWindow = std::make_unique<SnapshotWindow>();
    snapshotWindow->setVisible (false);
    snapshotWindow->setSize (1, 1);
}

void ThumbnailMaker::showSnapshotWindow()
{
    juce::WeakReference<ThumbnailMaker> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* m = weak.get())
            if (auto* w = m->snapshotWindow.get())
            {
                w->setBackgroundColour (juce::Colours::black);
                w->setVisible (true);
                w->setSize (1, 1);
            }
    });
}

void ThumbnailMaker::hideSnapshotWindow()
{
    juce::WeakReference<ThumbnailMaker> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* m = weak.get())
            if (auto* w = m->snapshotWindow.get())
            {
                w->setSize (1, 1);
                w->setVisible (false);
            }
    });
}

void ThumbnailMaker::deleteSnapshotWindow()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    snapshotWindow.reset();
}

//==============================================================================
bool ThumbnailMaker::takeSnapshot (juce::AudioPluginInstance& instance, bool waitForFile)
{
    // The capture needs the message thread, which would be waiting here for ever.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return false;

    auto capture = std::make_shared<Capture>();
    capture->waitForFile = waitForFile;

    juce::WeakReference<ThumbnailMaker> weak (this);
    juce::MessageManager::callAsync ([weak, capture, &instance]
    {
        if (auto* m = weak.get())
            m->showEditorForCapture (capture, instance);
        else
            capture->counter += 2;
    });

    while (capture->counter.load() < 2)
    {
        juce::Thread::yield();
        juce::Thread::sleep (grabIntervalMs);
    }
    return capture->captured.load();
}

void ThumbnailMaker::showEditorForCapture (const std::shared_ptr<Capture>& capture, juce::AudioPluginInstance& instance)
{
    // An editor already on show elsewhere is not taken away (and deleted) for a picture.
    auto* window = snapshotWindow.get();
    auto* editor = window != nullptr && instance.getActiveEditor() == nullptr ? instance.createEditorIfNeeded() : nullptr;
    if (editor == nullptr)
    {
        capture->counter += 2;
        return;
    }

    capture->editor.reset (editor);
    window->setContentNonOwned (editor, true);
    editor->setVisible (true);
    window->centreWithSize (window->getWidth(), window->getHeight());
    // The scan's progress window lies over the centre of the screen, where the editor is.
    WindowGrabber::keepContentsWhenCovered (window->getWindowHandle());
    capture->identifier = instance.getPluginDescription().createIdentifierString();

    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (juce::jmax (1, juce::SystemStats::getNumCpus()));
    pool->addJob (new GrabJob (*this, capture, window->getWindowHandle(), scaleOfDisplayShowing (*window)), true);
}

void ThumbnailMaker::closeCapturedEditor (const std::shared_ptr<Capture>& capture)
{
    if (auto* window = snapshotWindow.get())
    {
        window->clearContentComponent();
        window->setSize (1, 1);
    }
    // The waiting thread deletes the instance once told: only after its editor went.
    ClosingEditors::close (std::move (capture->editor), [capture] { capture->counter += capture->waitForFile ? 1 : 2; });
}

//==============================================================================
juce::Image ThumbnailMaker::grabUntilNotBlank (void* handle, double scale, const std::function<bool()>& shouldStop, int cropTop,
                                              bool* notBlank) const
{
    if (notBlank != nullptr)
        *notBlank = false;

    auto grab = [handle, scale, cropTop]
    {
        auto picture = WindowGrabber::grab (handle, scale);
        const int crop = juce::jlimit (0, picture.getHeight(), cropTop);
        if (crop == 0 || ! picture.isValid())
            return picture;
        return crop < picture.getHeight() ? picture.getClippedImage ({ 0, crop, picture.getWidth(), picture.getHeight() - crop })
                                          : juce::Image();
    };

    // A window that is not (yet) on screen never gives a picture: that wait has the same
    // budget as the wait for a picture that is not blank.
    int budget = blankBudgetMs.load();
    juce::Image image;
    for (;;)
    {
        image = grab();
        if (image.isValid())
            break;
        if (budget <= 0 || shouldStop())
            return {};
        juce::Thread::yield();
        juce::Thread::sleep (grabIntervalMs);
        budget -= grabIntervalMs;
    }

    if (auto again = grab(); again.isValid())
        image = again;

    budget = blankBudgetMs.load();
    bool blank = isBlankImage (image);
    while (blank && budget > 0 && ! shouldStop())
    {
        juce::Thread::yield();
        juce::Thread::sleep (grabIntervalMs);
        if (auto next = grab(); next.isValid())
            image = next;
        budget -= grabIntervalMs;
        blank = isBlankImage (image);
    }
    if (notBlank != nullptr)
        *notBlank = ! blank;
    return image;
}

double ThumbnailMaker::getWindowScale (void* handle)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer->getNativeHandle() == handle)
            return scaleOfDisplayShowing (peer->getComponent());
    return 1.0;
}

bool ThumbnailMaker::captureThumbnail (void* handle, const juce::String& identifier, int cropTop)
{
    return captureThumbnail (handle, identifier, cropTop, getWindowScale (handle));
}

bool ThumbnailMaker::captureThumbnail (void* handle, const juce::String& identifier, int cropTop, double scale)
{
    const auto image = grabUntilNotBlank (handle, scale, [] { return false; }, cropTop);
    if (! image.isValid())
        return false;
    return writeAndAnnounce (image, getPluginThumbnailFile (identifier));
}

bool ThumbnailMaker::saveComponentThumbnail (juce::Component& editor, const juce::String& blockName, const juce::String& formatName)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    return writeAndAnnounce (image, getBlockThumbnailFile (formatName, blockName));
}

bool ThumbnailMaker::writeAndAnnounce (const juce::Image& image, const juce::File& file)
{
    if (! writeThumbnail (image, file))
        return false;
    sendChangeMessage();
    return true;
}

//==============================================================================
juce::File ThumbnailMaker::thumbnailFile (const juce::String& name) const
{
    const auto base = getFolder();
    if (base == juce::File())
        return {};

    // Names come from plug-ins: no separators, so the file is always a child of the folder.
    const auto legal = juce::File::createLegalPathName (filePrefix + name + ".jpg").removeCharacters ("/\\");
    const auto file = base.getChildFile (legal);
    return file.getParentDirectory() == base ? file : juce::File();
}

juce::File ThumbnailMaker::getPluginThumbnailFile (const juce::String& identifier) const
{
    return thumbnailFile (identifier);
}

juce::File ThumbnailMaker::getBlockThumbnailFile (const juce::String& formatName, const juce::String& blockName) const
{
    return thumbnailFile (formatName.removeCharacters ("/\\") + "-" + blockName.removeCharacters ("/\\"));
}

juce::File ThumbnailMaker::findThumbnailFile (const juce::PluginDescription& description) const
{
    for (auto& file : { getPluginThumbnailFile (description.createIdentifierString()),
                        getBlockThumbnailFile ("Internal", description.name) })
        if (file != juce::File() && file.existsAsFile())
            return file;
    return {};
}

juce::Image ThumbnailMaker::loadThumbnail (const juce::PluginDescription& description) const
{
    return readThumbnail (findThumbnailFile (description));
}

juce::Image ThumbnailMaker::readThumbnail (const juce::File& file)
{
    // The file may be anything: cut short by a full disk, written by something else. JUCE's
    // decoders crash on such files; the checked one gives an invalid image.
    return file != juce::File() ? SafeImageFile::load (file) : juce::Image();
}

bool ThumbnailMaker::hasThumbnail (const juce::PluginDescription& description) const
{
    return findThumbnailFile (description) != juce::File();
}

bool ThumbnailMaker::hasUnreadableThumbnail (const juce::PluginDescription& description) const
{
    const auto file = findThumbnailFile (description);
    return file != juce::File() && ! readThumbnail (file).isValid();
}

//==============================================================================
bool ThumbnailMaker::isBlankImage (const juce::Image& image)
{
    const int width = image.getWidth(), height = image.getHeight();
    if (width <= 0 || height <= 0)
        return true;

    const int samples = (int) juce::jmax ((width + height) * 0.02, 40.0);
    juce::Random random;
    auto isSpecial = [] (juce::uint32 argb) { return argb == 0x00000000u || argb == 0x00ffffffu; };

    juce::uint32 previous = 0;
    for (int i = 0; i < samples; ++i)
    {
        const int x = random.nextInt (width);
        const int y = random.nextInt (height);
        const auto colour = image.getPixelAt (x, y).getARGB();
        if (colour != previous && ! isSpecial (colour) && ! isSpecial (previous))
            return false;
        previous = colour;
    }
    return true;
}

juce::Rectangle<int> ThumbnailMaker::getThumbnailSize (int width, int height)
{
    const double m = juce::jmin (width / 5.0, height / 5.0, 160.0);
    if (m <= 0.0)
        return {};
    return { (int) (width / 5.0 * 160.0 / m), (int) ((height / 5) * 160.0 / m) };
}

bool ThumbnailMaker::writeThumbnail (const juce::Image& image, const juce::File& file)
{
    const auto size = getThumbnailSize (image.getWidth(), image.getHeight());
    if (file == juce::File() || ! image.isValid() || size.isEmpty())
        return false;

    // Each write has its own encoder: pool threads write at the same time.
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    juce::MemoryOutputStream data;
    if (! jpeg.writeImageToStream (image.rescaled (size.getWidth(), size.getHeight()), data))
        return false;

    juce::TemporaryFile temporary (file);
    return temporary.getFile().replaceWithData (data.getData(), data.getDataSize())
           && temporary.overwriteTargetFileWithTemporary();
}

} // namespace brivota
