// The block list as a user drives it on the test X server: the side panel's list of built-in
// blocks, device nodes and the test plug-ins in a window of its own (the main window stand-in
// holding the project), with the mouse, the row menu, drags, thumbnails recreated through a
// worker and through an open plug-in window, and a scan.

#include <gtest/gtest.h>

#include "hosting/BlockPlaceholder.h"
#include "hosting/BlocksManager.h"
#include "hosting/HostingFixture.h"
#include "hosting/PluginListBoxModel.h"
#include "hosting/VST3PluginFormatEx.h"
#include "editor/MainWindowLink.h"
#include "plugins/HangControl.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** The main window stand-in: holds the project and is the drag container of the list. */
class BlockListWindow : public juce::DocumentWindow,
                        public juce::DragAndDropContainer,
                        public GraphDocumentHolder
{
public:
    explicit BlockListWindow (GraphHolderDocument* d)
        : juce::DocumentWindow ("Blocks", juce::Colour (0xff2b2b2b), 0), document (d)
    {
        list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff2b2b2b));
        setContentNonOwned (&list, false);
        setBounds (20, 40, 330, 960);
    }

    ~BlockListWindow() override { clearContentComponent(); }

    GraphHolderDocument* getGraphHolderDocument() override { return document; }

    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        started.add (details.description.toString());
    }

    GraphHolderDocument* document;
    ListBoxVarHeight list;
    juce::StringArray started;
};

/** Records each change of a component's visibility. */
struct VisibilityRecorder : juce::ComponentListener
{
    explicit VisibilityRecorder (juce::Component& c) : component (&c) { c.addComponentListener (this); }
    ~VisibilityRecorder() override
    {
        if (component != nullptr)
            component->removeComponentListener (this);
    }
    void componentVisibilityChanged (juce::Component& c) override { changes.add (c.isVisible()); }
    juce::Component::SafePointer<juce::Component> component;
    juce::Array<bool> changes;
};

struct Swatch : juce::Component
{
    Swatch (juce::Colour c, int w, int h) : colour (c) { setSize (w, h); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (colour);
        g.setColour (juce::Colours::white);
        g.fillEllipse (getLocalBounds().reduced (getWidth() / 4).toFloat());
    }
    juce::Colour colour;
};

