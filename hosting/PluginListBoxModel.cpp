/*
 * Supplies the rows of a plug-in list and acts on what the user does with them. The known list is
 * copied into entries, whose indices are grouped and sorted once per rebuild; filter and search
 * then pick from those groups the indices on show, so a row number is a position in shownRows and
 * not in entries. Pictures are cached by plug-in identifier and read from disk when first needed.
 * Slow captures run on counted worker threads, which post their result back to the message thread,
 * where a weak reference tells whether the model still exists.
 */
#include "hosting/PluginListBoxModel.h"

#include <algorithm>

#include "editor/MainWindowLink.h"
#include "engine/GraphDocumentHolder.h"
#include "engine/GraphHolderDocument.h"
#include "framework/ContextMenuOptions.h"
#include "framework/InternalPluginFormat.h"
#include "hosting/BlockPlaceholder.h"
#include "hosting/OffThreadPluginInstance.h"
#include "hosting/WindowGrabber.h"

namespace brivota
{

// One count for the lists together: it covers threads at work and captures still waiting for their
// window to be shown.
std::atomic<int> PluginListBoxModel::runningWorkers { 0 };

namespace
{
const juce::Colour titleColour (0xffd3d3d3);
// A touch on the selected row opens its menu after this time unless the pointer has been dragged
// meanwhile.
constexpr int longPressMs = 750;
constexpr int showingDelayMs = 100;

/** Stable sorts of entry indices by two texts, compared case-sensitively. */
template <typename FirstKey, typename SecondKey>
void sortBy (juce::Array<int>& indices, const juce::Array<juce::PluginDescription>& entries, FirstKey first, SecondKey second)
{
    // Only indices move, the entries stay put. Entries equal in both texts keep the order in which
    // their indices were added.
    std::stable_sort (indices.begin(), indices.end(), [&] (int a, int b)
    {
        const auto& x = entries.getReference (a);
        const auto& y = entries.getReference (b);
        // Comparison goes by character code, so "Zeta" comes before "alpha".
        if (const int c = first (x).compare (first (y)); c != 0)
            return c < 0;
        return second (x).compare (second (y)) < 0;
    });
}

const juce::String& nameOf (const juce::PluginDescription& d) { return d.name; }
const juce::String& categoryOf (const juce::PluginDescription& d) { return d.category; }
const juce::String& manufacturerOf (const juce::PluginDescription& d) { return d.manufacturerName; }

// The search text is taken as one piece that must occur within a single field: words spread over
// name and maker do not match.
bool matchesSearch (const juce::PluginDescription& d, const juce::String& text)
{
    return d.name.containsIgnoreCase (text) || d.manufacturerName.containsIgnoreCase (text)
        || d.pluginFormatName.containsIgnoreCase (text) || d.category.containsIgnoreCase (text);
}

/** The category a picture is drawn for: plug-ins all look alike. */
juce::String pictureCategory (const juce::PluginDescription& d)
{
    return PluginListBoxModel::isInternal (d) ? d.category : juce::String ("External");
}

/** Runs the work on a thread of its own that is deleted when the work ends. */
void launchWorker (std::atomic<int>& counter, std::function<void()> work)
{
    // Raised before the thread starts, so that work already on its way is never missed by a reader
    // of the count. A failed launch takes it back and the work does not run. The counter is held
    // by reference and must outlive the thread.
    ++counter;
    const bool launched = juce::Thread::launch ([&counter, work = std::move (work)]
    {
        work();
        --counter;
    });
    if (! launched)
        --counter;
}
} // namespace

//==============================================================================
PluginListBoxModel::PluginListBoxModel (ListBoxVarHeight& l, juce::KnownPluginList& known, HostFormatManager* f)
    : list (l), knownList (known), formats (f)
{
    // With true the model also hears the mouse events of the list's child components. Their
    // positions are relative to the child, which is why the handlers convert them to the list
    // first.
    list.addMouseListener (this, true);
    if (auto* maker = getThumbnailMaker())
        maker->addChangeListener (this);
}

// The list and the known list are used here, so both must still exist when the model goes.
PluginListBoxModel::~PluginListBoxModel()
{
    stopTimer();
    list.removeMouseListener (this);
    knownList.removeChangeListener (this);
    if (auto* maker = getThumbnailMaker())
        maker->removeChangeListener (this);
}

//==============================================================================
bool PluginListBoxModel::isInternal (const juce::PluginDescription& d)
{
    return d.pluginFormatName == "Internal" || d.pluginFormatName == "I/O";
}

juce::String PluginListBoxModel::getRowTitle (const juce::PluginDescription& d)
{
    if (isInternal (d))
        return d.pluginFormatName + " \\ " + d.category + " \\ " + d.name;

    const auto maker = d.manufacturerName.isNotEmpty() ? d.manufacturerName + " \\ " : juce::String();
    return maker + d.name + " (" + d.pluginFormatName + ")";
}

// The pointer leads into entries and holds only until the next rebuild replaces them; copy the
// description to keep it longer.
const juce::PluginDescription* PluginListBoxModel::getEntryForRow (int row) const
{
    const int index = getIndexForRow (row);
    return index >= 0 ? &entries.getReference (index) : nullptr;
}

// Rows outside the list, negative ones included, give -1, so callers may pass a row number that
// has gone out of date.
int PluginListBoxModel::getIndexForRow (int row) const
{
    return juce::isPositiveAndBelow (row, shownRows.size()) ? shownRows.getUnchecked (row) : -1;
}

//==============================================================================
void PluginListBoxModel::setFilterMode (FilterMode mode)
{
    filterMode = mode;
    applyFilter();
}

void PluginListBoxModel::setSearchText (const juce::String& text)
{
    searchText = text;
    applyFilter();
}

void PluginListBoxModel::applyFilter()
{
    shownRows.clearQuick();

    // Any mode other than the three named shows everything. Picking from a sorted group keeps its
    // order, so no sorting is needed here.
    const auto& source = filterMode == Internal ? internals
                       : filterMode == Effects  ? effects
                       : filterMode == Synths   ? instruments
                                                : ordered;
    if (searchText.isEmpty())
        shownRows.addArray (source);
    else
        for (int index : source)
            if (matchesSearch (entries.getReference (index), searchText))
                shownRows.add (index);

    list.updateContent();
    // Rows on show may keep their numbers while their entries change.
    list.repaint();
}

//==============================================================================
void PluginListBoxModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* maker = getThumbnailMaker();
    const bool scanning = maker != nullptr && maker->scanInProgress.load();

