/*
 * Builds the on-canvas view of one graph node and turns clicks, drags and messages into changes of
 * that node. The node is looked up by nodeId on each use, and its properties hold the label,
 * colour, compact state, bypass and parent macro, so a newly built component finds them again.
 * Geometry flows one way: port counts and flags feed getLayout, updateSize applies it, and the
 * outline and pins follow from the new size. A port change runs as a pair, refreshPorts then
 * portsRefreshed, with a hold on the engine between them that a timer or the destructor also ends.
 * Pin rebuilding and teardown take the panel's activityLock.
 */
#include "editor/ProcessingBlockComponent.h"
#include "editor/CanvasColours.h"
#include "editor/ContentRootLink.h"
#include "editor/MainWindowLink.h"
#include "editor/StructurePanel.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphHolderDocument.h"
#include "framework/ColourButtonPropertyComponent.h"
#include "framework/ColourContrast.h"
#include "framework/CustomActions.h"
#include "framework/HashName.h"
#include "framework/IconRegistry.h"
#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFormat.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
    // Tests the beginning only, so "Macro Input (Audio)" and "Macro Output (Value)" both match
    // whatever their kind, while the block named plain "Macro" does not.
    bool isMacroPortBlock (const juce::String& name)
    {
        return name.startsWith ("Macro Input ") || name.startsWith ("Macro Output ");
    }

    // Snaps one coordinate to the grid when it lies within the band that leads to grid line k * 32.
    int snap (int value, int shift, int offset)
    {
        // The lower half of each 32-pixel step snaps and the upper half is left alone. With shift
        // 22 and offset 14, 45 gives v = 67, remainder 3, and so 64 - 14 = 50; 58 gives v = 80,
        // remainder 16, and stays 58.
        const int v = value + shift;
        return v % 32 < 16 ? v / 32 * 32 - offset : value;
    }
}

//==============================================================================
ProcessingBlockComponent::ProcessingBlockComponent (StructurePanel& p, NodeID id)
    : nodeId (id), panel (p), document (p.getDocument()),
      font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::bold)
{
    // Painting goes through a cached image, so a change in look shows only after repaint() on this
    // component or a child.
    setBufferedToImage (true);

    // Held until the end of construction.
    AudioProcessorGraph::Node::Ptr node (getNode());
    // The raw pointer is kept next to builtNode so that the teardown can first ask whether the
    // node, and with it the processor, still exists.
    processor = node != nullptr ? node->getProcessor() : nullptr;
    builtNode = node.get();

    if (processor != nullptr)
    {
        uuid = node->getProperty ("uuid", {}).toString();

        // The description comes from one of three places. A processor that is neither a built-in
        // block nor an I/O node gets only a name and a category here; its format name stays unset,
        // which leads createIcon to the "External" icon.
        if (auto* block = dynamic_cast<InternalPlugin*> (processor))
        {
            description = block->getBlockDescription();
            if (block->customActions != nullptr)
                block->customActions->addActionListener (this);
            block->setMainHostWindow (panel.getMainHostWindow());
        }
        else if (auto* io = dynamic_cast<AudioProcessorGraph::AudioGraphIOProcessor*> (processor))
        {
            description = io->getPluginDescription();
        }
        else
        {
            description.name = processor->getName();
            description.category = "External";
        }

        // Each listener added here has its counterpart in stopListeningToProcessor; one added
        // without it would leave the processor calling a deleted component.
        if (auto* bypass = processor->getBypassParameter())
            bypass->addListener (this);
    }

    // A void property means that no colour has been stored for this node yet; only then is one
    // derived from the category and name.
    const auto storedColour = node != nullptr ? node->getProperty ("dominantColour", {}) : juce::var();
    dominantColour = storedColour.isVoid() ? getBlockColour (description.category, getBlockName())
                                           : juce::Colour::fromString (storedColour.toString());

    if (node != nullptr)
    {
        // The colour is written back even when it was just derived, so the next component built
        // for this node takes the stored branch. NameID joins name and number, for example "Macro
        // | 7".
        node->setProperty ("dominantColour", dominantColour.toString(), true);
        node->setProperty ("NameID", getBlockName() + " | " + juce::String (nodeId), true);
    }

    ink = getBlockInkColour (getLookAndFeel());
    if (processor != nullptr)
        createIcon();

    powerButton = std::make_unique<FilterButton> ("A", dominantColour, false);
    // A macro gets the edit button even if its processor offers neither an editor nor parameters.
    if (processor != nullptr
        && (processor->hasEditor() || processor->getParameters().size() > 0 || getBlockName() == "Macro"))
        editButton = std::make_unique<FilterButton> ("E", dominantColour, true);

    for (auto* button : { powerButton.get(), editButton.get() })
    {
        if (button == nullptr)
            continue;
        addAndMakeVisible (*button);
        button->addListener (this);
        // Presses on a button also select, drag and open the menu of the block.
        button->addMouseListener (this, true);
        // The node may already be bypassed when its component is built, so the buttons take their
        // state from it and not from a default.
        button->setOff (node != nullptr && node->isBypassed());
    }

    setPaintingIsUnclipped (true);

    // With a stored name this returns at once, because the text equals getDisplayName(). Without
    // one, the empty text is replaced by the block's name, which is then stored in the node. The
    // label text is therefore set again further down, for both cases.
    setDisplayName (node != nullptr ? node->getProperty ("displayName", {}).toString() : juce::String(), false);

    addAndMakeVisible (label);
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, ink);
    label.setFont (font.withHeight (13.0f));
    label.setBorderSize ({ 0, 0, 0, 0 });

    // An empty provided text is skipped here, so a block that has nothing to show yet starts with
    // its display name instead of a blank title.
    juce::String text;
    if (! composeProvidedLabel (text, true))
        text = getDisplayName();
    label.setText (text, juce::dontSendNotification);

    labelChanged();
    updatePins();

    // The horizontal layout needs no button bounds, since setCompactView hides both buttons there.
    if (! panel.isHorizontal())
    {
        powerButton->setBounds (BlockLayout::getPowerButtonBounds());
        if (editButton != nullptr)
            editButton->setBounds (BlockLayout::getEditButtonBounds());
    }

    // A stored choice wins over the block's own preference. Since force is false, a value equal to
    // the present state changes nothing and is not written to the node.
    const auto storedCompact = node != nullptr ? node->getProperty ("compactView", {}) : juce::var();
    if (! storedCompact.isVoid())
        setCompactView ((bool) storedCompact, true, false);
    else
        setCompactView (getBlock() != nullptr && getBlock()->prefersCompactView(), true, false);

    buildOutline();

    document.addActionListener (this);

    if (auto* root = panel.findContentRoot())
        root->listenToBlock (*this);

    // A block that changes its ports builds its pins through the same path as later refreshes.
    refreshPorts();
    // Called directly here, in the same order as the two messages: refreshPorts may take the
    // engine hold and this call gives it back. Both return at once for a block without a
    // portsHandler.
    portsRefreshed();
}

