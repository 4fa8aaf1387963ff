#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/NameBox.h"
#include "framework/PresetTables.h"
#include "framework/ProblemReport.h"

namespace brivota
{

/** The "Load", "Save" and "Delete" buttons and the editable name box with which a block's
    editor manages the block's presets. The editor places them; this does what they do.

    The Block keeps its table in `presets` and its settings in `appProperties`, and has the
    static loadPresets, savePreset and deletePreset of its library (see PresetTables).

    - opening: the library is read into the table (when the block has settings) and the box
      lists its names;
    - "Load": the library is read again, so that presets saved by other blocks since count too,
      and the named preset, when there is one, replaces the block's records;
    - "Save": the block's records go into the library under the box's name, which is then
      listed once and selected;
    - "Delete": the named preset leaves the library; the box keeps the name typed.
    Nothing happens while the box's text is empty. What goes wrong goes to the editor's problem
    handler (title, message) or, while that is empty, to reportProblem. */
template <typename Block, typename Record>
class PresetControls : private juce::Button::Listener
{
public:
    using Records = juce::Array<Record>;

    using ProblemHandler = std::function<void (const juce::String& title, const juce::String& message)>;

    PresetControls (Block& b, const juce::String& problemTitle, const ProblemHandler& problemHandler,
                    std::function<Records()> currentRecords, std::function<void (const Records&)> replaceRecords)
        : block (b), title (problemTitle), onProblem (problemHandler),
          current (std::move (currentRecords)), replace (std::move (replaceRecords))
    {
        for (auto* button : { &loadButton, &saveButton, &deleteButton })
            button->addListener (this);
        box.setEditableText (true);
    }

    ~PresetControls() override
    {
        for (auto* button : { &loadButton, &saveButton, &deleteButton })
            button->removeListener (this);
    }

    /** Reads the library (when the block has settings) and lists the table. */
    void open()
    {
        if (block.appProperties != nullptr)
            report (Block::loadPresets (block.presets, block.appProperties));
        fillBox();
    }

    /** Tells the user (nothing for an empty message). */
    void report (const juce::String& message)
    {
        reportProblem (onProblem, title, message);
    }

    juce::TextButton loadButton { "Load" }, saveButton { "Save" }, deleteButton { "Delete" };
    juce::ComboBox box;

private:
    void buttonClicked (juce::Button* button) override
    {
        const auto name = box.getText();
        if (name.isEmpty())
            return;

        auto& table = block.presets;
        auto* settings = block.appProperties;

        if (button == &loadButton)
        {
            if (settings != nullptr)
            {
                report (Block::loadPresets (table, settings));
                fillBox();
            }

            if (table.contains (name))
                replace (table[name]);
        }
        else if (button == &saveButton)
        {
            const auto problem = Block::savePreset (table, settings, name, current());
            NameBox::select (box, fillBox(), name);
            report (problem);
        }
        else if (button == &deleteButton)
        {
            const auto problem = Block::deletePreset (table, settings, name);
            fillBox();
            box.setText (name, juce::dontSendNotification);
            report (problem);
        }
    }

    /** Lists the table's names; returns them. */
    juce::StringArray fillBox()
    {
        auto names = PresetTables::namesOf (block.presets);
        NameBox::fill (box, names);
        return names;
    }

    Block& block;
    const juce::String title;
    const ProblemHandler& onProblem;
    std::function<Records()> current;
    std::function<void (const Records&)> replace;

    JUCE_DECLARE_NON_COPYABLE (PresetControls)
};

} // namespace brivota