    if (maker != nullptr && source == maker)
    {
        // Thumbnails written by a scan show with the rebuild at its end.
        if (scanning)
            thumbnailsStale = true;
        else
        {
            // The entries and their order are unaffected by new pictures, so no rebuild is needed.
            reloadThumbnails();
            list.repaint();
        }
        return;
    }

    // A scan changes the list many times; its end sends one more message.
    if (scanning)
        return;

    rebuild();
}

void PluginListBoxModel::rebuild()
{
    // These arrays hold indices into entries and would point at wrong or missing ones once entries
    // is replaced.
    shownRows.clearQuick();
    internals.clearQuick();
    instruments.clearQuick();
    effects.clearQuick();
    ordered.clearQuick();

    entries = knownList.getTypes();

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& d = entries.getReference (i);
        // Being internal is tested first: an internal instrument is listed with the internals and
        // not with the instruments. Each entry thus lands in exactly one group.
        if (isInternal (d))
            internals.add (i);
        else if (d.isInstrument)
            instruments.add (i);
        else
            effects.add (i);
    }

    // By category, then name, then the known list's order; plug-ins by maker, then name.
    sortBy (internals, entries, categoryOf, nameOf);
    sortBy (instruments, entries, manufacturerOf, nameOf);
    sortBy (effects, entries, manufacturerOf, nameOf);

    // With internals 2, instruments 0 and effects 1 the full order becomes 2, 0, 1.
    ordered.addArray (internals);
    ordered.addArray (instruments);
    ordered.addArray (effects);

    // Done after entries is replaced, because the files are looked up per entry, and before the
    // filter, whose repaint then shows the new pictures.
    if (thumbnailsStale && getThumbnailMaker() != nullptr)
    {
        thumbnailsStale = false;
        reloadThumbnails();
    }

    applyFilter();
}