ProcessingBlockComponent::~ProcessingBlockComponent()
{
    // A refresh that never finished must not leave the engine paused.
    releasePortRefreshHold();

    {
        // The same lock guards the pin rebuilds, so whoever walks the blocks under it meets this
        // one either whole or already out of the selection and without its listeners.
        const juce::ScopedLock sl (panel.activityLock);
        panel.getSelection().deselect (this);
        stopListeningToProcessor();
        document.removeActionListener (this);
    }
}

bool ProcessingBlockComponent::isBuiltFor (AudioProcessorGraph::Node& node) const
{
    // Compares the objects and not the ID: another node that now answers to the same nodeId gives
    // false.
    return builtNode.get() == &node && node.getProcessor() == processor;
}

void ProcessingBlockComponent::stopListeningToProcessor()
{
    // The node may have gone with its processor before this component, and its parameters and
    // custom actions with them. A node owns its processor for life.
    if (processor == nullptr || builtNode.get() == nullptr)
        return;

    // Mirrors the registrations made in the constructor. It uses the processor the component was
    // built for, not getProcessor(), which could by now return another node's processor or null.
    if (auto* bypass = processor->getBypassParameter())
        bypass->removeListener (this);
    if (auto* block = dynamic_cast<InternalPlugin*> (processor))
        if (block->customActions != nullptr)
            block->customActions->removeActionListener (this);
}

//==============================================================================
AudioProcessorGraph::Node* ProcessingBlockComponent::getNode() const
{
    // Looked up afresh on each call, so the result may be null once the node is deleted, and
    // callers must check it before use.
    return document.getGraph().getNodeForId (nodeId);
}

juce::AudioProcessor* ProcessingBlockComponent::getProcessor() const
{
    auto* node = getNode();
    return node != nullptr ? node->getProcessor() : nullptr;
}

InternalPlugin* ProcessingBlockComponent::getBlock() const
{
    auto* node = getNode();
    return node != nullptr ? node->getBlock() : nullptr;
}

juce::String ProcessingBlockComponent::getBlockName() const
{
    auto* p = getProcessor();
    return p != nullptr ? p->getName() : juce::String();
}

bool ProcessingBlockComponent::isSendOrReceive() const
{
    const auto name = getBlockName();
    return name == "Send" || name == "Receive";
}

juce::String ProcessingBlockComponent::getDisplayName() const
{
    // An empty or absent property falls through to the processor's name; with no node left the
    // result is an empty string.
    if (auto* node = getNode())
    {
        const auto name = node->getProperty ("displayName", {}).toString();
        if (name.isNotEmpty())
            return name;
    }
    return getBlockName();
}

juce::Colour ProcessingBlockComponent::getBlockColour (const juce::String& category, const juce::String& blockName)
{
    return brivota::getBlockColour (blockName, category);
}

BlockLayout ProcessingBlockComponent::getLayout() const
{
    // A snapshot of the flags and port counts at this moment. Change compact, the counts, the icon
    // or the edit button first and ask for the layout afterwards, or the old geometry comes back.
    BlockLayout layout;
    layout.horizontal = panel.isHorizontal();
    layout.compact = compact;
    layout.ins = getNumIns();
    layout.outs = getNumOuts();
    layout.total = layout.ins + layout.outs;
    layout.hasIcon = icon != nullptr;
    layout.hasEditButton = editButton != nullptr;
    return layout;
}

juce::Font ProcessingBlockComponent::getLabelFont() const
{
    return font.withHeight (getLayout().getFontHeight());
}

//==============================================================================
bool ProcessingBlockComponent::composeProvidedLabel (juce::String& result, bool skipEmptyText) const
{
    // False leaves result untouched, and the caller then supplies its own text.
    auto* block = getBlock();
    if (block == nullptr || block->customActions == nullptr || ! block->customActions->labelText)
        return false;

    const auto text = block->customActions->labelText();
    if (skipEmptyText && text.isEmpty())
        return false;

    // With the name shown, a block called "Gain" whose text is "3" reads "Gain = 3"; otherwise it
    // reads just "3".
    result = block->customActions->showNameInLabel ? getDisplayName() + " = " + text : text;
    return true;
}

void ProcessingBlockComponent::setDisplayName (const juce::String& newText, bool force)
{
    // Force makes the label be redone even if the node already holds this text, as it may when the
    // edit came through the property rows.
    if (! force && newText == getDisplayName())
        return;

    // Clearing the name restores the processor's name and stores that, not an empty string.
    const auto text = newText.isEmpty() ? getBlockName() : newText;
    if (auto* node = getNode())
        node->setProperty ("displayName", text, true);

    // A text provided by the block takes precedence on screen, while the node still keeps the name
    // just given.
    juce::String shown;
    if (! composeProvidedLabel (shown, false))
        shown = text;
    label.setText (shown, juce::dontSendNotification);

    labelChanged();
}

void ProcessingBlockComponent::labelChanged()
{
    const auto labelFont = label.getFont();
    auto t = label.getText();
    const auto widthOf = [&labelFont] (const juce::String& s) { return (int) std::ceil (labelFont.getStringWidthFloat (s)); };

    // The tab text must end up narrower than maximumTabTextWidth; a label that already fits is
    // taken whole.
    if (widthOf (t) >= maximumTabTextWidth)
    {
        // Measuring every shorter beginning of a long text would take quadratic time: start from
        // just past the first beginning that is too wide (widths grow with the text).
        int low = 0, high = t.length();
        // Halves the range until low is the shortest beginning that is too wide; high starts at
        // the full length, which is known to be too wide. A text of 1000 characters takes about
        // ten measurements this way.
        while (low < high)
        {
            const int mid = (low + high) / 2;
            if (widthOf (t.substring (0, mid)) >= maximumTabTextWidth)
                high = mid;
            else
                low = mid + 1;
        }
        // The eight extra characters are slack in case widths do not grow quite evenly. If the
        // limit is reached at 40 characters, 48 are kept and the loop below drops them one by one
        // until the text fits. That loop has the final word, so the result holds even where the
        // search was slightly off.
        t = t.substring (0, juce::jmin (t.length(), low + 8));

        while (t.isNotEmpty() && widthOf (t) >= maximumTabTextWidth)
            t = t.dropLastCharacters (1);
    }
    tabText = t;

    // The block's width depends on the label, so the size is settled before the panel is told to
    // update this block.
    updateSize (false);
    panel.updateComponents (nodeId);

    // A port block's label is its macro pin's label.
    if (parentMacro != nullptr && isMacroPortBlock (getBlockName()))
        parentMacro->createMacroPins (true);

    // A Send or Receive pairs by its label.
    if (isSendOrReceive())
        panel.pairSendReceive();

    if (auto* root = panel.findContentRoot())
        root->setTabNameForBlock (nodeId, tabText);
}

