#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The items of the content root's left command bar: one icon button per command, whose click
    invokes the command asynchronously through the command manager (the focused component's
    command target chain performs it). The default set follows the kind of the current tab,
    which the tabs set as the mode before they refill the bar. Message thread only. */
class CommandBarItemFactory : public juce::ToolbarItemFactory,
                              public juce::Button::Listener
{
public:
    enum Mode
    {
        structureMode = 0,
        multiEditorMode = 1,
        blockEditorMode = 2,
        pluginEditorMode = 3
    };

    /** The processing engine's command: the one button whose click toggles its own state. */
    static constexpr int engineItemId = 0x31200;

    explicit CommandBarItemFactory (juce::ApplicationCommandManager&);

    void setMode (int newMode) noexcept { mode = newMode; }
    int getMode() const noexcept { return mode; }

    void getAllToolbarItemIds (juce::Array<int>& ids) override;

    /** The set of the current mode; nothing for a mode outside 0 to 3. */
    void getDefaultItemSet (juce::Array<int>& ids) override;

    /** A button for an item of the table; none for any other id. */
    juce::ToolbarItemComponent* createItem (int itemId) override;

    void buttonClicked (juce::Button*) override;

    /** A toolbar button showing a copy of the registry's icon, the label as tooltip. */
    juce::ToolbarButton* createCommandButton (int itemId, const juce::String& label, const juce::String& iconName);

private:
    int mode = structureMode;
    juce::ApplicationCommandManager* commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandBarItemFactory)
};

} // namespace brivota
