/*
 * Runs a custom tab's set of editor frames: it makes and drops them, tracks which one is selected,
 * and keeps its own size at their extent. Frames and editors are siblings under the tab component,
 * so this object reaches them through its frames array and as a component listener, not as its
 * children. A frame is created, given an editor, then set up; attachEditors and detachEditors
 * repeat the setup and its undoing while the frames stay in the array. Selection news leaves as
 * change messages, and clicks inside the editors are found by polling, since they do not arrive
 * here as mouse events.
 */
#include "app/MultiEditor.h"

#include "app/MultiEditorShell.h"
#include "app/TabsComponent.h"
#include "app/UIRoot.h"
#include "editor/MainWindowLink.h"
#include "engine/NodeEditorWindow.h"
#include "framework/XmlChildren.h"

namespace brivota
{

MultiEditor::MultiEditor (UIRoot& o) : owner (o)
{
    owner.getCommandManager().registerAllCommandsForTarget (this);
    owner.listenForProperties (*this);
    // Clicks on the empty area reach the tab component, which deselects the frames.
    setInterceptsMouseClicks (false, false);
    startTimer (clickTrackingInterval);
}

// The frames are deleted here, while this object is whole, because a frame's destructor still
// calls back: it looks up its node through the owner and takes this object off its editor's
// listeners.
MultiEditor::~MultiEditor()
{
    stopTimer();
    owner.getCommandManager().setFirstCommandTarget (nullptr);
    frames.clear();
}

//==============================================================================
MultiEditor::Shell* MultiEditor::createFrame (NodeID id, int zOrder)
{
    // The array owns the frame and the tab component only parents it; deleting a frame also takes
    // it out of its parent.
    auto* frame = frames.add (new Shell (*this, id, zOrder));
    owner.getTabs().addChildComponent (frame, zOrder);
    return frame;
}

MultiEditor::Shell* MultiEditor::addEditor (juce::Component& editor, NodeID id, juce::Point<int> position)
{
    auto* frame = findFrame (id);
    if (frame == nullptr)
    {
        frame = createFrame (id, -1);
        // Bounds are set before the editor is attached, since a frame that already has a size
        // imposes it on the editor. A 300 x 200 editor at (400, 120) gives 400 - 150 = 250 and 120
        // - 100 = 20; at (100, 40) both results are negative and become 0.
        const int w = editor.getWidth(), h = editor.getHeight();
        frame->setBounds (juce::jmax (0, position.x - w / 2), juce::jmax (0, position.y - h / 2), w, h);
    }

    frame->attachEditor (editor);
    editor.addComponentListener (this);
    owner.listenForProperties (*frame);
    fitToFrames();
    // Relies on attachEditor above: the setup runs only on a frame that holds an editor and is not
    // set up yet, so a frame already in use is left alone.
    frame->completeSetup (this, mode);
    frame->setSelected (true, false);
    return frame;
}

void MultiEditor::removeFrame (NodeID id)
{
    if (auto* frame = findFrame (id))
    {
        // Deselecting comes first so that menus and listeners hear of it while the frame exists;
        // releasing precedes deletion so that the editor gets its mouse clicks back.
        frame->setSelected (false, false);
        frame->releaseEditor (this);
        frames.removeObject (frame);
        fitToFrames();
    }
}

void MultiEditor::removeAllFrames()
{
    stopTimer();
    for (auto* frame : frames)
    {
        frame->setSelected (false, false);
        frame->releaseEditor (this);
    }
    frames.clear();
    attached = false;
}

MultiEditor::Shell* MultiEditor::findFrame (NodeID id) const
{
    for (auto* frame : frames)
        if (frame->nodeId == id)
            return frame;
    return nullptr;
}

MultiEditor::NodeID MultiEditor::getSelectedNodeId() const
{
    for (auto* frame : frames)
        if (frame->isSelected())
            return frame->nodeId;
    return 0;
}

void MultiEditor::deselectAllExcept (NodeID id)
{
    bool any = false;
    for (auto* frame : frames)
    {
        if (frame->isSelected() && frame->nodeId != id)
        {
            frame->setSelected (false, false);
            any = true;
        }
    }

    // In locked mode the message goes out even when nothing was deselected. setMode stores the new
    // mode before calling here, so locking reaches the listeners at once.
    if (any || mode == lockedMode)
        sendSynchronousChangeMessage();
}

void MultiEditor::selectionChanged()
{
    notifyMenusChanged (&owner.getCanvas());

    for (auto* frame : frames)
    {
        if (frame->isSelected())
        {
            // A selected frame without an editor does not speak for itself: the search ends and
            // the multi-editor sends the message instead.
            if (frame->getContent() != nullptr)
            {
                frame->sendChangeMessage();
                return;
            }
            break;
        }
    }
    sendChangeMessage();
}

void MultiEditor::fitToFrames()
{
    // The extent is measured from the origin, not from the leftmost frame. Frames of 100 x 50 at
    // (20, 30) and 80 x 40 at (200, 10) give a right edge of 280 and a bottom of 80.
    int right = 0, bottom = 0;
    for (auto* frame : frames)
    {
        right = juce::jmax (right, frame->getRight());
        bottom = juce::jmax (bottom, frame->getBottom());
    }
    // A changed size calls resized, which comes back here; the second pass finds the same extent,
    // and JUCE reports no resize for an unchanged size, so the loop ends.
    setSize (right, bottom);
}

void MultiEditor::attachEditors (TabsComponent& tabs)
{
    attached = true;
    auto& graph = owner.getGraph();

    // The index advances only past frames that are kept, since removing one moves the next into
    // its place. It advances before the editor is fetched, so a frame that gets none is skipped
    // but stays in the list.
    for (int i = 0; i < frames.size();)
    {
        auto* frame = frames.getUnchecked (i);
        auto* node = graph.getNodeForId (frame->nodeId);
        if (node == nullptr || node->getProcessor() == nullptr)
        {
            frames.remove (i);
            continue;
        }
        ++i;

        // After detachEditors a frame is at stage 2 and may still point to its living editor; then
        // only the setup below is repeated. An editor is fetched for a frame that has had none yet
        // or whose editor was deleted.
        if (frame->getStage() <= 1 || frame->getContent() == nullptr)
        {
            const int kind = node->getProcessor()->hasEditor() ? NodeEditorWindow::normal : NodeEditorWindow::generic;
            auto* entry = owner.getDocument().getOrCreateTabEditorFor (node, kind);
            auto* editor = entry != nullptr ? entry->editor.get() : nullptr;
            if (editor == nullptr)
                continue;

            tabs.addEditorChild (*editor, frame->getZOrder());
            frame->setEditorLimits (tabs.getEditorLimits (editor->getComponentID()));
            editor->setVisible (true);
            frame->attachEditor (*editor);
            owner.listenForProperties (*frame);
        }

        if (auto* content = frame->getContent(); content != nullptr && frame->getStage() == 2)
        {
            content->setBounds (frame->getBounds());
            frame->completeSetup (this, mode);
        }
    }

    fitToFrames();
    startTimer (clickTrackingInterval);
}

void MultiEditor::detachEditors()
{
    stopTimer();
    for (auto* frame : frames)
        frame->releaseEditor (this);
    attached = false;
}

void MultiEditor::setMode (int newMode)
{
    // Anything but edit mode (a damaged file's number too) is locked.
    newMode = newMode == editMode ? editMode : lockedMode;
    if (newMode == mode)
        return;

    mode = newMode;
    // 0 stands for no node, as in getSelectedNodeId, so this deselects every frame.
    deselectAllExcept (0);
    sendChangeMessage();

    for (auto* frame : frames)
        if (frame->getMode() != mode)
            frame->setMode (mode, false);
}

void MultiEditor::refreshFrames()
{
    // The selection does not change here, so the call must be forced; otherwise setSelected
    // returns before it repaints.
    for (auto* frame : frames)
        if (frame->isSelected())
            frame->setSelected (true, true);

    for (auto* frame : frames)
    {
        if (frame->isSelected())
        {
            frame->sendChangeMessage();
            return;
        }
    }
    sendChangeMessage();
}

void MultiEditor::updateEditorNames (const std::map<NodeID, juce::String>& names)
{
    for (auto* frame : frames)
    {
        auto found = names.find (frame->nodeId);
        frame->setCaption (found != names.end() ? found->second : juce::String());
    }
}

std::unique_ptr<juce::XmlElement> MultiEditor::createXml (const juce::String& tabName) const
{
    auto xml = std::make_unique<juce::XmlElement> ("TAB");
    xml->setAttribute ("tabType", "MultiEditor");
    xml->setAttribute ("tabName", tabName);
    xml->setAttribute ("tabMode", mode);
    XmlChildren::Appender children (*xml);
    for (auto* frame : frames)
        children.add (frame->createXml());
    children.finish();
    return xml;
}

//==============================================================================
void MultiEditor::resized()
{
    fitToFrames();
}

void MultiEditor::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (dynamic_cast<juce::AudioProcessorEditor*> (&component) != nullptr)
        fitToFrames();
}