bool ProcessingBlockComponent::updateSize (bool keepWidth)
{
    // The text is measured in the font the layout asks for, not in the label's present font, which
    // may still have the height of the other view and is replaced only further down.
    const auto layout = getLayout();
    const auto labelFont = font.withHeight (layout.getFontHeight());
    const int tw = (int) std::ceil (labelFont.getStringWidthFloat (label.getText()));

    const auto size = layout.getSize (tw, getWidth(), keepWidth);
    const bool changed = size.x != getWidth() || size.y != getHeight();

    // A change of size makes JUCE call resized() from in here, and that moves the block to its
    // place from the document. The old x and y passed in are thus only provisional.
    setBounds (getX(), getY(), size.x, size.y);
    label.setJustificationType (layout.getLabelJustification());
    label.setBounds (layout.getLabelBounds (size.x).withHeight ((int) layout.getFontHeight()));

    // Only the compact horizontal icon is placed by the block's size; the vertical one has fixed
    // bounds.
    if (layout.horizontal && layout.compact)
        fitIcon();

    label.setFont (labelFont);
    buildOutline();
    // Has to come after setBounds, since the pins are spread over the current width and height.
    layoutPins();
    return changed;
}

void ProcessingBlockComponent::updatePins (bool forceRebuild)
{
    // The port-activity refresh never sees a half-built pin set.
    const juce::ScopedLock sl (panel.activityLock);

    auto* p = getProcessor();
    // A macro's ports are the port blocks inside it, so the processor's own counts are not
    // consulted.
    if (p != nullptr && p->getName() == "Macro")
    {
        createMacroPins (true);
        return;
    }

    // The old counts are copied before they are cleared. Equal counts keep the existing pins, so a
    // change that leaves all six numbers alone, such as a renamed port, needs forceRebuild to
    // show.
    const int before[] = { audioIns, audioOuts, midiIns, midiOuts, valueIns, valueOuts };
    audioIns = audioOuts = midiIns = midiOuts = valueIns = valueOuts = 0;

    if (p != nullptr)
    {
        const auto counts = AudioProcessorGraph::getPortCounts (*p);
        audioIns = counts.audioIns;   audioOuts = counts.audioOuts;
        midiIns = counts.midiIns;     midiOuts = counts.midiOuts;
        valueIns = counts.valueIns;   valueOuts = counts.valueOuts;

        // A macro input or Receive shows only what it hands on, a macro output or Send only what it takes.
        const auto name = p->getName();
        // The hidden side is set to zero here, before the layout and the pins read the counts, so
        // it takes no room and gets no pins.
        if (name.startsWith ("Macro Input ") || name == "Receive")
            audioIns = midiIns = valueIns = 0;
        else if (name.startsWith ("Macro Output ") || name == "Send")
            audioOuts = midiOuts = valueOuts = 0;
    }

    // Sizes the block for the new counts while the old pins may still be there; the layoutPins
    // call at the end places the pins built after this.
    updateSize (false);

    const int after[] = { audioIns, audioOuts, midiIns, midiOuts, valueIns, valueOuts };
    if (forceRebuild || ! std::equal (std::begin (before), std::end (before), std::begin (after)))
    {
        pins.clear();
        if (p != nullptr)
            buildPins (*p);
        // New pins start out as unconnected, so the wires have to be read from the graph again.
        showPinConnections();
    }

    layoutPins();
}

void ProcessingBlockComponent::addPin (int channel, int visibleChannel, const juce::String& name, const juce::String& pinLabel,
                                       bool isInput, int index, bool isMutable)
{
    // A visibleNodeID of 0 marks a pin that stands for its own node, which makes getShownChannel
    // return the plain channel. Pins of a macro carry the macro's ID there instead.
    AudioProcessorGraph::NodeAndChannel endpoint;
    endpoint.nodeID = nodeId;
    endpoint.channel = channel;
    endpoint.visibleNodeID = 0;
    endpoint.visibleChannel = visibleChannel;
    endpoint.portName = name;
    endpoint.portLabel = pinLabel;
    addAndMakeVisible (pins.add (new PinComponent (panel, endpoint, isInput, index, isMutable)));
}

void ProcessingBlockComponent::buildPins (juce::AudioProcessor& p)
{
    // Inputs are added before outputs, and the vertical layout places pins in array order, so
    // inputs stand to the left.
    for (bool isInput : { true, false })
    {
        if (auto* block = dynamic_cast<InternalPlugin*> (&p))
            addBlockPins (*block, isInput);
        else
            addProcessorPins (p, isInput);
    }
}