class BlockList : public HostingFixture
{
protected:
    void SetUp() override
    {
        HostingFixture::SetUp();
        host.thumbnailMaker.setFolder (folder.getChildFile ("thumbnails"));
        host.thumbnailMaker.setBlankBudgetMilliseconds (2000);
        host.thumbnailMaker.createSnapshotWindow();
        vst3Ex = new VST3PluginFormatEx (host.thumbnailMaker);
        host.addFormat (vst3Ex);

        effect = scan (plugins::midiEffect());
        scan (plugins::instrument());
        scan (plugins::plain());
        for (auto* name : { "MIDI Transposer Up", "Macro", "Macro Input (MIDI)" })
            known.addType (blockDescription (name));
        known.addType (makeIODescription ("Keys", "MIDI Input"));

        window = std::make_unique<BlockListWindow> (document.get());
        model = std::make_unique<PluginListBoxModel> (window->list, known, &host);
        window->list.setModel (model.get());
        window->list.setRowHeight (128);
        // As the main window does when it attaches its listeners at start-up.
        known.addChangeListener (model.get());
        known.sendChangeMessage();

        window->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return window->isShowing() && model->getNumRows() == 7; }));
        mouse = std::make_unique<PeerMouse> (*window);
    }

    void TearDown() override
    {
        setTouchInputOverride (std::nullopt);
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pumpUntil ([] { return PluginListBoxModel::getNumThumbnailWorkers() == 0; }, 30000));
        pumpUntil ([this] { return ! window->isDragAndDropActive(); });
        mouse.reset();
        window->list.setModel (nullptr);
        model.reset();
        window.reset();
        host.thumbnailMaker.deleteSnapshotWindow();
        HostingFixture::TearDown();
    }

    int rowOf (const juce::String& name) const
    {
        for (int r = 0; r < model->getNumRows(); ++r)
            if (model->getEntryForRow (r)->name == name)
                return r;
        return -1;
    }

    int knownIndexOf (const juce::String& name) const
    {
        const auto types = known.getTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types[i].name == name)
                return i;
        return -1;
    }

    /** A point of a row in the window. */
    juce::Point<float> rowPoint (int row, float x = 150.0f)
    {
        auto& list = window->list;
        return mouse->inWindow (list, { x, (float) list.getRowPosition (row, true).getCentreY() });
    }

    juce::Array<int> selection() const
    {
        juce::Array<int> rows;
        for (int i = 0; i < window->list.getNumSelectedRows(); ++i)
            rows.add (window->list.getSelectedRow (i));
        return rows;
    }

    /** Opens a row's menu with the right button and reads its items (separators as ""). */
    juce::StringArray menuOfRow (int row)
    {
        // A menu closes when the window manager moves the focus about: three attempts.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (! takeFocus (*window))
                continue;
            mouse->rightClick (rowPoint (row));
            juce::StringArray items;
            if (auto* menu = waitForMenu())
                for (auto* item : menu->getChildren())
                    items.add (item->getAccessibilityHandler() != nullptr ? item->getAccessibilityHandler()->getTitle() : juce::String());
            closeMenus();
            if (! items.isEmpty())
                return items;
        }
        ADD_FAILURE() << "no menu opened on row " << row;
        return {};
    }

    /** Dismisses any menu and waits until it no longer holds the mouse. */
    static void closeMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }

    bool chooseFromRowMenu (int row, const juce::String& item)
    {
        return chooseMenuItem (*window, [this, row] { mouse->rightClick (rowPoint (row)); }, item);
    }

    juce::Image paintRow (int row)
    {
        const int w = window->list.getVisibleRowWidth();
        juce::Image image (juce::Image::ARGB, w, 128, true);
        juce::Graphics g (image);
        model->paintListBoxItem (row, g, w, 128, false);
        return image;
    }

    /** The drag's picture on the desktop: shown, and none of the test's windows. */
    juce::Component* findDragImage() const
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != window.get() && c->isVisible()
                                                    && c != host.thumbnailMaker.getSnapshotWindow()
                                                    && dynamic_cast<juce::TopLevelWindow*> (c) == nullptr)
                return c;
        return nullptr;
    }

    /** Drags from a point 40 pixels down; returns where it ended. */
    juce::Point<float> dragFrom (juce::Point<float> start)
    {
        mouse->press (start);
        mouse->drag (start.translated (5.0f, 10.0f));
        mouse->drag (start.translated (20.0f, 40.0f));
        return start.translated (20.0f, 40.0f);
    }

    HostFormatManager host;
    VST3PluginFormatEx* vst3Ex = nullptr;
    juce::PluginDescription effect;
    std::unique_ptr<BlockListWindow> window;
    std::unique_ptr<PluginListBoxModel> model;
    std::unique_ptr<PeerMouse> mouse;
};

/** The share of a picture's pixels in strong colours: the test MIDI effect's editor is mostly
    stripes and rings of every hue; the block list is grey. */
float colourfulShare (const juce::Image& image)
{
    int colourful = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getSaturation() > 0.5f)
                ++colourful;
    return (float) colourful / (float) juce::jmax (1, image.getWidth() * image.getHeight());
}

bool isPlainGreyOrBlank (juce::Colour c)
{
    return c.getAlpha() == 0 || (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue());
}
} // namespace

TEST_F (BlockList, APressSelectsTheRowAndADragCarriesItsIndexInTheKnownList)
{
    const int row = rowOf (plugins::midiEffectName);
    ASSERT_GE (row, 0);
    mouse->press (rowPoint (row));
    EXPECT_EQ (selection(), juce::Array<int> ({ row })) << "selected on the press";
    mouse->drag (rowPoint (row).translated (5.0f, 10.0f));
    const auto end = rowPoint (row).translated (20.0f, 40.0f);
    mouse->drag (end);

    ASSERT_TRUE (window->isDragAndDropActive());
    const int index = knownIndexOf (plugins::midiEffectName);
    EXPECT_EQ (window->started, juce::StringArray ("PLUGIN: " + juce::String (index)));
    EXPECT_EQ (known.getTypes()[index].createIdentifierString(), effect.createIdentifierString());

    // The picture: the drawn block alone (no thumbnail yet), centred under the pointer.
    auto* image = findDragImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getBounds().getWidth(), window->list.getVisibleRowWidth());
    EXPECT_EQ (image->getBounds().getHeight(), 128);
    EXPECT_LE (image->getScreenBounds().getCentre().getDistanceFrom (window->localPointToGlobal (end).roundToInt()), 1);
    const auto picture = paintToImage (*image);
    saveScreenshot (picture, "block-list-drag-image");
    for (int y = 8; y < 32; ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ASSERT_TRUE (picture.getPixelAt (x, y).getAlpha() == 0 || picture.getPixelAt (x, y) == juce::Colours::white)
                << "no title in the picture at " << x << ", " << y;
    // The plug-in's strip, dark grey at 60 %, in the middle of the picture's lower part.
    const auto strip = picture.getPixelAt (picture.getWidth() / 2, 32 + 52);
    EXPECT_TRUE (isPlainGreyOrBlank (strip));
    EXPECT_NE (strip, juce::Colours::white);
    EXPECT_GT (strip.getAlpha(), 0);
    mouse->release (end);
    EXPECT_TRUE (pumpUntil ([this] { return ! window->isDragAndDropActive(); }));

    // A press on another row selects it first, so a drag from it names it.
    window->started.clear();
    const int blockRow = rowOf ("MIDI Transposer Up");
    mouse->release (dragFrom (rowPoint (blockRow)));
    EXPECT_EQ (window->started, juce::StringArray ("PLUGIN: " + juce::String (knownIndexOf ("MIDI Transposer Up"))));
}