//==============================================================================
void PluginListBoxModel::reloadThumbnails()
{
    auto* maker = getThumbnailMaker();
    if (maker == nullptr)
        return;

    // Only which files there are is looked up now; a picture is read when first wanted.
    thumbnails.clear();
    // Entries without a file get no cache item at all, which paints as a placeholder.
    for (const auto& d : entries)
        if (auto file = maker->findThumbnailFile (d); file != juce::File())
            thumbnails[d.createIdentifierString()] = Thumbnail { file, {}, false, {} };
}

void PluginListBoxModel::refreshThumbnail (const juce::String& identifier)
{
    auto* maker = getThumbnailMaker();
    if (maker == nullptr)
        return;

    // Dropping the whole item also discards the decoded and the scaled picture, so the next paint
    // reads the new file. Other entries keep theirs.
    thumbnails.erase (identifier);
    for (const auto& d : entries)
        if (d.createIdentifierString() == identifier)
        {
            if (auto file = maker->findThumbnailFile (d); file != juce::File())
                thumbnails[identifier] = Thumbnail { file, {}, false, {} };
            break;
        }
    list.repaint();
}

// The pointer is good until the item is erased or the cache is cleared.
PluginListBoxModel::Thumbnail* PluginListBoxModel::findThumbnail (const juce::String& identifier)
{
    const auto found = thumbnails.find (identifier);
    return found != thumbnails.end() ? &found->second : nullptr;
}

const juce::Image& PluginListBoxModel::loadedImage (Thumbnail& t)
{
    if (! t.loaded)
    {
        // Set before reading, so a file that cannot be read is tried once and not again on every
        // paint.
        t.loaded = true;
        t.image = ThumbnailMaker::readThumbnail (t.file);
    }
    return t.image;
}

juce::Image PluginListBoxModel::getThumbnail (const juce::PluginDescription& d)
{
    auto* t = findThumbnail (d.createIdentifierString());
    return t != nullptr ? loadedImage (*t) : juce::Image();
}

bool PluginListBoxModel::hasThumbnail (const juce::PluginDescription& d)
{
    // This reads the file if that has not happened yet; a file that does not decode counts as no
    // thumbnail.
    return getThumbnail (d).isValid();
}

//==============================================================================
int PluginListBoxModel::getNumRows()
{
    return shownRows.size();
}

void PluginListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool)
{
    // The drag image: the picture alone.
    if (row < 0)
    {
        // The complement keeps row 0 apart from its drag image: -1 stands for row 0 and -3 for row
        // 2.
        const auto* d = getEntryForRow (~row);
        if (d == nullptr)
            return;
        const auto& image = getThumbnail (*d);
        // A sixth is left free on each side: at a width of 300 the picture's area starts at 50 and
        // is 200 wide.
        if (image.isValid())
            g.drawImage (image, { (float) w / 6.0f, (float) h / 6.0f, (float) w / 1.5f, (float) h / 1.5f },
                         juce::RectanglePlacement::centred);
        else
            drawBlockPlaceholder (g, d->name, { w / 4, h / 4, w / 2, h / 2 }, pictureCategory (*d), true);
        return;
    }

    const auto* d = getEntryForRow (row);
    if (d == nullptr)
        return;

    if (row == hoveredRow)
    {
        g.setColour (titleColour.withAlpha ((juce::uint8) 0x33));
        g.fillRect (10, 10, w - 20, h - 20);
    }

    g.setColour (titleColour);
    g.drawText (getRowTitle (*d), 10, 10, w - 20, 20, juce::Justification::centredLeft, true);

    // Below the title, the picture's area ends 10 pixels short of the right and bottom edges: for
    // a row of 300 by 200 it is 270 by 150. The placeholder has the same width but is only 80 high
    // there.
    if (auto* t = findThumbnail (d->createIdentifierString()); t != nullptr && loadedImage (*t).isValid())
        drawRowThumbnail (g, *t, { 20.0f, 40.0f, (float) (w - 30), (float) (h - 50) });
    else
        drawBlockPlaceholder (g, d->name, { 20, 40, w - 30, h / 2 - 20 }, pictureCategory (*d), false);

    // The line separates a row from the next, so the last row has none.
    if (row != shownRows.size() - 1)
    {
        g.setColour (list.findColour (juce::ListBox::backgroundColourId).contrasting (0.777f).withSaturation (0.333f).withAlpha (0.4f));
        g.drawLine (10.0f, (float) h, (float) (w - 10), (float) h, 1.0f);
    }
}