void ProcessingBlockComponent::addBlockPins (InternalPlugin& block, bool isInput)
{
    const int audio = isInput ? audioIns : audioOuts;
    const int midi = isInput ? midiIns : midiOuts;
    const int value = isInput ? valueIns : valueOuts;
    if (audio + midi + value == 0)
        return;

    const auto& order = isInput ? block.inputPortOrder : block.outputPortOrder;
    if (order.isEmpty())
    {
        // The position runs on across the kinds while the channel starts again for each. Two audio
        // ports and one MIDI port give positions 0, 1, 2 and channels 0, 1, midiChannelBase.
        int position = 0;
        const auto add = [&] (int channel)
        {
            addPin (channel, 0, block.getPortName (position, isInput), block.getPortId (position, isInput), isInput,
                    position, block.isPortMutable (position, isInput));
            ++position;
        };
        for (int k = 0; k < audio; ++k) add (k);
        for (int k = 0; k < midi; ++k)  add (AudioProcessorGraph::midiChannelBase + k);
        for (int k = 0; k < value; ++k) add (AudioProcessorGraph::valueChannelBase + k);
        return;
    }

    // The block's own order: each entry takes the next channel of its kind.
    int nextAudio = 0, nextMidi = AudioProcessorGraph::midiChannelBase, nextValue = AudioProcessorGraph::valueChannelBase;
    for (int position = 0; position < order.size(); ++position)
    {
        // Only the first letter of an entry counts. The order "a", "m", "a" gives channels 0,
        // midiChannelBase and 1 at positions 0, 1 and 2. An entry with another letter gets no pin
        // but still uses up its position, so later names and IDs keep matching.
        const auto kind = order[position][0];
        const int channel = kind == 'a' ? nextAudio++ : kind == 'm' ? nextMidi++ : kind == 'v' ? nextValue++ : -1;
        if (channel >= 0)
            addPin (channel, 0, block.getPortName (position, isInput), block.getPortId (position, isInput), isInput,
                    position, false);
    }
}

void ProcessingBlockComponent::addProcessorPins (juce::AudioProcessor& p, bool isInput)
{
    const bool isDeviceNode = dynamic_cast<AudioProcessorGraph::AudioGraphIOProcessor*> (&p) != nullptr;
    int index = 0;

    for (int k = 0; k < (isInput ? audioIns : audioOuts); ++k)
        addPin (k, -1, {}, {}, isInput, index++, false);

    // One MIDI pin stands for the whole side, however many the count says.
    if ((isInput ? midiIns : midiOuts) > 0)
    {
        // On an I/O node the labels name the device side: the pin that takes events in leads to
        // the MIDI output, and the one that gives them out comes from the MIDI input.
        if (isDeviceNode)
            addPin (AudioProcessorGraph::midiChannelBase, 0, isInput ? "To MIDI Output" : "From MIDI Input",
                    isInput ? "To Out" : "From In", isInput, index++, false);
        else
            addPin (AudioProcessorGraph::midiChannelBase, 0, isInput ? "MIDI Input" : "MIDI Output",
                    isInput ? "MIDI In" : "MIDI Out", isInput, index++, false);
    }

    // Through these a hosted plug-in takes (index, value) pairs and reports its own changes.
    if ((isInput ? valueIns : valueOuts) > 0)
    {
        addPin (AudioProcessorGraph::valueChannelBase, 0, "Parameter Index", "ParamIdx", isInput, index++, false);
        addPin (AudioProcessorGraph::valueChannelBase + 1, 0, "Parameter Value", "ParamVal", isInput, index++, false);
    }
}

void ProcessingBlockComponent::createMacroPins (bool force)
{
    // Without force this does work only after setParentMacro has flagged a change, so several
    // moves can be followed by a single rebuild.
    if (getBlockName() != "Macro" || ! (force || macroPinsOutOfDate))
        return;

    const juce::ScopedLock sl (panel.activityLock);
    macroPinsOutOfDate = false;

    // The full pin list is worked out first and compared with the present one, so nothing is torn
    // down before it is known to differ.
    struct Wanted
    {
        AudioProcessorGraph::NodeAndChannel endpoint;
        bool isInput;
        int index;
    };
    std::vector<Wanted> wanted;

    // The order of this table carries meaning: the first three entries are inputs, and the
    // remainder of the index by 3 picks the kind from the array below.
    static const char* const portBlocks[] = { "Macro Input (Audio)", "Macro Input (MIDI)", "Macro Input (Value)",
                                              "Macro Output (Audio)", "Macro Output (MIDI)", "Macro Output (Value)" };
    static const int kinds[] = { 0, AudioProcessorGraph::midiChannelBase, AudioProcessorGraph::valueChannelBase };
    int counts[6] = {};
    int nextIndex[2] = { 1, 1 };

    for (int t = 0; t < 6; ++t)
    {
        const bool isInput = t < 3;
        for (auto* b : panel.getBlocks())
        {
            // One pass per table entry groups the pins by kind, and within a kind they follow the
            // panel's block order.
            if (b->getParentMacro() != this || b->getBlockName() != portBlocks[t])
                continue;

            Wanted w;
            // The endpoint has two faces. The inner one names the port block with its first
            // channel; the outer one names the macro with a channel counted per kind. With two
            // audio inputs ahead of it, the second "Macro Input (MIDI)" gets the outer channel
            // midiChannelBase + 1 and index 4, as macro indices start at 1 on each side.
            w.endpoint.nodeID = b->nodeId;
            w.endpoint.channel = kinds[t % 3];
            w.endpoint.visibleNodeID = nodeId;
            w.endpoint.visibleChannel = kinds[t % 3] + counts[t]++;
            w.endpoint.portName = w.endpoint.portLabel = b->getDisplayName();
            w.isInput = isInput;
            w.index = nextIndex[isInput ? 0 : 1]++;
            wanted.push_back (w);
        }
    }

    audioIns = counts[0];   midiIns = counts[1];   valueIns = counts[2];
    audioOuts = counts[3];  midiOuts = counts[4];  valueOuts = counts[5];

    // Pins that would come out the same are kept, with their colours and activity.
    const auto same = [&]
    {
        // The sizes are compared first, which lets the loop index both lists without range checks.
        // Order counts too: the same ports in another order are a difference.
        if ((size_t) pins.size() != wanted.size())
            return false;
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            const auto& e = pins.getUnchecked ((int) i)->getEndpoint();
            const auto& w = wanted[i];
            if (e.nodeID != w.endpoint.nodeID || e.channel != w.endpoint.channel || e.visibleNodeID != w.endpoint.visibleNodeID
                || e.visibleChannel != w.endpoint.visibleChannel || e.portLabel != w.endpoint.portLabel
                || pins.getUnchecked ((int) i)->isInput != w.isInput || pins.getUnchecked ((int) i)->index != w.index)
                return false;
        }
        return true;
    };

    if (! same())
    {
        pins.clear();
        for (auto& w : wanted)
            addAndMakeVisible (pins.add (new PinComponent (panel, w.endpoint, w.isInput, w.index, false)));
        showPinConnections();
    }

    // The macro's own port counts are updated even when the pins were kept, so that the processor
    // and the component agree.
    if (auto* block = getBlock())
    {
        block->numAudioInputPorts = audioIns;   block->numAudioOutputPorts = audioOuts;
        block->numMidiInputPorts = midiIns;     block->numMidiOutputPorts = midiOuts;
        block->numValueInputPorts = valueIns;   block->numValueOutputPorts = valueOuts;
    }

    updateSize (false);
    layoutPins();
}