TEST_F (BlockList, TheIndexIsTheKnownListsWhenTheDragStarts)
{
    // The rows stay as they were during a scan while the known list changes under them.
    host.thumbnailMaker.scanInProgress = true;
    const auto first = known.getTypes()[0];
    ASSERT_NE (first.name, plugins::midiEffectName);
    known.removeType (first);
    pumpMessages (20);
    ASSERT_GE (rowOf (first.name), 0);

    const int row = rowOf (plugins::midiEffectName);
    mouse->release (dragFrom (rowPoint (row)));
    EXPECT_EQ (window->started, juce::StringArray ("PLUGIN: " + juce::String (knownIndexOf (plugins::midiEffectName))));
    ASSERT_TRUE (pumpUntil ([this] { return ! window->isDragAndDropActive(); }));

    // An entry no longer listed drags nothing (it would have named whatever took its place).
    window->started.clear();
    known.removeType (known.getTypes()[knownIndexOf (plugins::midiEffectName)]);
    pumpMessages (20);
    mouse->release (dragFrom (rowPoint (row)));
    EXPECT_FALSE (window->isDragAndDropActive());
    EXPECT_TRUE (window->started.isEmpty());

    host.thumbnailMaker.scanInProgress = false;
}

TEST_F (BlockList, APressBelowTheLastRowSelectsDragsAndOpensNothing)
{
    model->setSearchText ("transposer");
    ASSERT_EQ (model->getNumRows(), 1);
    const juce::Point<float> below = mouse->inWindow (window->list, { 150.0f, 400.0f });

    for (bool rowSelectedBefore : { false, true })
    {
        if (rowSelectedBefore)
            mouse->click (rowPoint (0));
        const auto before = selection();

        mouse->press (below);
        EXPECT_EQ (selection(), before);
        mouse->drag (below.translated (10.0f, 20.0f));
        mouse->drag (below.translated (20.0f, 40.0f));
        EXPECT_FALSE (window->isDragAndDropActive());
        mouse->release (below.translated (20.0f, 40.0f));

        mouse->rightClick (below);
        EXPECT_EQ (waitForMenu (400), nullptr) << rowSelectedBefore;
        EXPECT_EQ (selection(), before);
    }
    EXPECT_TRUE (window->started.isEmpty());
}

TEST_F (BlockList, TheRowMenuOffersRemovingAThumbnailOnlyWhenThereIsOne)
{
    Swatch swatch (juce::Colours::orange, 600, 400);
    ASSERT_TRUE (host.thumbnailMaker.saveComponentThumbnail (swatch, "MIDI Transposer Up", "Internal"));
    ASSERT_TRUE (pumpUntil ([this] { return model->getThumbnail (blockDescription ("MIDI Transposer Up")).isValid(); }));

    struct Case { const char* name; juce::StringArray items; };
    const Case cases[] = {
        { "MIDI Transposer Up", { "Recreate thumbnail", "Remove thumbnail", "", "Remove plugin" } },
        { plugins::plainName, { "Recreate thumbnail", "", "Remove plugin" } },
        { "MIDI Input", { "Recreate thumbnail", "", "Remove plugin" } },
    };
    for (auto& c : cases)
    {
        const int row = rowOf (c.name);
        EXPECT_EQ (menuOfRow (row), c.items) << c.name;
        // The right-click chose the row the menu is for.
        EXPECT_EQ (selection(), juce::Array<int> ({ row })) << c.name;
    }

    // "Remove thumbnail": the file goes and the row shows its drawn block again.
    ASSERT_TRUE (chooseFromRowMenu (rowOf ("MIDI Transposer Up"), "Remove thumbnail"));
    EXPECT_TRUE (pumpUntil ([this] { return ! host.thumbnailMaker.hasThumbnail (blockDescription ("MIDI Transposer Up")); }));
    EXPECT_FALSE (model->getThumbnail (blockDescription ("MIDI Transposer Up")).isValid());
    EXPECT_EQ (menuOfRow (rowOf ("MIDI Transposer Up")), juce::StringArray ({ "Recreate thumbnail", "", "Remove plugin" }));
}

