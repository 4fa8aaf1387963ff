#pragma once

#include "editor/CanvasFixture.h"
#include "support/PeerMouse.h"

namespace brivota::test
{

/** The canvas host in a window of its own on the test X server. */
class CanvasWindow : public juce::DocumentWindow
{
public:
    explicit CanvasWindow (CanvasHost& host) : juce::DocumentWindow ("Canvas", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (&host, false);
        setBounds (20, 20, 900, 600);
        setVisible (true);
    }
};

/** A canvas in a window, with real mouse input through the window's peer. */
class CanvasWindowFixture : public CanvasFixture
{
protected:
    using NodeID = AudioProcessorGraph::NodeID;

    void TearDown() override
    {
        mouse.reset();
        window.reset();
        CanvasFixture::TearDown();
    }

    void open (int orientation = StructurePanel::vertical)
    {
        settings().setValue ("orientation", orientation);
        makeCanvas (900, 600);
        window = std::make_unique<CanvasWindow> (*host);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        // The window manager may still move the new window: wait until it stays put.
        auto settled = window->getScreenPosition();
        for (int still = 0, tries = 0; still < 3 && tries < 50; ++tries)
        {
            pumpMessages (20);
            still = window->getScreenPosition() == settled ? still + 1 : 0;
            settled = window->getScreenPosition();
        }
        mouse = std::make_unique<PeerMouse> (*window);
    }

    /** Closes the window and the canvas and empties the project, ready for another open. */
    void close()
    {
        mouse.reset();
        window.reset();
        host.reset();
        panel.reset();
        document->newDocument();
    }

    /** A point of a component on the canvas, given in its own coordinates, in window coordinates. */
    juce::Point<float> at (juce::Component& c, juce::Point<int> local)
    {
        return window->getLocalPoint (&c, local).toFloat();
    }

    juce::Point<float> at (NodeID id, juce::Point<int> inBlock) { return at (*block (id), inBlock); }

    juce::File shoot (const juce::String& name)
    {
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    std::unique_ptr<CanvasWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};

} // namespace brivota::test