void PluginListBoxModel::drawRowThumbnail (juce::Graphics& g, Thumbnail& t, juce::Rectangle<float> area)
{
    const auto& image = loadedImage (t);
    // The picture keeps its proportions, sits at the right and is centred vertically. A 200 by 200
    // image in an area 270 by 150 starting at x 20 is scaled by 0.75 to 150 by 150 and placed at x
    // 140.
    const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::xRight).appliedTo (image.getBounds().toFloat(), area);
    const int width = juce::roundToInt (placed.getWidth()), height = juce::roundToInt (placed.getHeight());
    // A very small row leaves an empty or negative area, and an image cannot be scaled to that.
    if (width <= 0 || height <= 0)
        return;

    // Scaled once per size, not on every paint.
    if (! t.scaled.isValid() || t.scaled.getWidth() != width || t.scaled.getHeight() != height)
        t.scaled = image.rescaled (width, height, juce::Graphics::highResamplingQuality);

    // Images are drawn with the context's current opacity, so it is set in full first.
    g.setOpacity (1.0f);
    g.drawImageAt (t.scaled, juce::roundToInt (placed.getX()), juce::roundToInt (placed.getY()));
}

juce::String PluginListBoxModel::getTooltipForRow (int row)
{
    const auto* d = getEntryForRow (row);
    if (d == nullptr)
        return {};
    return isInternal (*d) ? InternalPluginFormat::getBlockHelpText (d->name, d->category) : d->descriptiveName;
}

juce::var PluginListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // The press must have landed on the selected row; otherwise the empty result offers nothing to
    // drag.
    if (! pressedOnSelectedRow || rows.isEmpty())
        return {};

    // Only the first of the rows is described, even if several are passed.
    const auto* d = getEntryForRow (rows[0]);
    if (d == nullptr)
        return {};

    // The receivers take the known list's entry at the index: it is looked up now, so that a
    // list changed since the last rebuild never makes them create another block.
    const auto identifier = d->createIdentifierString();
    const auto types = knownList.getTypes();
    // The index counts in the known list's own order, not in the sorted rows: its fourth type
    // gives "PLUGIN: 3". An entry that has since been removed gives nothing.
    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).createIdentifierString() == identifier)
            return "PLUGIN: " + juce::String (i);
    return {};
}

//==============================================================================
bool PluginListBoxModel::isPointOnSelectedRow (juce::Point<int> p) const
{
    const int selected = list.getSelectedRow();
    if (selected < 0)
        return false;

    const auto* viewport = list.getViewport();
    const int rowHeight = list.getRowHeight();
    // The row's place in the content, shifted by the scroll position. With rows 200 high, row 5
    // selected, the viewport at 0 and scrolled by 900, the area runs from 100 to 300. Only the
    // first selected row is considered.
    const juce::Rectangle<int> area (viewport->getX(), selected * rowHeight + viewport->getY() - viewport->getViewPositionY(),
                                     viewport->getViewedComponent()->getWidth(), rowHeight);
    return area.contains (p);
}

void PluginListBoxModel::mouseMove (const juce::MouseEvent& e)
{
    moveHoveredRow (list, hoveredRow, rowAtPoint (list, e.getEventRelativeTo (&list).position.toInt(), shownRows.size()));
}

void PluginListBoxModel::mouseExit (const juce::MouseEvent&)
{
    moveHoveredRow (list, hoveredRow, -1);
}

