// The structure canvas's commands: what the command manager lists, when each is disabled or
// ticked, and what it does.

#include "editor/CanvasSettings.h"
#include "editor/MainWindowLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"

namespace brivota
{

namespace
{
    // One row ties a command's ID to its texts. The table decides which commands belong to the
    // canvas: getAllCommands lists its rows, while getCommandInfo and perform turn away an ID that
    // has no row, so a new command needs a row here as well as its case in perform.
    struct CommandText
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;  // null: the short name
    };

    // In the order the command manager gets them.
    constexpr CommandText commandTexts[] = {
        { StructurePanel::undoCommand, "Undo", "Undo last action" },
        { StructurePanel::redoCommand, "Redo", "Redo last action" },
        { StructurePanel::deleteCommand, "Delete", "Delete selected objects" },
        { StructurePanel::toggleCompactCommand, "Toggle block(s) compact view", "Toggle selected block(s) compact view" },
        { StructurePanel::toggleAllCompactCommand, "Toggle all blocks compact view", nullptr },
        { StructurePanel::allowMultipleWiresCommand, "Allow multiple wires to be connected to in/out ports", nullptr },
        { StructurePanel::showPortsActivityCommand, "Show ports activity", nullptr },
        { StructurePanel::verticalLayoutCommand, "Native Tessel (vertical)", "Vertical (Tessel original)" },
        { StructurePanel::horizontalLayoutCommand, "Traditional horizontal (experimental)", nullptr },
        { StructurePanel::toggleMacroCommand, "Toggle macro", "Toggle macro for selection" },
        { StructurePanel::showParentLevelCommand, "Show parent level", nullptr },
        { StructurePanel::exportMacroCommand, "Export macro to file", nullptr },
        { StructurePanel::importMacroCommand, "Import macro from file", nullptr },
        { StructurePanel::showGuiAsTabCommand, "Show GUI as a tab", nullptr },
        { StructurePanel::showGuiAsWindowCommand, "Show GUI as a window", nullptr },
        { StructurePanel::copyCommand, "Copy", "Copy selected objects" },
        { StructurePanel::cutCommand, "Cut", "Cut selected objects" },
        { StructurePanel::pasteCommand, "Paste", "Paste objects from clipboard" },
        { StructurePanel::renameCommand, "Rename", "Rename selected block" },
        { StructurePanel::showConnectorsCommand, "Show connectors", nullptr },
    };

    // Searches the table from the top and returns a pointer into it, which stays valid because the
    // table is constant and static. Null means the ID is not one of the canvas's commands.
    const CommandText* findCommandText (juce::CommandID id)
    {
        for (auto& c : commandTexts)
            if (c.id == id)
                return &c;
        return nullptr;
    }

    /** The letter each command is pressed with, together with Ctrl; 0 for none. */
    char getCommandLetter (juce::CommandID id)
    {
        switch (id)
        {
            case StructurePanel::undoCommand:            return 'z';
            case StructurePanel::redoCommand:            return 'y';
            case StructurePanel::copyCommand:            return 'c';
            case StructurePanel::cutCommand:             return 'x';
            case StructurePanel::pasteCommand:           return 'v';
            case StructurePanel::renameCommand:          return 'r';
            case StructurePanel::toggleCompactCommand:   return 'f';
            case StructurePanel::toggleMacroCommand:     return 'm';
            case StructurePanel::showParentLevelCommand: return 'u';
            case StructurePanel::showGuiAsTabCommand:    return 't';
            case StructurePanel::showGuiAsWindowCommand: return 'w';
            case StructurePanel::importMacroCommand:     return 'i';
            case StructurePanel::exportMacroCommand:     return 'j';
            // Covers the delete command too, whose two keys getCommandInfo adds itself. Zero reads
            // as false there, so no key press is added.
            default:                                     return 0;
        }
    }
}

//==============================================================================
juce::ApplicationCommandTarget* StructurePanel::getNextCommandTarget()
{
    // A command that the canvas does not know is offered to the nearest parent component that is
    // itself a command target.
    return findFirstTargetParentComponent();
}

void StructurePanel::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (auto& c : commandTexts)
        commands.add (c.id);
}

// The project's own value wins, then the user settings, then the built-in default. An entry in the
// project therefore hides whatever the user settings say.
int StructurePanel::getStoredOrientation() const
{
    auto& properties = document.getProperties();
    if (properties.contains (settings::orientation.name))
        return (int) properties[settings::orientation.name];
    auto* user = getUserSettings();
    return user != nullptr ? settings::orientation.get (*user) : settings::orientation.defaultValue;
}