void MultiEditor::timerCallback()
{
    auto& desktop = juce::Desktop::getInstance();
    const int clicks = desktop.getMouseButtonClickCounter();
    // Several clicks between two ticks count as one: a counter going from 7 to 9 is handled once,
    // with the pointer's position at the tick.
    if (clicks <= lastClickCount)
        return;
    lastClickCount = clicks;

    // JUCE gives the position in logical pixels, the global scale already taken out.
    const auto position = desktop.getMousePosition();
    auto* under = desktop.findComponentAt (position);

    for (auto* frame : frames)
    {
        auto* content = frame->getContent();
        if (content == nullptr || under == nullptr || ! content->getScreenBounds().contains (position))
            continue;

        // Lying within the editor's bounds is not enough, as another component may cover it there;
        // the topmost component must be the editor or something inside it.
        if (under == content || content->isParentOf (under))
        {
            frame->sendChangeMessage();
            owner.getCanvas().selectBlock (frame->nodeId);
            return;
        }
    }
}

//==============================================================================
juce::ApplicationCommandTarget* MultiEditor::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MultiEditor::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (deleteCommand);
}

void MultiEditor::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id != deleteCommand)
        return;

    info.setInfo ("Delete", "Delete selected objects", "General", 0);
    info.addDefaultKeypress (juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
    info.addDefaultKeypress (juce::KeyPress::backspaceKey, juce::ModifierKeys::noModifiers);
    // JUCE does not invoke an inactive command, so perform can take the selected node without
    // checking for 0.
    info.setActive (getSelectedNodeId() != 0);
}

bool MultiEditor::perform (const InvocationInfo& info)
{
    if (info.commandID != deleteCommand)
        return false;

    owner.removeEditorFromCustomTab (getSelectedNodeId());
    owner.refreshTitleBar();
    notifyMenusChanged (&owner.getCanvas());
    return true;
}

bool MultiEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith ("PLUGIN");
}

void MultiEditor::itemDropped (const SourceDetails& details)
{
    if (mode == lockedMode)
        return;

    // A description of "PLUGIN: 12" gives index 12 into the list of known plug-ins.
    const int index = details.description.toString().fromFirstOccurrenceOf ("PLUGIN: ", false, false).getIntValue();
    const auto types = owner.getKnownPlugins().getTypes();
    // An index the list no longer has (it changed during the drag) names no block.
    if (! juce::isPositiveAndBelow (index, types.size()))
        return;

    NewBlockOptions options;
    options.addToCustomTab = true;
    options.editorPosition = details.localPosition;
    owner.getCanvas().createNewPluginAtRandomPosition (types.getReference (index), options);
}

} // namespace brivota
