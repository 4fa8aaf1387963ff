// The structure canvas's clipboard and macro files: copying, cutting and pasting fragments of
// the graph, and reading and writing them as ".tqw" files.

#include "editor/MainWindowLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "framework/SafeXml.h"

namespace brivota
{

namespace
{
    const char* const macroFilePattern = "*.tqw";

    /** Why a file could not be written, as far as the file system tells. */
    juce::String describeWriteFailure (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();
        if (! folder.isDirectory())
            return "The folder " + folder.getFullPathName() + " does not exist.";
        if (file.isDirectory())
            return "A folder of that name is in the way.";
        if (! folder.hasWriteAccess() || (file.existsAsFile() && ! file.hasWriteAccess()))
            return "There is no permission to write there.";
        return "The file could not be written (is the disk full?).";
    }
}

//==============================================================================
void StructurePanel::collectWithInside (NodeID id, juce::Array<NodeID>& ids) const
{
    // Levels form a tree (setParentMacro refuses loops); an ID met twice ends the walk anyway.
    if (ids.contains (id))
        return;
    ids.add (id);

    auto* b = findBlock (id);
    if (b == nullptr || b->getBlockName() != "Macro")
        return;

    for (auto* inner : blocks)
        if (inner->getParentMacro() == b)
            collectWithInside (inner->nodeId, ids);
}

std::unique_ptr<juce::XmlElement> StructurePanel::createSelectionXml() const
{
    juce::Array<NodeID> ids;
    for (auto id : getSelectedBlockIds())
        collectWithInside (id, ids);
    return document.createXmlForNodes (ids);
}

std::unique_ptr<juce::XmlElement> StructurePanel::createMacroXml (NodeID id) const
{
    juce::Array<NodeID> ids;
    collectWithInside (id, ids);
    return document.createXmlForNodes (ids);
}

void StructurePanel::copySelection()
{
    clipboard = createSelectionXml();
    notifyMenusChanged (this);
}

void StructurePanel::cutSelection()
{
    copySelection();
    deleteSelection();
}

bool StructurePanel::pasteXml (const juce::XmlElement* fragment)
{
    if (fragment == nullptr)
        fragment = clipboard.get();
    if (fragment == nullptr)
        return false;

    pasteLeftOut.clearQuick();
    const bool pasted = undoManager.perform (new Undoable::Action (*this, *fragment,
                                                                   [this] (const juce::XmlElement& f) { return insertGraphXml (f); }));

    // Told once, when the user pastes; a redo leaves out the same blocks again.
    if (! pasteLeftOut.isEmpty())
        showAlert ("Some blocks were not pasted",
                   "These blocks could not be created and were left out:\n\n" + pasteLeftOut.joinIntoString ("\n"));
    return pasted;
}

bool StructurePanel::insertGraphXml (const juce::XmlElement& fragment)
{
    selection.deselectAll();

    juce::Array<NodeID> added;
    pasteLeftOut.clearQuick();
    document.addNodesFromXml (added, fragment, (NodeID) getShownLevelId(), &pasteLeftOut);

    updateComponents (synchroniseAll);
    pairSendReceive();

    juce::Array<ProcessingBlockComponent*> shown;
    for (auto id : added)
        if (auto* b = findBlock (id); b != nullptr && b->getParentMacro() == shownLevel)
            shown.add (b);
    selection.addBlocks (shown);

    // The pasted blocks' centre lands where the empty canvas was last pressed; blocks inside
    // pasted macros keep their places there.
    const auto offset = lastMouseDown - getSelectionCentre();
    const auto selected = getSelectedBlockIds();
    for (auto id : selected)
        document.setNodePosition (id, document.getNodePosition (id) + offset);
    if (getWidth() > 0)
        placeBlocksOnTop (selected);

    return ! added.isEmpty();
}

StructurePanel::NodeID StructurePanel::getSelectedMacro() const
{
    // The wires a selected block brings along do not count.
    const auto ids = getSelectedBlockIds();
    auto* b = ids.size() == 1 ? findBlock (ids.getFirst()) : nullptr;
    return b != nullptr && b->getBlockName() == "Macro" ? b->nodeId : 0;
}

//==============================================================================
void StructurePanel::importMacro()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a macro file to import...", juce::File::getCurrentWorkingDirectory(),
                                                       macroFilePattern, nativeFileDialogs);

    juce::Component::SafePointer<StructurePanel> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        if (safe != nullptr && file != juce::File())
            safe->importMacroFile (file);
    });
}

juce::Result StructurePanel::importMacroFile (const juce::File& file)
{
    // The file comes from anywhere: parsed in memory, opening nothing it names.
    auto read = parseXmlFileSafely (file);
    auto reason = read.error.isNotEmpty() ? read.error.substring (0, 1).toUpperCase() + read.error.substring (1) + "."
                                          : juce::String();
    if (read.wasOk() && read.xml->getTagName() != "FILTERGRAPH")
        reason = "It is not a macro file: its root element is \"" + read.xml->getTagName() + "\", not \"FILTERGRAPH\".";
    else if (read.wasOk() && read.xml->getChildByName ("FILTER") == nullptr)
        reason = "The file holds no blocks.";

    if (reason.isNotEmpty())
    {
        showAlert ("Couldn't import the macro", file.getFullPathName() + "\n\n" + reason);
        return juce::Result::fail (reason);
    }

    pasteXml (read.xml.get());
    return juce::Result::ok();
}

void StructurePanel::exportMacro (NodeID macro)
{
    if (macro == 0)
        macro = getSelectedMacro();
    if (macro == 0 || findBlock (macro) == nullptr)
        return;

    // The macro as it is now, whatever happens while the dialog is open.
    std::shared_ptr<juce::XmlElement> fragment = createMacroXml (macro);

    fileChooser = std::make_unique<juce::FileChooser> ("Export macro block into a file", juce::File::getCurrentWorkingDirectory(),
                                                       macroFilePattern, nativeFileDialogs);

    juce::Component::SafePointer<StructurePanel> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe, fragment] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        if (safe != nullptr && file != juce::File())
            safe->exportMacroFile (*fragment, file);
    });
}

juce::Result StructurePanel::exportMacroFile (const juce::XmlElement& fragment, juce::File file)
{
    if (! file.hasFileExtension ("tqw"))
        file = file.getSiblingFile (file.getFileName() + ".tqw");

    // JUCE's default text format, written beside the target and then moved over it (which
    // would take an empty folder of that name away).
    if (! file.isDirectory() && fragment.writeTo (file, {}))
        return juce::Result::ok();

    const auto reason = describeWriteFailure (file);
    showAlert ("Couldn't export the macro", "The macro could not be written to\n" + file.getFullPathName() + "\n\n" + reason);
    return juce::Result::fail (reason);
}

void StructurePanel::showAlert (const juce::String& title, const juce::String& message)
{
    if (onAlert != nullptr)
        onAlert (title, message);
    else
        GraphHolderDocument::showWarning (title, message, this);
}

} // namespace brivota
