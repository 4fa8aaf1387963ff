/*
 * Lets the user edit a processor's buses while the processor is stopped. Opening the window
 * suspends the processor and releases its resources; closing it prepares and resumes it, together
 * with the main window's graph if that has been running. Between the two, an InputOutputConfig for
 * each side changes the bus chosen in its row of boxes, refreshes both sides and calls update(),
 * which cuts the node's wires and has the canvas redraw its pins. The graph is looked up through
 * the desktop each time it is needed, so no pointer to it is kept.
 */
#include "hosting/FilterIOConfigurationWindow.h"
#include "engine/GraphHolderDocument.h"
#include "hosting/MainWindowCanvas.h"

namespace brivota
{

namespace
{
// The highest channel count offered. A layout's item id in the combo box is its channel count, so
// ids run from 1 to 35.
constexpr int maxChannelsInLayouts = 35;

void makeBold (juce::Label& label)
{
    label.setFont (label.getFont().withStyle (juce::Font::bold));
}
} // namespace

//==============================================================================
FilterIOConfigurationWindow::InputOutputConfig::InputOutputConfig (FilterIOConfigurationWindow& o, bool input)
    : owner (o), isInput (input)
{
    ioTitle.setName ("ioLabel");
    ioTitle.setText (isInput ? "Input Configuration" : "Output Configuration", juce::dontSendNotification);
    nameLabel.setName ("nameLabel");
    nameLabel.setText ("Bus Name:", juce::dontSendNotification);
    layoutLabel.setName ("layoutLabel");
    layoutLabel.setText ("Channel Layout:", juce::dontSendNotification);
    for (auto* label : { &ioTitle, &nameLabel, &layoutLabel })
        makeBold (*label);

    enabledToggle.setClickingTogglesState (true);
    layouts.addListener (this);
    enabledToggle.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &layoutLabel, &layouts, &enabledToggle, &ioTitle,
                                                                &nameLabel, &name, &busButtons })
        addAndMakeVisible (child);

    updateBusButtons();
    updateBusLayout();
}

FilterIOConfigurationWindow::InputOutputConfig::~InputOutputConfig()
{
    layouts.removeListener (this);
    enabledToggle.removeListener (this);
}

void FilterIOConfigurationWindow::InputOutputConfig::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void FilterIOConfigurationWindow::InputOutputConfig::resized()
{
    // Each row takes at most the height that is left, so in a small window the lower rows shrink
    // to nothing.
    auto r = getLocalBounds().reduced (10);
    ioTitle.setBounds (r.removeFromTop (juce::jmin (14, r.getHeight())));
    r.reduce (10, 0);
    r.removeFromTop (juce::jmin (16, r.getHeight()));

    busButtons.setBounds (r.removeFromTop (juce::jmin (60, r.getHeight())));

    auto nameRow = r.removeFromTop (juce::jmin (24, r.getHeight()));
    nameLabel.setBounds (nameRow.removeFromLeft (juce::jmin (100, nameRow.getWidth())));
    enabledToggle.setBounds (nameRow.removeFromRight (juce::jmin (80, nameRow.getWidth())));
    name.setBounds (nameRow);

    auto layoutRow = r.removeFromTop (juce::jmin (24, r.getHeight()));
    layoutLabel.setBounds (layoutRow.removeFromLeft (juce::jmin (100, layoutRow.getWidth())));
    layouts.setBounds (layoutRow);
}

juce::AudioProcessor::Bus* FilterIOConfigurationWindow::InputOutputConfig::getBus() const
{
    // Null when this side has no bus at the current index, as on a side that is shown because a
    // bus could be added to it. Callers check for that.
    return owner.processor.getBus (isInput, currentBus);
}

FilterIOConfigurationWindow::InputOutputConfig* FilterIOConfigurationWindow::InputOutputConfig::getOtherSide() const
{
    // Null when the processor has nothing to configure on that side, and while the window is still
    // building the first of the two.
    return owner.getConfig (! isInput);
}