void ProcessingBlockComponent::layoutPins()
{
    // Runs after any change of size, view or pins and moves existing pins only. It relies on
    // inputs and outputs being counted in the same members the size was computed from.
    const int W = getWidth(), H = getHeight();
    const int ins = getNumIns(), outs = getNumOuts(), total = ins + outs;
    int k = 0, inputRow = 0, outputRow = 0;

    for (auto* pin : pins)
    {
        if (! panel.isHorizontal())
        {
            if (! compact)
            {
                // The first 28 pixels stay free and the rest is shared equally. A width of 128
                // with four pins gives 25 each, at x = 28, 53, 78 and 103. The jmax keeps the
                // division valid when the counts are zero.
                const float v = (float) (W - 28) / (float) juce::jmax (1, total);
                pin->setBounds ((int) (v * (float) k + 28.0f), 15, (int) v, 78);
            }
            else
            {
                // Compact pins divide the width into total + 1 gaps, and the 3 taken off is half
                // the pin's 6 pixels. At width 100, three pins have their centres at 25, 50 and
                // 75.
                pin->setBounds ((int) ((float) W * (float) (k + 1) / (float) (total + 1) - 3.0f), H - 10, 6, 6);
            }
        }
        else
        {
            // Inputs and outputs count their rows separately, so the first of each share a line.
            // The third row starts at 15 + 30 = 45, or at 12 + 12 = 24 when compact.
            const int row = pin->isInput ? inputRow++ : outputRow++;
            const int y = compact ? 12 + 6 * row : 15 + 15 * row;
            const int h = compact ? 6 : 15;
            // A side takes half the width only if the other side has ports. Rounding up the right
            // half's start keeps the halves apart at odd widths: 101 gives 0 to 50 and 51 to 101.
            if (pin->isInput)
                pin->setBounds (0, y, outs > 0 ? W / 2 : W, h);
            else
                pin->setBounds (ins > 0 ? (W + 1) / 2 : 0, y, ins > 0 ? W / 2 : W, h);
        }

        pin->setCompact (compact);
        ++k;
    }
}

PinComponent* ProcessingBlockComponent::findPin (int channel, bool isInput) const
{
    // Matches the channel as seen from outside. For a macro's second audio input that is 1,
    // whereas findPinFor would want the port block's node ID and channel 0.
    for (auto* pin : pins)
        if (pin->isInput == isInput && pin->getShownChannel() == channel)
            return pin;
    return nullptr;
}

PinComponent* ProcessingBlockComponent::findPinFor (const AudioProcessorGraph::NodeAndChannel& end, bool isInput) const
{
    // Matches the inner end of the pin, the form in which the graph's wires name their ports.
    for (auto* pin : pins)
        if (pin->isInput == isInput && pin->getEndpoint().nodeID == end.nodeID && pin->getEndpoint().channel == end.channel)
            return pin;
    return nullptr;
}

juce::Point<float> ProcessingBlockComponent::getPinPosition (int channel, bool isInput) const
{
    auto* pin = findPin (channel, isInput);
    // A point far off the canvas stands for a missing pin, so callers get a usable position and no
    // null; they must not take it for a real place.
    if (pin == nullptr)
        return { -10000.0f, -10000.0f };

    const auto b = pin->getBounds();
    // The point where a wire meets the pin: bottom centre in the vertical layout, otherwise 11 or
    // 6 pixels in from the pin's outer edge. A vertical pin at x = 28 with width 25, y = 15 and
    // height 78 gives (40, 93), to which the block's own position is added.
    juce::Point<int> p;
    if (! panel.isHorizontal())
        p = { b.getX() + b.getWidth() / 2, b.getBottom() };
    else if (! compact)
        p = { isInput ? b.getX() + 11 : b.getRight() - 11, b.getY() + b.getHeight() / 2 + 1 };
    else
        p = { isInput ? b.getX() + 6 : b.getRight() - 6, b.getY() + b.getHeight() / 2 };

    return (getPosition() + p).toFloat();
}

void ProcessingBlockComponent::showPinConnections()
{
    auto& graph = document.getGraph();
    const auto unconnected = getBlockInkColour (getLookAndFeel());

    for (auto* pin : pins)
    {
        // The port's own node: for a macro's pin, the port block inside.
        const auto& e = pin->getEndpoint();
        const AudioProcessorGraph::Node::Wire* shown = nullptr;
        // The first wire that is not hidden gives the pin its colour. A port with hidden links
        // only is drawn as unconnected here, although isWired() counts it.
        if (auto* node = graph.getNodeForId (e.nodeID))
            for (auto& w : pin->isInput ? node->inputs : node->outputs)
                if (w.thisChannel == e.channel && w.otherNode != nullptr && ! w.hidden)
                {
                    shown = &w;
                    break;
                }

        pin->setConnected (shown != nullptr, shown != nullptr ? juce::Colour (shown->colour) : unconnected);
    }
}

int ProcessingBlockComponent::parsePortReference (const juce::String& reference)
{
    // Reads a kind and a number: "a.2" gives 2 and "m.1" gives midiChannelBase + 1. A missing or
    // non-numeric second part counts as 0, one leading minus is accepted, and a first part other
    // than "a" or "m" is taken as a value port.
    const auto parts = juce::StringArray::fromTokens (reference, ".", {});
    const auto number = parts.size() > 1 ? parts[1].trim() : juce::String();
    const bool isNumber = number.isNotEmpty()
                       && (number.containsOnly ("0123456789")
                           || (number.length() > 1 && number[0] == '-' && number.substring (1).containsOnly ("0123456789")));
    const int n = isNumber ? number.getIntValue() : 0;

    if (parts[0] == "a")
        return n;
    if (parts[0] == "m")
        return AudioProcessorGraph::midiChannelBase + n;
    return AudioProcessorGraph::valueChannelBase + n;
}

void ProcessingBlockComponent::buildOutline()
{
    // paint only fills these stored paths, so they must be rebuilt after a change of size or view,
    // and the repaint is needed to renew the cached image.
    getLayout().buildOutline (getWidth(), getHeight(), frame, body);
    repaint();
}

