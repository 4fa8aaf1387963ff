#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/ShapeButton.h"

namespace brivota
{

class UIRoot;

/** The bar along the top of the content root: at the left the controls of a custom tab that
    gathers editors (lock, list of editors, add, remove), shown only while such a tab is current;
    then the transport bar; at the right end MIDI panic, device settings, plug-ins and the side
    panel.

    It hears the project document: every change refreshes the list of editors, the transport
    fields and the command bar's engine button. Message thread only. */
class TitleBarComponent : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ChangeListener
{
public:
    class TransportBar;

    /** As the tabs count them. */
    enum TabKind
    {
        structureTab = 0,
        editorTab = 1,
        multiEditorTab = 2
    };

    static constexpr int leftAreaWidth = 250;
    static constexpr int transportWidth = 200;
    static constexpr int margin = 4;
    static constexpr int cellWidth = 24;
    static constexpr int buttonSize = 20;
    static constexpr int editorListWidth = 160;
    static constexpr int editorListHeight = 24;

    /** Drained from every collector when panic is sent, as one block of this many samples. */
    static constexpr int panicDrainSamples = 4096;

    explicit TitleBarComponent (UIRoot&);
    ~TitleBarComponent() override;

    //==============================================================================
    /** The tabs tell the kind of the tab now current: the lock shows on a multi-editor tab, the
        list, add and remove only while the lock is also on. */
    void updateForTabKind (int kind);

    /** Refills the list of blocks with editors: while a multi-editor is current, the free ones
        first, then (disabled) those it shows already or whose editor has a window, each group by
        node ID; also gives the multi-editor's frames their captions. Empty on other tabs. */
    void updateEditorList();

    /** The command bar's engine button on while processing runs, off while it is suspended. */
    void updateEngineButton();

    /** What a change of the document refreshes: the list, the transport fields, the engine
        button. */
    void refresh();

    /** The lock's state, without running its action (the tabs show a multi-editor's mode). */
    void setLockToggle (bool on);

    /** Suspends processing while every collector is emptied, posts the panic messages to the
        MIDI output nodes and to every hosted plug-in, then puts processing back as it was. */
    void sendMidiPanic();

    //==============================================================================
    TransportBar& getTransportBar() noexcept { return *transportBar; }
    ShapeButton& getBlocksButton() noexcept { return blocksButton; }
    ShapeButton& getSettingsButton() noexcept { return settingsButton; }
    ShapeButton& getPluginsButton() noexcept { return pluginsButton; }
    ShapeButton& getPanicButton() noexcept { return panicButton; }
    ShapeButton& getLockButton() noexcept { return lockButton; }
    ShapeButton& getRemoveEditorButton() noexcept { return removeEditorButton; }
    ShapeButton& getAddEditorButton() noexcept { return addEditorButton; }
    juce::ComboBox& getEditorList() noexcept { return editorList; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void showEditingControls (bool shouldShow);
    void addSelectedEditor();
    void removeSelectedEditor();

    std::unique_ptr<TransportBar> transportBar;
    UIRoot& uiRoot;
    ShapeButton blocksButton { "Blocks", "Blocks" };
    ShapeButton settingsButton { "Settings", "Settings" };
    ShapeButton pluginsButton { "Plugins", "Plugins" };
    ShapeButton panicButton { "MIDI Panic", "MIDI Panic" };
    ShapeButton lockButton { "Locked", "Lock\\Unlock" };
    ShapeButton removeEditorButton { "Minus", "Remove editor" };
    ShapeButton addEditorButton { "Plus", "Add editor" };
    juce::ComboBox editorList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleBarComponent)
};

} // namespace brivota