// Fills in texts, keys and state for one command and leaves info untouched for an unknown ID.
// perform asks this method whether a command is disabled, so a condition changed here changes what
// can be run, not just how the menu looks.
void StructurePanel::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* text = findCommandText (id);
    if (text == nullptr)
        return;

    // Must come before the setActive and setTicked calls below: setInfo overwrites the flags, and
    // the 0 given here makes the command enabled and unticked until a case says otherwise.
    info.setInfo (text->shortName, text->description != nullptr ? text->description : text->shortName, "General", 0);

    // commandModifier is Ctrl on Windows and Linux and the Command key on macOS.
    if (const auto letter = getCommandLetter (id))
        info.addDefaultKeypress (letter, juce::ModifierKeys::commandModifier);
    if (id == deleteCommand)
    {
        info.addDefaultKeypress (juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
        info.addDefaultKeypress (juce::KeyPress::backspaceKey, juce::ModifierKeys::noModifiers);
    }

    // Wires count as selected items too, so deletion is enabled with just a wire selected. Rename
    // is enabled then as well, but perform finds no block to rename and nothing happens.
    const bool nothingSelected = selection.getNumSelected() == 0;
    auto* user = getUserSettings();

    switch (id)
    {
        case undoCommand:
            info.setActive (undoManager.canUndo());
            break;
        case redoCommand:
            info.setActive (undoManager.canRedo());
            break;
        case deleteCommand:
        case copyCommand:
        case cutCommand:
        case renameCommand:
        case toggleCompactCommand:
        case showGuiAsTabCommand:
        case showGuiAsWindowCommand:
            info.setActive (! nothingSelected);
            break;
        case pasteCommand:
            info.setActive (canPaste());
            break;
        case toggleMacroCommand:
            // Disabled just when nothing is selected on the top level. Inside a macro the command
            // stays enabled without a selection.
            info.setActive (! (nothingSelected && shownLevel == nullptr));
            break;
        case showParentLevelCommand:
            info.setActive (shownLevel != nullptr);
            break;
        case exportMacroCommand:
            // Needs exactly one selected block, and that block must be a macro; getSelectedMacro
            // gives 0 otherwise.
            info.setActive (getSelectedMacro() != 0);
            break;
        case allowMultipleWiresCommand:
            info.setTicked (getAllowMultipleWires());
            break;
        case verticalLayoutCommand:
            // Ticked from the stored value rather than the orientation field, so both layout items
            // follow the same order of project, user settings and default.
            info.setTicked (getStoredOrientation() == vertical);
            break;
        case horizontalLayoutCommand:
            info.setTicked (getStoredOrientation() == horizontal);
            break;
        case showConnectorsCommand:
            info.setTicked (showConnectors);
            break;
        case showPortsActivityCommand:
            info.setTicked (user != nullptr ? settings::showPortsActivity.get (*user) : settings::showPortsActivity.defaultValue);
            break;
        default:
            break;
    }
}