// Rebuilds the row of boxes from the processor's present buses. Column ids are bus indexes plus
// one, as a table header does not accept an id of 0: three buses give columns 1, 2 and 3, followed
// by the plus and minus boxes.
void FilterIOConfigurationWindow::InputOutputConfig::updateBusButtons()
{
    auto& processor = owner.processor;
    auto& header = busButtons.getHeader();
    header.removeAllColumns();

    for (int i = 1; i <= processor.getBusCount (isInput); ++i)
        header.addColumn ({}, i, 40);
    header.addColumn ({}, NumberedBoxes::plusColumn, 20);
    header.addColumn ({}, NumberedBoxes::minusColumn, 20);

    busButtons.setCanAddColumn (processor.canAddBus (isInput));
    busButtons.setCanRemoveColumn (processor.canRemoveBus (isInput));
    busButtons.setSelectedColumn (currentBus + 1);
    busButtons.updateContent();
}

void FilterIOConfigurationWindow::InputOutputConfig::updateBusLayout()
{
    auto* bus = getBus();
    // Without a bus the widgets keep what they showed before.
    if (bus == nullptr)
        return;

    name.setText (bus->getName(), juce::dontSendNotification);

    // Refilled only when the offered channel counts no longer match the bus's.
    for (int n = 1; n <= maxChannelsInLayouts; ++n)
    {
        const bool supported = ! bus->supportedLayoutWithChannels (n).isDisabled();
        // The first count that differs triggers a full refill. If the list holds 1 and 2 and the
        // bus also supports 6, the loop finds the mismatch at 6, clears the list and adds 1, 2 and
        // 6 in order.
        if (supported != (layouts.indexOfItemId (n) >= 0))
        {
            layouts.clear (juce::dontSendNotification);
            for (int c = 1; c <= maxChannelsInLayouts; ++c)
            {
                const auto set = bus->supportedLayoutWithChannels (c);
                if (! set.isDisabled())
                    layouts.addItem (set.getDescription(), c);
            }
            break;
        }
    }

    // Uses the last enabled layout, so a disabled bus shows the one it would come back with.
    layouts.setSelectedId (bus->getLastEnabledLayout().size(), juce::dontSendNotification);

    // The toggle can be used only where the processor accepts this bus being disabled.
    enabledToggle.setEnabled (bus->isLayoutSupported (juce::AudioChannelSet::disabled()));
    enabledToggle.setToggleState (bus->isEnabled(), juce::dontSendNotification);
}

void FilterIOConfigurationWindow::InputOutputConfig::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != &layouts)
        return;

    auto* bus = getBus();
    const int n = layouts.getSelectedId();
    // Choosing the channel count already in use stops here, which matters because update() would
    // cut the node's wires for nothing.
    if (bus == nullptr || n == bus->getLastEnabledLayout().size() || ! juce::isPositiveAndNotGreaterThan (n, maxChannelsInLayouts))
        return;

    // A disabled bus only remembers the layout; it stays off until enabled.
    if (bus->setCurrentLayoutWithoutEnabling (bus->supportedLayoutWithChannels (n)))
    {
        // A processor may adapt one side to a change on the other, so the other side is read again
        // too.
        if (auto* other = getOtherSide())
            other->updateBusLayout();
        owner.update();
    }
}

void FilterIOConfigurationWindow::InputOutputConfig::buttonStateChanged (juce::Button* button)
{
    // Listeners hear of hovering and pressing as well as toggling. Comparing the toggle with the
    // bus below lets only a real change through.
    if (button != &enabledToggle || ! enabledToggle.isEnabled())
        return;

    auto* bus = getBus();
    const bool on = enabledToggle.getToggleState();
    if (bus == nullptr || bus->isEnabled() == on)
        return;

    const bool done = on ? bus->enable() : bus->setCurrentLayout (juce::AudioChannelSet::disabled());
    if (done)
    {
        updateBusLayout();
        if (auto* other = getOtherSide())
            other->updateBusLayout();
        owner.update();
    }
    else
    {
        // The processor refused the change, so the toggle goes back to match the bus.
        enabledToggle.setToggleState (! on, juce::dontSendNotification);
    }
}