//==============================================================================
void ProcessingBlockComponent::createIcon()
{
    const auto& format = description.pluginFormatName;
    // I/O nodes are told apart by category and built-in blocks by name, while all other formats
    // share one icon.
    icon = createIconDrawable (format == "I/O" ? description.category
                                              : format == "Internal" ? getBlockName() : juce::String ("External"));
    if (icon == nullptr)
        return;

    icon->replaceColour (juce::Colours::black, ink);
    addChildComponent (*icon);
    icon->setInterceptsMouseClicks (false, false);
    fitIcon();
    // The icon appears in opposite states: in the compact view when horizontal, in the full view
    // when vertical.
    icon->setVisible (panel.isHorizontal() ? compact : ! compact);
}

void ProcessingBlockComponent::fitIcon()
{
    if (icon == nullptr)
        return;

    if (panel.isHorizontal())
        icon->setTransformToFit (getLayout().getCompactIconBounds (getWidth(), getHeight()).toFloat(),
                                 juce::RectanglePlacement::centred);
    else
        icon->setTransformToFit (BlockLayout::getVerticalIconBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void ProcessingBlockComponent::setCompactView (bool shouldBeCompact, bool explicitValue, bool force)
{
    // Without explicitValue the first argument is ignored and the state flips. Force runs the
    // whole update again even for an unchanged value.
    const bool newValue = explicitValue ? shouldBeCompact : ! compact;
    if (explicitValue && newValue == compact && ! force)
        return;

    // Set before updateSize, which reads it through getLayout().
    compact = newValue;
    if (auto* node = getNode())
        node->setProperty ("compactView", compact, true);

    if (panel.isHorizontal())
    {
        if (icon != nullptr)
            icon->setVisible (compact);
        powerButton->setVisible (false);
        if (editButton != nullptr)
            editButton->setVisible (false);
    }
    else
    {
        if (icon != nullptr)
            icon->setVisible (! compact);
        powerButton->setVisible (! compact);
        if (editButton != nullptr)
            editButton->setVisible (! compact);
    }

    updateSize (false);
    panel.updateComponents (nodeId);
}

void ProcessingBlockComponent::setParentMacro (ProcessingBlockComponent* macro)
{
    // A macro that cannot hold this block counts as none, so a refused move puts the block at the
    // top level and does not leave it in its former macro.
    if (macro != nullptr && ! panel.canHold (*macro, *this))
        macro = nullptr;

    if (macro == parentMacro)
        return;

    // Only marks the macro; its pins change at its next createMacroPins call, which finds this
    // block by the parentMacro set below.
    if (macro != nullptr && isMacroPortBlock (getBlockName()))
        macro->macroPinsOutOfDate = true;

    parentMacro = macro;
    // The parent is stored by ID, with 0 for no parent.
    if (auto* node = getNode())
        node->setProperty ("parentMacro", macro != nullptr ? (int) macro->nodeId : 0, true);
}

//==============================================================================
void ProcessingBlockComponent::setBypassed (bool shouldBeBypassed)
{
    applyBypass (shouldBeBypassed);

    if (getBlockName() != "Macro")
        return;

    // Levels form a tree (setParentMacro refuses loops), so this walk ends.
    juce::Array<ProcessingBlockComponent*> macros { this };
    // The array grows while it is walked: each macro found inside is appended and gets its own
    // turn, which reaches all depths without recursion. Blocks inside take the new state whatever
    // they had before, so switching a macro back on also switches on a block that had been
    // bypassed by itself.
    for (int i = 0; i < macros.size(); ++i)
    {
        for (auto* b : panel.getBlocks())
        {
            if (b->getParentMacro() != macros.getUnchecked (i))
                continue;
            b->applyBypass (shouldBeBypassed);
            if (b->getBlockName() == "Macro")
                macros.addIfNotAlreadyThere (b);
        }
    }
}

void ProcessingBlockComponent::applyBypass (bool shouldBeBypassed)
{
    if (auto* node = getNode())
    {
        // Sets the node's live state and its stored property together; changing one alone would
        // let them drift apart.
        node->setBypassed (shouldBeBypassed);
        node->setProperty ("bypassed", shouldBeBypassed, true);
    }

    powerButton->setOff (shouldBeBypassed);
    if (editButton != nullptr)
        editButton->setOff (shouldBeBypassed);
    repaint();
}

void ProcessingBlockComponent::buttonClicked (juce::Button* button)
{
    if (button == powerButton.get())
    {
        if (auto* node = getNode())
        {
            setBypassed (! node->isBypassed());
            // The document is marked as changed here and not in setBypassed, so calls to that
            // method from elsewhere decide this for themselves.
            document.setChangedFlag (true);
        }
        repaint();
    }
    else if (button != nullptr && button == editButton.get())
    {
        showEditor (true, false);
    }
}

//==============================================================================
juce::Colour ProcessingBlockComponent::getFrameColour() const
{
    auto* node = getNode();
    const auto base = juce::Colour (0xff999999);

    // Pressed or selected wins over hovering. The hover test includes children, so the frame stays
    // darker while the pointer is on a pin or button.
    const auto frameColour = isMouseButtonDown() || isSelected() ? base.darker (0.9f)
                           : isMouseOver (true)                  ? base.darker (0.4f)
                                                                 : base;
    return node != nullptr && node->isBypassed() ? frameColour.withAlpha ((juce::uint8) 63) : frameColour;
}

juce::Colour ProcessingBlockComponent::getFrameFill() const
{
    // A bypassed frame is translucent at alpha 63, about a quarter, so its own colour is not what
    // the eye sees. Laying it over the opaque canvas gives the colour that contrast has to be
    // judged against.
    const auto canvas = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).withAlpha (1.0f);
    return canvas.overlaidWith (getFrameColour());
}

juce::Colour ProcessingBlockComponent::getInkColour() const
{
    return ColourContrast::firstReadable (getFrameFill(), { getBlockInkColour (getLookAndFeel()) }, ColourContrast::forText);
}

void ProcessingBlockComponent::applyInk()
{
    const auto newInk = getInkColour();
    // Leaving early matters because paint calls this: setting the label's colour and repainting
    // the pins asks for another paint, and without the check each paint would cause the next.
    if (newInk == ink)
        return;

    ink = newInk;
    label.setColour (juce::Label::textColourId, ink);
    for (auto* pin : pins)
        pin->repaint();
}

void ProcessingBlockComponent::paint (juce::Graphics& g)
{
    auto* node = getNode();
    const bool bypassed = node != nullptr && node->isBypassed();

    // Only the drawn colour becomes translucent; dominantColour keeps its full value for when the
    // bypass ends.
    auto bodyColour = dominantColour;
    if (bypassed)
        bodyColour = bodyColour.withAlpha ((juce::uint8) 63);

    g.setColour (getFrameColour());
    g.fillPath (frame);
    g.setColour (bodyColour);
    g.fillPath (body);

    // The title and the pins, painted next, stand on the frame: hovering or selecting the
    // block darkens it under them.
    applyInk();
}

bool ProcessingBlockComponent::hitTest (int x, int y)
{
    // Visible children are tried first, as they can lie outside the body's shape. A point that
    // hits neither goes through to whatever is behind the block.
    for (auto* child : getChildren())
        if (child->isVisible() && child->getBounds().contains (x, y))
            return true;
    return getLayout().hitsBody (x, y, getWidth(), getHeight());
}

void ProcessingBlockComponent::resized()
{
    // The document's node position is the reference and the component's place follows from it. The
    // offset depends on the layout, so switching the view moves the component without changing the
    // stored position.
    setTopLeftPosition (document.getNodePosition (nodeId) + getLayout().getPlacementOffset());
}

//==============================================================================
void ProcessingBlockComponent::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before the early return below, so that a release after an Alt press is not taken for
    // the end of an earlier drag.
    movedSinceMouseDown = false;

    if (auto* block = getBlock(); block != nullptr && block->customActions != nullptr
                                  && block->customActions->onAltMouseDown && e.mods.isAltDown())
    {
        block->customActions->onAltMouseDown (e);
        return;
    }

    // A press on a block that is already selected leaves the selection alone, which is what lets
    // several blocks be dragged together.
    if (! isSelected() && isVisible())
    {
        panel.updateComponents (nodeId);
        panel.getSelection().selectOnly (this);
        notifyMenusChanged (this);
        sendChangeMessage();
    }

    for (auto* item : panel.getSelection())
    {
        if (auto* b = dynamic_cast<ProcessingBlockComponent*> (item))
        {
            // Kept in screen coordinates and without the placement offset, so that mouseDrag can
            // add the pointer's movement and get a node position straight from it. Every selected
            // block needs its own start, since all of them move.
            b->dragStart = b->getScreenPosition() - b->getLayout().getPlacementOffset();
            // Compared on release to tell a real move from one that ended where it began.
            b->positionAtPress = document.getNodePosition (b->nodeId);
        }
    }

    // Touch has no right button, so holding for 750 ms opens the menu; a drag of more than 5
    // pixels or a release cancels the timer.
    if (isTouchInput())
        startTimer (longPressTimer, 750);
    else if (e.mods.isRightButtonDown())
        showPopupMenu (&e);
}

void ProcessingBlockComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* block = getBlock(); block != nullptr && block->customActions != nullptr
                                  && block->customActions->onAltDrag && e.mods.isAltDown())
    {
        block->customActions->onAltDrag (e);
        return;
    }

    const int distance = juce::roundToInt (e.getDistanceFromDragStart());
    if (distance == 0)
        return;
    if (isTouchInput() && distance > 5)
        stopTimer (longPressTimer);

    // A hand that shakes while clicking moves the pointer a pixel or two: that is a click,
    // not a move (on the grid it would snap the block to another place).
    if (! e.mouseWasDraggedSinceMouseDown())
        return;
    movedSinceMouseDown = true;

    if (e.mods.isRightButtonDown())
        return;

    // Both points are relative to the block as it lies now, so their difference is the whole way
    // since the press. It is added to the stored start and not to the last position, which keeps
    // rounding and snapping from building up.
    const juce::Point<int> moved (juce::roundToInt (e.position.x - e.mouseDownPosition.x),
                                  juce::roundToInt (e.position.y - e.mouseDownPosition.y));
    // Shift reverses the grid setting for as long as it is held.
    const bool grid = panel.isGridOn() != e.mods.isShiftDown();
    // Taken once from the block under the pointer and used for the whole selection.
    const bool withInputs = getNumIns() > 0;
    bool widened = false, heightened = false;

    for (auto* item : panel.getSelection())
    {
        auto* b = dynamic_cast<ProcessingBlockComponent*> (item);
        if (b == nullptr || b->getParentComponent() == nullptr)
            continue;

        auto* parent = b->getParentComponent();
        auto q = parent->getLocalPoint (nullptr, b->dragStart + moved);

        if (grid)
        {
            // With inputs the grid lines lie at 32k - 14, such as 18, 50 and 82, and 42 to 57 snap
            // to 50. Without inputs they lie at multiples of 32, and 24 to 39 snap to 32.
            q.x = withInputs ? snap (q.x, 22, 14) : snap (q.x, 8, 0);
            q.y = snap (q.y, 8, 0);
        }

        // The position goes to the document first; the panel then brings the component into line
        // with it.
        document.setNodePosition (b->nodeId, q);
        panel.updateComponents (b->nodeId);

        // The canvas grows once per drag event in each direction, however many blocks are near the
        // edge. At a width of 800, a block at x = 780 makes it 810.
        if (! widened && q.x > parent->getWidth() - 21)
        {
            widened = true;
            parent->setSize (parent->getWidth() + 10, parent->getHeight());
        }
        if (! heightened && q.y > parent->getHeight() - 21)
        {
            heightened = true;
            parent->setSize (parent->getWidth(), parent->getHeight() + 10);
        }
    }

    const auto onCanvas = e.getEventRelativeTo (&panel).getPosition();
    panel.getViewport().autoScroll (onCanvas.x, onCanvas.y, 21, 10);
}

void ProcessingBlockComponent::mouseUp (const juce::MouseEvent& e)
{
    if (isTouchInput())
    {
        stopTimer (longPressTimer);
        // The callback captures nothing, so it still works if this block is deleted within the 250
        // ms.
        juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    }

    if (movedSinceMouseDown)
    {
        // Dragged back to where it was, nothing changed.
        for (auto* item : panel.getSelection())
            if (auto* b = dynamic_cast<ProcessingBlockComponent*> (item); b != nullptr && document.getNodePosition (b->nodeId) != b->positionAtPress)
                document.setChangedFlag (true);
        // Fits the canvas once after the drag, which may have enlarged it in steps of 10.
        panel.updatePanelSize();
    }
    else if (e.getNumberOfClicks() == 2)
    {
        onDoubleClick (e);
    }
}

