/*
 * Supplies a JUCE toolbar with command buttons. The toolbar asks for lists of ids and has
 * createItem() turn each command id into a button; the same number is the command id, so a click
 * can go straight to the command manager. The mode affects only the default set, so it must be set
 * before the bar is refilled. The factory listens to its buttons and keeps a plain pointer to the
 * command manager, so both must stay alive while buttons can be clicked.
 */
#include "app/CommandBarItemFactory.h"

#include "framework/IconRegistry.h"

namespace brivota
{

namespace
{
    // The label serves as both button name and tooltip, while icon is the key looked up in the
    // icon registry and may differ from the label.
    struct Item
    {
        int id;
        const char* label;
        const char* icon;
    };

    // A command id offered by the two id lists below needs a row here, otherwise createItem()
    // returns null for it.
    const Item items[] = {
        { 0x30400, "Close current tab", "Close current tab" },
        { 0x30700, "Delete", "Delete" },
        { 0x30710, "Copy", "Copy" },
        { 0x30720, "Cut", "Cut" },
        { 0x30730, "Paste", "Paste" },
        { 0x30740, "Rename", "Rename" },
        { 0x30800, "Undo", "Undo" },
        { 0x30900, "Redo", "Redo" },
        { 0x31000, "Toggle compact view for selected blocks", "Compact view" },
        { 0x31100, "Toggle compact view for all blocks", "Compact view all" },
        { CommandBarItemFactory::engineItemId, "Processing engine status", "Engine" },
        { 0x31300, "Toggle macro", "Toggle macro" },
        { 0x31400, "Level up", "Level up" },
        { 0x31500, "Show GUI as a tab", "Show editor as a tab" },
        { 0x31600, "Show GUI as a window", "Show editor as a window" },
        { 0x31800, "Add custom tab", "Add custom tab" },
        { 0x34000, "Import macro from file", "Import" },
        { 0x34050, "Export macro to file", "Export" },
    };

    // Ids reserved by JUCE, whose toolbar makes these items itself; that is why they have no row
    // in the table.
    constexpr int spacer = juce::ToolbarItemFactory::spacerId;
    constexpr int separator = juce::ToolbarItemFactory::separatorBarId;
    constexpr int flexibleSpacer = juce::ToolbarItemFactory::flexibleSpacerId;
}

CommandBarItemFactory::CommandBarItemFactory (juce::ApplicationCommandManager& commands)
    : commandManager (&commands)
{
}

void CommandBarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    ids.addArray (std::initializer_list<int> { engineItemId, 0x31300, 0x31400, 0x34050, 0x34000, 0x30710, 0x30720, 0x30730, 0x30700, 0x30800,
                    0x30900, 0x30740, 0x31500, 0x31600, 0x31800, 0x30400, 0x31000, 0x31100,
                    separator, spacer, flexibleSpacer });
}

void CommandBarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    switch (mode)
    {
        case structureMode:
            ids.addArray (std::initializer_list<int> { engineItemId, spacer, 0x31300, 0x31400, 0x34050, 0x34000, spacer, 0x30800, 0x30900, spacer,
                            0x30710, 0x30720, 0x30730, spacer, 0x30740, 0x30700, spacer, 0x31600, 0x31500, 0x31800,
                            0x30400, spacer, 0x31000, 0x31100 });
            break;
        // Has rename and delete, but of the two show commands only the one for a tab.
        case multiEditorMode:
            ids.addArray (std::initializer_list<int> { engineItemId, spacer, 0x30740, 0x30700, spacer, 0x31500, 0x31800, 0x30400 });
            break;
        // Both single-editor modes share one set, which offers the window command but not the tab
        // command.
        case blockEditorMode:
        case pluginEditorMode:
            ids.addArray (std::initializer_list<int> { engineItemId, spacer, 0x31600, 0x31800, 0x30400 });
            break;
        default:
            break;
    }
}

// The new button belongs to the caller, as JUCE's toolbar expects of its factory.
juce::ToolbarItemComponent* CommandBarItemFactory::createItem (int itemId)
{
    for (auto& item : items)
        if (item.id == itemId)
            return createCommandButton (item.id, item.label, item.icon);
    return nullptr;
}

juce::ToolbarButton* CommandBarItemFactory::createCommandButton (int itemId, const juce::String& label, const juce::String& iconName)
{
    // The registry keeps its drawable, and the button must own its image, hence the copy below.
    auto* icon = getIconDrawable (iconName);
    // An icon missing from the registry leaves an empty picture rather than no button.
    auto image = icon != nullptr ? icon->createCopy() : std::make_unique<juce::DrawablePath>();

    auto* button = new juce::ToolbarButton (itemId, label, std::move (image), nullptr);
    button->addListener (this);
    button->setTooltip (label);
    // The other buttons just fire; this one flips its toggle state on each click, before the
    // command has run.
    if (itemId == engineItemId)
        button->setClickingTogglesState (true);
    return button;
}

void CommandBarItemFactory::buttonClicked (juce::Button* button)
{
    // The final true defers the command until the click has been handled, so a command that
    // refills the bar does not delete the button during its own callback.
    if (auto* toolbarButton = dynamic_cast<juce::ToolbarButton*> (button))
        commandManager->invoke (juce::ApplicationCommandTarget::InvocationInfo (toolbarButton->getItemId()), true);
}

} // namespace brivota
