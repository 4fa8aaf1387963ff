#pragma once

#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/GraphPresets.h"
#include "framework/PropertyComponentsExposer.h"
#include "framework/ShapeButton.h"
#include "hosting/HostFormatManager.h"
#include "hosting/ListBoxVarHeight.h"
#include "hosting/PluginListBoxModel.h"
#include "hosting/PresetsListModel.h"
#include "hosting/SidePanelContent.h"

namespace brivota
{

/** The content of the content root's right side panel, in three sections chosen by the
    buttons along its top: "Blocks" (search box, filter buttons and the block list, dragged onto
    the canvas or into a tab), "Presets" (name box, "Add" and the project's graph presets) and
    "Properties" (the property rows of what the user picked last on the canvas or in the tabs).

    It hears the change messages of the canvas, blocks, wires, the tab component and editor
    frames: an exposer of properties becomes the picked object, anything else (the canvas with
    an empty selection) clears it. The picked object is held by a weak reference and, when it is
    a component, watched: one deleted without a selection message first (an undo, a script)
    clears the view instead of leaving rows bound to it. Message thread only. */
class BlocksPickerPanel : public SidePanelContent,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          private juce::ComponentListener
{
public:
    enum class Section { none, blocks, presets, properties };

    /** Scrolls the Properties section's content, which it owns. */
    class ContentViewport : public juce::Component
    {
    public:
        ContentViewport();
        void resized() override;

        juce::Viewport viewport;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentViewport)
    };

    static constexpr int blockRowHeight = 128;
    static constexpr int presetRowHeight = 24;

    /** Without the host's formats (null) the block list shows no thumbnails. */
    BlocksPickerPanel (juce::KnownPluginList&, GraphPresetsModel&, juce::ApplicationCommandManager&,
                       HostFormatManager* formats = nullptr);
    ~BlocksPickerPanel() override;

    /** Replaces what the Properties section shows (the panel owns it); false for none. */
    bool setContentComponent (std::unique_ptr<juce::Component> content) override;

    /** Shows a section and hides the widgets of the others; entering Properties rebuilds the
        picked object's rows while the panel is visible. */
    void setSection (Section);
    Section getSection() const noexcept { return section; }

    /** The object whose properties the panel presents, or null. */
    PropertyComponentsExposer* getPresentedObject() const override { return picked.get(); }

    /** The tab component, whose every change message rebuilds the view (it announces a
        different tab each time). */
    void setTabComponent (PropertyComponentsExposer* tabs) noexcept { tabComponent = tabs; }

    ContentViewport* getContentView() const noexcept { return contentView.get(); }

    //==============================================================================
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    juce::TextButton blocksButton { "Blocks" }, presetsButton { "Presets" }, propertiesButton { "Properties" };
    ShapeButton internalButton { "Internal", "Internal" };
    ShapeButton synthsButton { "Synths", "Synths" };
    ShapeButton effectsButton { "Effects", "Effects" };
    juce::Array<ShapeButton*> filterButtons;
    juce::TextEditor searchBox;
    ListBoxVarHeight blockList;
    std::unique_ptr<PluginListBoxModel> blockListModel;
    juce::ListBox presetsList;
    std::unique_ptr<PresetsListModel> presetsListModel;
    juce::TextEditor presetNameBox;
    juce::TextButton addButton { "Add" };

private:
    void addPreset();
    void pick (PropertyComponentsExposer*);
    void componentBeingDeleted (juce::Component&) override;

    juce::ApplicationCommandManager& commandManager;
    std::unique_ptr<ContentViewport> contentView;

    juce::WeakReference<PropertyComponentsExposer> picked;
    juce::Component* watchedComponent = nullptr;   // the picked object as a component, listened to
    juce::WeakReference<PropertyComponentsExposer> tabComponent;

    Section section = Section::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlocksPickerPanel)
};

} // namespace brivota