//==============================================================================
void ProcessingBlockComponent::actionListenerCallback (const juce::String& message)
{
    // Both the document and the block's custom actions send here. Unlike at construction, an empty
    // provided text is accepted and blanks the label; passing true asks the layout to keep the
    // present width.
    if (message == "refreshLabel")
    {
        juce::String text;
        if (composeProvidedLabel (text, false))
        {
            label.setText (text, juce::dontSendNotification);
            updateSize (true);
        }
    }
    else if (message == "refreshPorts")
    {
        refreshPorts();
    }
    else if (message == "postRefreshPorts")
    {
        portsRefreshed();
    }
    else if (message.startsWith ("attach_"))
    {
        // A plug-in window asks for its editor to become a tab.
        if (message.substring (7).getLargeIntValue() == (juce::int64) nodeId)
            attachEditorToTab();
    }
}

//==============================================================================
void ProcessingBlockComponent::refreshPorts()
{
    auto* block = getBlock();
    if (block == nullptr || block->customActions == nullptr || ! block->customActions->portsHandler)
        return;

    bool requested = false;
    const auto text = block->customActions->takePortsText (requested);

    // The engine renders silence until the block's ports and wires are final. Each hold is
    // taken once and bounded in time: a lost "postRefreshPorts" never leaves it paused.
    if (panel.pauseForPortRefresh (holdsSuspension))
    {
        holdsSuspension = true;
        startTimer (portRefreshTimer, panel.getPortRefreshTimeout());
    }

    // Runs after the pause and may change the block's ports. An empty result means there are no
    // connections to renumber; otherwise the old and new references are turned into channels, so
    // "a.2" and "a.3" pass 2 and 3.
    const auto result = block->customActions->portsHandler (text);

    if (result.isNotEmpty())
        document.getGraph().renumberPinConnections (nodeId, parsePortReference (text), parsePortReference (result), requested);
}

void ProcessingBlockComponent::portsRefreshed()
{
    auto* block = getBlock();
    if (block == nullptr || block->customActions == nullptr || ! block->customActions->portsHandler)
        return;

    // The order matters: pins first, then the graph's topology, then the pairing, and the engine
    // hold last, so that processing does not resume on a half-finished change.
    updatePins();
    document.getGraph().topologyChanged();

    // A Send or Receive of a new kind pairs with the blocks of that kind.
    if (isSendOrReceive())
        panel.pairSendReceive();

    releasePortRefreshHold();
}

void ProcessingBlockComponent::releasePortRefreshHold()
{
    if (! holdsSuspension)
        return;

    // Cleared before the panel is called, so a nested call finds nothing left to release and the
    // hold ends once.
    holdsSuspension = false;
    stopTimer (portRefreshTimer);
    panel.endPortRefresh();
}

void ProcessingBlockComponent::timerCallback (int timerId)
{
    if (timerId == longPressTimer)
    {
        // JUCE timers repeat until stopped, so without this the menu would open again every 750
        // ms.
        stopTimer (longPressTimer);
        showPopupMenu (nullptr);
        return;
    }

    if (timerId != portRefreshTimer)
        return;

    stopTimer (portRefreshTimer);
    // Reached when "postRefreshPorts" did not arrive in time. The hold ends and the log names the
    // block, but the pins are not rebuilt here.
    if (holdsSuspension)
    {
        juce::Logger::writeToLog ("Block " + juce::String (nodeId) + " (" + getBlockName() + ") did not finish rebuilding its ports within "
                                  + juce::String (panel.getPortRefreshTimeout()) + " ms: processing resumes");
        releasePortRefreshHold();
    }
}

juce::String ProcessingBlockComponent::getTooltip()
{
    const auto note = fetchValue ("Note", {}).toString();
    return description.name + ": " + InternalPluginFormat::getBlockHelpText (description.name, description.category)
         + "\n\n" + "Block ID: " + juce::String (nodeId) + "   " + "Label: " + getDisplayName()
         + (note.isNotEmpty() ? "\n\nNote: " + note : juce::String());
}

//==============================================================================
void ProcessingBlockComponent::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties*)
{
    components.add (new TextPropertyComponent (this, "NameID", "Name | ID", 64, false, false));
    components.add (new TextPropertyComponent (this, "displayName", "Label", 64, false, true));
    components.add (new TextPropertyComponent (this, "Note", "Note", 64000, true, true));
    components.add (new ColourButtonPropertyComponent (this, "dominantColour", "Colour", false));

    // Rows offered by the processor come after the four common ones and are given this component
    // as their owner.
    if (auto* exposer = dynamic_cast<PropertyComponentsExposer*> (getProcessor()))
        exposer->getPropertyComponents (components, this);

    // The node refreshes the rows when its values change.
    if (auto* node = getNode())
        node->setPropertyComponents (components);
}

void ProcessingBlockComponent::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    if (! isOnMessageThread())
    {
        // The arguments are captured by value because the call returns before they are used, and
        // the lambda receives the object as self instead of capturing this.
        callOnMessageThread ([name, value, notify] (WithProperties& self) { self.setProperty (name, value, notify); });
        return;
    }
    ComponentWithProperties::setProperty (name, value, notify);
}

void ProcessingBlockComponent::storeValue (const juce::String& name, const juce::var& value)
{
    // Property edits land in the node and not in this component, so they outlive it; with the node
    // gone the edit is dropped.
    if (auto* node = getNode())
        node->setProperty (name, value, true);
}

juce::var ProcessingBlockComponent::fetchValue (const juce::String& name, const juce::var&)
{
    auto* node = getNode();
    return node != nullptr ? node->getProperty (name, {}) : juce::var();
}

void ProcessingBlockComponent::propertyChanged (const juce::String& name, const juce::var& value)
{
    // An edit through the block's rows (label, note, colour, the block's own properties).
    document.setChangedFlag (true);

    // Hashing turns the name into an integer that switch can compare. Names other than these two
    // need no visible update here, only the changed flag set above.
    switch (hashName (name))
    {
        case hashName ("dominantColour"):
            dominantColour = juce::Colour::fromString (value.toString());
            // Stored again in the form the parsed colour prints, so the node holds the same format
            // as the constructor writes.
            if (auto* node = getNode())
                node->setProperty ("dominantColour", dominantColour.toString(), true);
            repaint();
            for (auto* button : { powerButton.get(), editButton.get() })
                if (button != nullptr)
                    button->setButtonColour (dominantColour);
            break;

        case hashName ("displayName"):
            setDisplayName (value.toString(), true);
            break;

        default:
            break;
    }
}

} // namespace brivota