TEST_F (BlockList, RemovePluginTakesTheEntryOutAndRebuildsTheList)
{
    ASSERT_TRUE (chooseFromRowMenu (rowOf (plugins::plainName), "Remove plugin"));
    EXPECT_TRUE (pumpUntil ([this] { return model->getNumRows() == 6; }));
    EXPECT_EQ (rowOf (plugins::plainName), -1);
    EXPECT_EQ (knownIndexOf (plugins::plainName), -1);
    EXPECT_EQ (known.getNumTypes(), 6);
    EXPECT_GE (rowOf (plugins::midiEffectName), 0);
}

TEST_F (BlockList, RecreateThumbnailLoadsThePluginOnAWorkerAndShowsItsEditor)
{
    ASSERT_FALSE (host.thumbnailMaker.hasThumbnail (effect));
    VisibilityRecorder snapshotWindow (*host.thumbnailMaker.getSnapshotWindow());

    ASSERT_TRUE (chooseFromRowMenu (rowOf (plugins::midiEffectName), "Recreate thumbnail"));
    ASSERT_TRUE (pumpUntil ([this] { return model->getThumbnail (effect).isValid(); }, 20000));
    EXPECT_TRUE (pumpUntil ([] { return PluginListBoxModel::getNumThumbnailWorkers() == 0; }, 10000));

    // The editor (400 x 300) was captured in the snapshot window, which is hidden again.
    const auto thumbnail = model->getThumbnail (effect);
    EXPECT_EQ (thumbnail.getBounds(), juce::Rectangle<int> (213, 160));
    EXPECT_GT (colourfulShare (thumbnail), 0.5f);
    EXPECT_TRUE (pumpUntil ([this] { return ! host.thumbnailMaker.getSnapshotWindow()->isVisible(); }));
    EXPECT_EQ (snapshotWindow.changes, juce::Array<bool> ({ true, false }));

    // The row shows it at its right edge instead of the drawn block.
    const auto row = paintRow (rowOf (plugins::midiEffectName));
    const int w = row.getWidth();
    EXPECT_TRUE (row.getPixelAt (w - 15, 80).getAlpha() == 255);
    EXPECT_EQ (row.getPixelAt (w - 5, 80).getAlpha(), 0);

    // The list as it shows on screen: thumbnails and drawn blocks.
    Swatch swatch (juce::Colours::teal, 600, 400);
    ASSERT_TRUE (host.thumbnailMaker.saveComponentThumbnail (swatch, "Macro", "Internal"));
    ASSERT_TRUE (pumpUntil ([this] { return model->getThumbnail (blockDescription ("Macro")).isValid(); }));
    mouse->move (rowPoint (rowOf (plugins::plainName)));
    pumpMessages (100);
    saveScreenshot (paintToImage (*window), "block-list");
    saveRootWindow ("block-list-screen");
}

TEST_F (BlockList, ASnapshotWindowOnShowForAListWindowStaysOnShow)
{
    // The plug-in list window shows it for the thumbnails of its scans.
    host.thumbnailMaker.showSnapshotWindow();
    ASSERT_TRUE (pumpUntil ([this] { return host.thumbnailMaker.getSnapshotWindow()->isShowing(); }));
    // The window manager may give the new window the focus a moment later, which would close
    // the menu the test opens.
    pumpMessages (300);
    VisibilityRecorder snapshotWindow (*host.thumbnailMaker.getSnapshotWindow());

    ASSERT_TRUE (chooseFromRowMenu (rowOf (plugins::midiEffectName), "Recreate thumbnail"));
    ASSERT_TRUE (pumpUntil ([this] { return model->getThumbnail (effect).isValid(); }, 20000));
    ASSERT_TRUE (pumpUntil ([] { return PluginListBoxModel::getNumThumbnailWorkers() == 0; }, 10000));
    pumpMessages (100);
    EXPECT_TRUE (host.thumbnailMaker.getSnapshotWindow()->isVisible());
    EXPECT_TRUE (snapshotWindow.changes.isEmpty());
}