void PluginListBoxModel::mouseDown (const juce::MouseEvent& e)
{
    // The row's own handling ran first: a press on a row has selected it.
    pressedOnSelectedRow = isPointOnSelectedRow (e.getEventRelativeTo (&list).position.toInt());
    // Kept for the menu, which a long press opens from the timer, where there is no mouse event to
    // ask.
    lastPressOnScreen = e.getScreenPosition();

    if (isTouchInput())
    {
        // Only the first press of a series starts the wait, so the second tap of a double tap does
        // not start it again.
        if (pressedOnSelectedRow && e.getNumberOfClicks() == 1)
        {
            movedSincePress = false;
            startTimer (longPressMs);
        }
    }
    else if (e.mods.isRightButtonDown() && pressedOnSelectedRow)
    {
        showRowMenu();
    }
}

void PluginListBoxModel::mouseDrag (const juce::MouseEvent&)
{
    // The timer keeps running after a drag; its callback checks this flag and then shows no menu.
    movedSincePress = true;
}

void PluginListBoxModel::timerCallback()
{
    // A JUCE timer repeats until stopped, and this one is to fire once per press.
    stopTimer();
    if (! movedSincePress)
        showRowMenu();
}

//==============================================================================
void PluginListBoxModel::showRowMenu()
{
    const int row = list.getSelectedRow();
    const auto* d = getEntryForRow (row);
    if (d == nullptr)
        return;

    rowMenu = std::make_unique<juce::PopupMenu>();
    rowMenu->addItem (recreateThumbnailItem, "Recreate thumbnail");
    // Offered only when there is a picture that can be read.
    if (hasThumbnail (*d))
        rowMenu->addItem (removeThumbnailItem, "Remove thumbnail");
    rowMenu->addSeparator();
    rowMenu->addItem (removePluginItem, "Remove plugin");

    // The choice can arrive after the model has been deleted, so the callback holds a weak
    // reference and the identifier instead of the entry's pointer.
    juce::WeakReference<PluginListBoxModel> weak (this);
    const auto identifier = d->createIdentifierString();
    showContextMenu (*rowMenu, contextMenuOptions (lastPressOnScreen),
                     [weak, row, identifier] (int result)
    {
        auto* self = weak.get();
        // PopupMenu reports 0 when it is dismissed without a choice.
        if (self == nullptr || result == 0)
            return;

        // The list may have been rebuilt while the menu was open: the choice is for the entry
        // it was opened on, wherever that is now.
        int target = row;
        // If the entry moved from row 4 to row 2 the search finds 2; if it was removed or filtered
        // out, target stays -1 and nothing is done.
        if (auto* now = self->getEntryForRow (row); now == nullptr || now->createIdentifierString() != identifier)
        {
            target = -1;
            for (int r = 0; r < self->getNumRows() && target < 0; ++r)
                if (self->getEntryForRow (r)->createIdentifierString() == identifier)
                    target = r;
        }
        if (target >= 0)
            self->performMenuItem (result, target);
    });
}

void PluginListBoxModel::performMenuItem (int itemId, int row)
{
    const auto* d = getEntryForRow (row);
    if (d == nullptr)
        return;
    // A copy, because the pointer leads into entries, which a rebuild replaces.
    const auto entry = *d;

    switch (itemId)
    {
        case recreateThumbnailItem: recreateThumbnail (entry); break;
        case removeThumbnailItem:   removeThumbnail (entry); break;
        case removePluginItem:      knownList.removeType (entry); break;
        default: break;
    }
}