void FilterIOConfigurationWindow::InputOutputConfig::addColumn()
{
    auto& processor = owner.processor;
    if (processor.canAddBus (isInput) && processor.addBus (isInput))
    {
        // Both sides are refreshed, as the processor may have changed either. A side without a
        // panel is null.
        for (auto* side : { owner.getConfig (true), owner.getConfig (false) })
            if (side != nullptr)
            {
                side->updateBusButtons();
                side->updateBusLayout();
            }
    }
    owner.update();
}

void FilterIOConfigurationWindow::InputOutputConfig::removeColumn()
{
    auto& processor = owner.processor;
    // The last remaining bus of a side cannot be removed here.
    if (processor.getBusCount (isInput) > 1 && processor.canRemoveBus (isInput) && processor.removeBus (isInput))
    {
        // Keeps the selection in range before the refresh below reads it: with the third of three
        // buses selected, currentBus is 2 and becomes 1 once two are left.
        currentBus = juce::jmin (processor.getBusCount (isInput) - 1, currentBus);
        for (auto* side : { owner.getConfig (true), owner.getConfig (false) })
            if (side != nullptr)
            {
                side->updateBusButtons();
                side->updateBusLayout();
            }
        owner.update();
    }
}

void FilterIOConfigurationWindow::InputOutputConfig::columnSelected (int columnId)
{
    // Column ids start at 1, so column 3 stands for bus 2. Choosing the current bus again changes
    // nothing.
    if (columnId == currentBus + 1)
        return;

    currentBus = columnId - 1;
    busButtons.setSelectedColumn (columnId);
    updateBusLayout();
}

//==============================================================================
FilterIOConfigurationWindow::FilterIOConfigurationWindow (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p), title ("title", p.getName())
{
    setOpaque (true);
    makeBold (title);
    addAndMakeVisible (title);

    // Kept for the destructor, which goes back to these values when there is no running graph to
    // take them from.
    previousSampleRate = p.getSampleRate();
    previousBlockSize = p.getBlockSize();

    // A rebuild of the graph that is still due (after another bus-layout window closed, say)
    // would prepare the processor again behind this window's back: it runs first.
    if (auto* graph = getGraph())
        graph->rebuildNowIfPending();
    {
        // The lock keeps the audio callback out while resources are released. The processor then
        // stays suspended until the window is destroyed, so bus layouts can change while it is not
        // rendering.
        const juce::ScopedLock sl (p.getCallbackLock());
        p.suspendProcessing (true);
        p.releaseResources();
    }

    // A side with no buses still gets a panel if one could be added, otherwise there would be no
    // plus box to add it with.
    if (p.getBusCount (true) > 0 || p.canAddBus (true))
    {
        inConfig = std::make_unique<InputOutputConfig> (*this, true);
        addAndMakeVisible (*inConfig);
    }

    if (p.getBusCount (false) > 0 || p.canAddBus (false))
    {
        outConfig = std::make_unique<InputOutputConfig> (*this, false);
        addAndMakeVisible (*outConfig);
    }

    // Fits the layout in resized(): 360 less the margins of 20 and the title's 14 leaves 326 for
    // two panels of 160, and 200 leaves 166 for one.
    setSize (400, inConfig != nullptr && outConfig != nullptr ? 360 : 200);
}