TEST_F (BlockList, ACaptureThatFindsNothingKeepsTheOldThumbnail)
{
    // The plain plug-in's editor is one colour: the capture gives up after its budget.
    host.thumbnailMaker.setBlankBudgetMilliseconds (300);
    const auto plain = known.getTypes()[knownIndexOf (plugins::plainName)];
    Swatch swatch (juce::Colours::purple, 600, 400);
    const auto file = host.thumbnailMaker.getPluginThumbnailFile (plain.createIdentifierString());
    ASSERT_TRUE (ThumbnailMaker::writeThumbnail (swatch.createComponentSnapshot (swatch.getLocalBounds()), file));
    model->refreshThumbnail (plain.createIdentifierString());
    juce::MemoryBlock before, after;
    ASSERT_TRUE (file.loadFileAsData (before));
    ASSERT_TRUE (model->getThumbnail (plain).isValid());

    ASSERT_TRUE (chooseFromRowMenu (rowOf (plugins::plainName), "Recreate thumbnail"));
    // Timed from the click that started the worker: well within the 10 s default budget.
    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([] { return PluginListBoxModel::getNumThumbnailWorkers() == 0; }, 10000)) << "the worker never ended";
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    const auto shown = model->getThumbnail (plain).getPixelAt (10, 10);
    EXPECT_TRUE (shown.getRed() > 100 && shown.getGreen() < 50 && shown.getBlue() > 100) << shown.toString();
    EXPECT_TRUE (pumpUntil ([this] { return ! host.thumbnailMaker.getSnapshotWindow()->isVisible(); }));
}

TEST_F (BlockList, AWorkerThatEndsAfterTheListWentAwayTouchesNothing)
{
    ASSERT_TRUE (chooseFromRowMenu (rowOf (plugins::midiEffectName), "Recreate thumbnail"));
    ASSERT_EQ (PluginListBoxModel::getNumThumbnailWorkers(), 1);
    window->list.setModel (nullptr);
    model.reset();

    // The capture goes on and writes its file; its posted refresh finds no model.
    EXPECT_TRUE (pumpUntil ([this] { return host.thumbnailMaker.hasThumbnail (effect); }, 20000));
    EXPECT_TRUE (pumpUntil ([] { return PluginListBoxModel::getNumThumbnailWorkers() == 0; }, 10000));
    pumpMessages (100);
    model = std::make_unique<PluginListBoxModel> (window->list, known, &host);
}

TEST_F (BlockList, RecreateThumbnailTakesAnOpenWindowOfThePlugin)
{
    const auto id = addTestPlugin (plugins::midiEffect());
    ASSERT_NE (id, 0u);
    auto* pluginWindow = document->getOrCreateWindowFor (node (id), NodeEditorWindow::normal);
    ASSERT_NE (pluginWindow, nullptr);
    ASSERT_EQ (document->findOpenWindowForPlugin (effect), pluginWindow);
    // Where the list's window covers most of it.
    pluginWindow->setTopLeftPosition (60, 200);
    VisibilityRecorder snapshotWindow (*host.thumbnailMaker.getSnapshotWindow());

    struct Case { bool onShow; juce::Array<bool> changes; };
    const Case cases[] = {
        // Hidden: shown for the picture, then hidden again.
        { false, { true, false } },
        // On show, behind the list: shown afresh, and on show after.
        { true, { false, true } },
    };
    for (auto& c : cases)
    {
        pluginWindow->setVisible (c.onShow);
        pumpMessages (200);
        ASSERT_TRUE (takeFocus (*window));
        host.thumbnailMaker.findThumbnailFile (effect).deleteFile();
        model->refreshThumbnail (effect.createIdentifierString());
        ASSERT_FALSE (model->getThumbnail (effect).isValid());
        VisibilityRecorder shown (*pluginWindow);

        ASSERT_TRUE (chooseFromRowMenu (rowOf (plugins::midiEffectName), "Recreate thumbnail"));
        ASSERT_TRUE (pumpUntil ([this] { return model->getThumbnail (effect).isValid(); }, 20000)) << c.onShow;
        EXPECT_TRUE (pumpUntil ([&] { return shown.changes.size() >= 2; })) << c.onShow;
        EXPECT_EQ (shown.changes, c.changes) << c.onShow;
        EXPECT_EQ (pluginWindow->isVisible(), c.onShow);

        const auto thumbnail = model->getThumbnail (effect);
        EXPECT_GT (colourfulShare (thumbnail), 0.5f) << "the editor, not what covers it: " << c.onShow;
        EXPECT_GT (thumbnail.getWidth(), thumbnail.getHeight()) << "the 400 x 300 editor without the title bar";
        saveScreenshot (thumbnail, "block-list-thumbnail-from-window-" + juce::String (c.onShow ? "shown" : "hidden"));
    }
    EXPECT_TRUE (snapshotWindow.changes.isEmpty()) << "no instance of its own was made";
}