// An open editor window of the plug-in is photographed as it stands; otherwise a separate instance
// is made just for the picture. Either way the method returns before the picture exists, and the
// cache is refreshed only after a successful capture.
void PluginListBoxModel::recreateThumbnail (const juce::PluginDescription& entry)
{
    auto* maker = getThumbnailMaker();
    if (maker == nullptr)
        return;

    const auto identifier = entry.createIdentifierString();
    juce::WeakReference<PluginListBoxModel> weak (this);

    NodeEditorWindow* window = nullptr;
    if (auto* holder = list.findParentComponentOfClass<GraphDocumentHolder>())
        if (auto* document = holder->getGraphHolderDocument())
            window = document->findOpenWindowForPlugin (entry);

    if (window != nullptr)
    {
        // The window's pixels are kept off-screen from its next showing on, so that windows
        // over it (this list's, the menu's) never end up in the picture: it is shown afresh and
        // paints into them. The wait for it to paint runs off the message thread, which paints.
        const bool wasVisible = window->isVisible();
        // The handle, title bar height and scale are read here on the message thread and passed on
        // as plain values, so the worker need not touch the component.
        void* const handle = window->getWindowHandle();
        const int cropTop = window->getTitleBarHeight();
        const double scale = ThumbnailMaker::getWindowScale (handle);
        window->setVisible (false);
        WindowGrabber::keepContentsWhenCovered (handle);
        window->setVisible (true);
        window->toFront (true);
        juce::Component::SafePointer<juce::Component> safeWindow (window);

        // The grabs start once the X server has it shown afresh, not the picture of before.
        ++runningWorkers;
        juce::Timer::callAfterDelay (showingDelayMs, [maker, handle, identifier, cropTop, scale, weak, safeWindow, wasVisible]
        {
            // The window may have been closed during the delay, and its handle would then be
            // stale. The count raised for the wait is given back.
            if (safeWindow == nullptr)
            {
                --runningWorkers;
                return;
            }
            launchWorker (runningWorkers, [maker, handle, identifier, cropTop, scale, weak, safeWindow, wasVisible]
            {
                const bool captured = maker->captureThumbnail (handle, identifier, cropTop, scale);
                // Components may only be touched on the message thread. The window's earlier
                // visibility is restored even if the capture failed, provided the window still
                // exists.
                juce::MessageManager::callAsync ([weak, safeWindow, wasVisible, captured, identifier]
                {
                    if (auto* w = safeWindow.getComponent())
                        w->setVisible (wasVisible);
                    if (auto* self = weak.get(); self != nullptr && captured)
                        self->refreshThumbnail (identifier);
                });
            });
            // Ends the count held for the delay. The worker has added its own by now, so the total
            // goes from 1 to 2 and back to 1 without touching zero in between.
            --runningWorkers;
        });
        return;
    }

    // A plug-in list window keeps the snapshot window on show for its scans: it stays so.
    auto* snapshotWindow = maker->getSnapshotWindow();
    const bool snapshotWindowWasShown = snapshotWindow != nullptr && snapshotWindow->isVisible();

    auto* host = formats;
    // The worker may outlive this model, so it gets copies and looks at the model only through the
    // weak reference, back on the message thread.
    launchWorker (runningWorkers, [host, entry, identifier, weak, snapshotWindowWasShown]
    {
        // Only the wait for the picture runs here: the instance and its editor live on the
        // message thread.
        OffThreadPluginInstance instance (*host, entry, 44100.0, 512);
        // A plug-in that cannot be made or has no editor leaves everything as it was, including an
        // existing thumbnail.
        if (instance.getError().isEmpty() && instance.hasEditor())
        {
            auto& thumbnails = host->thumbnailMaker;
            thumbnails.showSnapshotWindow();
            const bool captured = thumbnails.takeSnapshot (*instance.get(), true);
            if (! snapshotWindowWasShown)
                thumbnails.hideSnapshotWindow();
            // A capture that failed wrote nothing: the old thumbnail stays.
            if (captured)
                juce::MessageManager::callAsync ([weak, identifier]
                {
                    if (auto* self = weak.get())
                        self->refreshThumbnail (identifier);
                });
        }
    });
}

void PluginListBoxModel::removeThumbnail (const juce::PluginDescription& entry)
{
    auto* maker = getThumbnailMaker();
    if (maker == nullptr)
        return;

    // An empty File means no thumbnail was found, so there is nothing to delete.
    if (auto file = maker->findThumbnailFile (entry); file != juce::File())
        file.deleteFile();
    // The item is marked as loaded with an empty image, so later paints draw the placeholder
    // without trying to read a file.
    thumbnails[entry.createIdentifierString()] = Thumbnail { {}, {}, true, {} };
    list.repaint();
}

} // namespace brivota