// Returns true for a command in the table even if it was disabled or changed nothing, which marks
// it as handled. False is kept for unknown IDs, so that another target can be tried.
bool StructurePanel::perform (const InvocationInfo& invocation)
{
    const auto id = invocation.commandID;
    if (findCommandText (id) == nullptr)
        return false;

    // A command the menus show disabled does nothing when it is invoked anyway (by a script).
    juce::ApplicationCommandInfo state (id);
    // Worked out afresh at the moment of the call, because the state a menu showed may be out of
    // date by now. The menus are then told to refresh even though nothing was run.
    getCommandInfo (id, state);
    if ((state.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
    {
        notifyMenusChanged (this);
        return true;
    }

    // Filled in by toggleSetting, and meaningful only after that has returned true.
    bool newValue = false;

    switch (id)
    {
        case allowMultipleWiresCommand:
            // The field is what wire drags and canAddConnection consult, so the new value counts
            // from the next check on. Wires already in the graph are not touched here.
            if (toggleSetting (settings::allowMultipleWires, allowMultipleWires, newValue))
                allowMultipleWires = newValue;
            break;

        case verticalLayoutCommand:
            setOrientation (vertical);
            break;

        case horizontalLayoutCommand:
            setOrientation (horizontal);
            break;

        case deleteCommand:
            deleteSelection();
            break;

        case copyCommand:
            copySelection();
            break;

        case cutCommand:
            cutSelection();
            break;

        case pasteCommand:
            pasteXml();
            break;

        case renameCommand:
            for (auto blockId : getSelectedBlockIds())
            {
                if (auto* b = findBlock (blockId))
                {
                    b->showRenameDialog();
                    // Leaves the loop, not the switch: the first selected block that has a
                    // component gets the dialog and the others are passed over.
                    break;
                }
            }
            break;

        case undoCommand:
            undoManager.undo();
            break;

        case redoCommand:
            undoManager.redo();
            break;

        case toggleCompactCommand:
        {
            // Remains false when the selection holds nothing but wires, so that such a call does
            // not mark the project as changed.
            bool toggled = false;
            for (auto blockId : getSelectedBlockIds())
            {
                if (auto* b = findBlock (blockId))
                {
                    b->setCompactView (false, false, false);
                    toggled = true;
                }
            }
            // Saved with the project, like the block menu's toggle.
            if (toggled)
                document.setChangedFlag (true);
            break;
        }

        case toggleAllCompactCommand:
            // The panel's flag is flipped once and handed to the blocks, instead of each block
            // flipping its own state. Blocks that differed before thus all get the same value:
            // with the flag at false, the next call passes true to compact and open blocks alike.
            allBlocksCompact = ! allBlocksCompact;
            for (auto* b : blocks)
                b->setCompactView (allBlocksCompact, true, false);
            updateComponents (synchroniseAll);
            if (! blocks.isEmpty())
                document.setChangedFlag (true);
            break;

        case toggleMacroCommand:
            toggleMacro();
            break;

        case showParentLevelCommand:
            showParentLevel();
            break;

        case showGuiAsTabCommand:
            showSelectedBlockEditor (false);
            break;

        case showGuiAsWindowCommand:
            showSelectedBlockEditor (true);
            break;

        case showConnectorsCommand:
        {
            auto* user = getUserSettings();
            // The present value is read from the user settings, not from the showConnectors field,
            // which follows once the new value has been stored. Without user settings
            // toggleSetting refuses and the field keeps its value.
            const bool current = user != nullptr ? settings::showConnectors.get (*user) : settings::showConnectors.defaultValue;
            if (toggleSetting (settings::showConnectors, current, newValue))
            {
                showConnectors = newValue;
                updateComponents (synchroniseAll);
            }
            break;
        }

        case importMacroCommand:
            importMacro();
            break;

        case exportMacroCommand:
            // Zero asks exportMacro to take the selected macro; the state check above has already
            // made sure that there is one.
            exportMacro (0);
            break;

        case showPortsActivityCommand:
        {
            auto* user = getUserSettings();
            const bool current = user != nullptr ? settings::showPortsActivity.get (*user) : settings::showPortsActivity.defaultValue;
            if (toggleSetting (settings::showPortsActivity, current, newValue))
                updatePortsActivity (newValue);
            break;
        }

        default:
            break;
    }

    // The command may have changed what can be undone, pasted or ticked, so the menus are told
    // after it has run.
    notifyMenusChanged (this);
    return true;
}

//==============================================================================
bool StructurePanel::toggleSetting (const settings::BoolKey& key, bool currentValue, bool& newValue)
{
    // Without user settings there is nowhere to keep the switch: newValue is left alone and false
    // tells the caller to change nothing.
    auto* user = getUserSettings();
    if (user == nullptr)
        return false;

    newValue = ! currentValue;
    key.set (*user, newValue);
    // Switches are kept at once, not when the delayed save comes.
    user->saveIfNeeded();
    return true;
}

// Stores the choice in the project and in the user settings, so that a project without an entry of
// its own starts from the last choice made. Then the block components are built anew for the new
// layout.
void StructurePanel::setOrientation (int newOrientation)
{
    auto& properties = document.getProperties();
    // Compared before the property is set below, after which the two would always match. A project
    // with no entry counts as changed even if the layout chosen is the one already in use, because
    // the entry itself is new.
    const bool projectChanged = ! properties.contains (settings::orientation.name)
                             || (int) properties[settings::orientation.name] != newOrientation;

    // Set before rebuildAllBlocks, so that the new components are made with the new layout in
    // force.
    orientation = newOrientation;
    properties.set (settings::orientation.name, newOrientation);
    if (auto* user = getUserSettings())
    {
        settings::orientation.set (*user, newOrientation);
        user->saveIfNeeded();
    }

    notifyMenusChanged (this);
    rebuildAllBlocks();

    if (projectChanged)
        document.setChangedFlag (true);
}

// Throws away the block components and has updateComponents make them again from the document. The
// graph's nodes are not touched, so there is nothing to undo.
void StructurePanel::rebuildAllBlocks()
{
    // Kept as an ID because the macro's component is destroyed below; returnToLevel finds its
    // successor by that ID.
    const auto level = getShownLevelId();

    // Each block leaves the selection as it goes.
    shownLevel = nullptr;
    // The lookup by ID is emptied before the blocks go, so that it cannot hand out a block that is
    // being destroyed.
    blocksById.clear();
    blocks.clear();

    updateComponents (synchroniseAll);
    returnToLevel (level);
    // returnToLevel returns early when the top level is to stay shown, without touching the label,
    // so the label is updated here in either case.
    updateLevelLabel();
}

void StructurePanel::showSelectedBlockEditor (bool inWindow)
{
    if (selection.getNumSelected() == 0)
        return;

    // The first selected item decides. If that is a wire, the cast gives null and no editor opens.
    if (auto* b = dynamic_cast<ProcessingBlockComponent*> (selection.getSelectedItem (0)))
        b->showEditor (inWindow, true);
}

} // namespace brivota