TEST_F (BlockList, HoveringHighlightsTheRowUnderThePointer)
{
    mouse->move (rowPoint (1));
    EXPECT_EQ (model->getHoveredRow(), 1);
    const auto hovered = paintRow (1);
    EXPECT_GT (hovered.getPixelAt (15, 100).getAlpha(), 0);
    EXPECT_EQ (paintRow (2).getPixelAt (15, 100).getAlpha(), 0);

    mouse->move (rowPoint (2));
    EXPECT_EQ (model->getHoveredRow(), 2);
    mouse->move ({ -20.0f, -20.0f });
    EXPECT_EQ (model->getHoveredRow(), -1);
}

TEST_F (BlockList, OnATouchScreenALongPressOnTheSelectedRowOpensTheMenu)
{
    setTouchInputOverride (true);

    mouse->press (rowPoint (2));
    EXPECT_EQ (selection(), juce::Array<int> ({ 2 }));
    pumpMessages (500);   // the program's own time, in any build
    EXPECT_EQ (waitForMenu (0), nullptr) << "not before 750 ms";
    auto* menu = waitForMenu (1500);
    ASSERT_NE (menu, nullptr);
    EXPECT_GE (findMenuItem (*menu, "Remove plugin"), 0);
    mouse->release (rowPoint (2));
    closeMenus();

    // A finger that moves meanwhile opens nothing.
    PeerMouse finger (*window);
    finger.press (rowPoint (4));
    finger.drag (rowPoint (4).translated (0.0f, 8.0f));
    EXPECT_EQ (waitForMenu (1200), nullptr);
    finger.release (rowPoint (4).translated (0.0f, 8.0f));
}

TEST_F (BlockList, ChangesDuringAScanWaitForItsEndAndItsThumbnailsShowThen)
{
    known.removeType (effect);
    ASSERT_TRUE (pumpUntil ([this] { return rowOf (plugins::midiEffectName) < 0; }));

    // A thumbnail scan from the list manager; the hanging plug-in holds it after the effect.
    plugins::HangControl hang;
    BlocksManager manager (host, known, folder.getChildFile ("pedal"), nullptr);
    host.thumbnailMaker.showSnapshotWindow();
    host.thumbnailMaker.snapshotsWanted = true;
    host.thumbnailMaker.scanInProgress = true;
    manager.scanFor (*vst3Ex, { plugins::midiEffect().getFullPathName(), plugins::hanging().getFullPathName() });

    ASSERT_TRUE (hang.waitUntilHeld());
    ASSERT_TRUE (pumpUntil ([this] { return knownIndexOf (plugins::midiEffectName) >= 0; }, 10000));
    ASSERT_TRUE (pumpUntil ([this] { return host.thumbnailMaker.hasThumbnail (effect); }, 10000));
    pumpMessages (100);
    EXPECT_EQ (rowOf (plugins::midiEffectName), -1) << "listed while the scan runs";
    EXPECT_EQ (model->getNumRows(), 6);

    hang.release();
    ASSERT_TRUE (pumpUntil ([&] { return ! manager.isScanning() && ! host.thumbnailMaker.scanInProgress; }, 20000));
    EXPECT_TRUE (pumpUntil ([this] { return rowOf (plugins::midiEffectName) >= 0; }));
    EXPECT_TRUE (model->getThumbnail (effect).isValid()) << "the scan's thumbnail shows without a restart";
    host.thumbnailMaker.snapshotsWanted = false;
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (50);
}