FilterIOConfigurationWindow::~FilterIOConfigurationWindow()
{
    // The processor is always resumed: with the main window's graph when that runs (at its
    // rate and block size), else where the processor ran before. A graph that never ran is
    // not started here: its plug-ins would be prepared at 0 Hz.
    auto* graph = getGraph();
    // The graph is asked for again here, as the one found on opening may have been replaced or
    // closed.
    if (graph != nullptr && graph->getSampleRate() > 0.0 && graph->getBlockSize() > 0)
    {
        // Held until the graph resumes, so no block is rendered while parts of it are unprepared.
        // The processor is prepared and resumed first, then the graph around it.
        const juce::ScopedLock sl (graph->getCallbackLock());
        graph->suspendProcessing (true);
        graph->releaseResources();
        processor.setRateAndBufferSizeDetails (graph->getSampleRate(), graph->getBlockSize());
        processor.prepareToPlay (graph->getSampleRate(), graph->getBlockSize());
        processor.suspendProcessing (false);
        graph->prepareToPlay (graph->getSampleRate(), graph->getBlockSize());
        graph->suspendProcessing (false);
    }
    else
    {
        // A processor that had no rate or block size before is resumed without being prepared.
        if (previousSampleRate > 0.0 && previousBlockSize > 0)
        {
            processor.setRateAndBufferSizeDetails (previousSampleRate, previousBlockSize);
            processor.prepareToPlay (previousSampleRate, previousBlockSize);
        }
        processor.suspendProcessing (false);
    }

    inConfig.reset();
    outConfig.reset();
}

FilterIOConfigurationWindow::InputOutputConfig* FilterIOConfigurationWindow::getConfig (bool isInput) const noexcept
{
    return isInput ? inConfig.get() : outConfig.get();
}

void FilterIOConfigurationWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void FilterIOConfigurationWindow::resized()
{
    auto r = getLocalBounds().reduced (10);
    title.setBounds (r.removeFromTop (juce::jmin (14, r.getHeight())));
    r.reduce (10, 0);

    // A side without a panel takes no space, so the output panel moves up when there is no input
    // panel.
    if (inConfig != nullptr)
        inConfig->setBounds (r.removeFromTop (juce::jmin (160, r.getHeight())));
    if (outConfig != nullptr)
        outConfig->setBounds (r.removeFromTop (juce::jmin (160, r.getHeight())));
}

void FilterIOConfigurationWindow::update()
{
    // Without an open graph document the bus change stands, but there are no wires or pins to
    // bring up to date.
    auto* holder = getGraphEditor();
    if (holder == nullptr)
        return;

    auto* canvas = dynamic_cast<MainWindowCanvas*> (holder);
    const auto id = getNodeID();
    // 0 means the processor is in no node of this graph.
    if (id != 0)
    {
        // A changed bus layout leaves the node without wires.
        if (canvas != nullptr)
            canvas->deselectWiresOf (id);
        // Comes after the canvas has deselected the wires, so the selection does not refer to
        // connections that are gone.
        holder->getGraphHolderDocument()->getGraph().disconnectNode (id);
    }

    if (canvas != nullptr)
        canvas->rebuildWiresAndPinsOf (id);
}

GraphDocumentHolder* FilterIOConfigurationWindow::getGraphEditor()
{
    auto& desktop = juce::Desktop::getInstance();
    // Searches the desktop's windows from the last to the first and settles on the first holder
    // met. If that one has no document the result is null, even if another holder follows, so a
    // non-null result has a document that callers can use unchecked.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* holder = dynamic_cast<GraphDocumentHolder*> (desktop.getComponent (i)))
            return holder->getGraphHolderDocument() != nullptr ? holder : nullptr;
    return nullptr;
}

AudioProcessorGraph* FilterIOConfigurationWindow::getGraph()
{
    if (auto* holder = getGraphEditor())
        return &holder->getGraphHolderDocument()->getGraph();
    return nullptr;
}

AudioProcessorGraph::NodeID FilterIOConfigurationWindow::getNodeID() const
{
    // Finds the node by the address of its processor, and gives 0 when there is no graph or no
    // node holds it.
    if (auto* graph = getGraph())
        for (auto* node : graph->getNodes())
            if (node->getProcessor() == &processor)
                return node->nodeID;
    return 0;
}

} // namespace brivota
