/*
 * Links one text field to the block, the saved library and ".syx" files. A library entry, an
 * imported file or a batch of captures is put into the field with notification on, so it reaches
 * the block by the same route as typing: textEditorTextChanged, which hands the text to
 * setSysExFromText. That callback also starts the hold-off that timerCallback counts down before
 * it takes more captures. Sending and saving then use what the block holds, while export writes
 * what the field shows.
 */
#include "blocks/midi_generators/MIDISysExEditor.h"

#include "blocks/midi_generators/SysExFile.h"
#include "blocks/midi_generators/SysExLibrary.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/ProblemReport.h"

namespace brivota
{

namespace
{
constexpr const char* libraryTitle = "SysEx library";
constexpr const char* fileTitle = "SysEx file";
constexpr const char* syxPattern = "*.syx";
} // namespace

MIDISysEx::MIDISysExEditor::MIDISysExEditor (MIDISysEx& b)
    : InternalPluginEditor (b), block (b)
{
    // The font named for it is not on the system: the embedded monospaced one stands in.
    textField.setMultiLine (true, true);
    textField.setReturnKeyStartsNewLine (true);
    // Zero sets no length limit. Only hex digits, spaces and line breaks can be typed, in line
    // with the text the block parses into bytes.
    textField.setInputRestrictions (0, "0123456789abcdefABCDEF \n");
    textField.setFont (juce::Font (getSharedWindowsTypeface()).withHeight (14.0f));
    textField.setScrollBarThickness (8);
    textField.addListener (this);
    addAndMakeVisible (textField);

    for (auto* button : { &loadButton, &saveButton, &deleteButton, &sendButton, &importButton, &exportButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // Editable, so that a new name can be typed for "Save"; the library methods tell a typed name
    // from a listed one by the selected id.
    libraryBox.setEditableText (true);
    libraryBox.setJustificationType (juce::Justification::centredLeft);
    libraryBox.setTextWhenNothingSelected ({});
    libraryBox.setTextWhenNoChoicesAvailable ("(no saved SysEx)");
    addAndMakeVisible (libraryBox);

    setResizable (true, false);
    setResizeLimits (600, 400, 10000, 10000);
    setSize (600, 400);
    listenToProcessor();
    startTimer (timerPeriodMs);

    loadLibrary();
    // Set last, once the listener is in place: text the block already has comes back to it through
    // the change callback, in pairs, and starts the hold-off.
    textField.setText (block.getSysExText(), true);
}

MIDISysEx::MIDISysExEditor::~MIDISysExEditor()
{
    // The timer and any open dialog are dropped first, while the controls their callbacks use
    // still exist.
    stopTimer();
    fileChooser.reset();
    for (auto* button : { &loadButton, &saveButton, &deleteButton, &sendButton, &importButton, &exportButton })
        button->removeListener (this);
    textField.removeListener (this);
}

void MIDISysEx::MIDISysExEditor::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto row = area.removeFromBottom (30);
    area.removeFromBottom (10);
    textField.setBounds (area);

    // Widths and gaps add up to 580, just what the minimum width of 600 leaves after the margin of
    // 10 on either side; a wider window leaves the rest free at the right.
    const auto place = [&row] (juce::Component& c, int width, int gapAfter)
    {
        c.setBounds (row.removeFromLeft (juce::jmin (width, row.getWidth())));
        row.removeFromLeft (juce::jmin (gapAfter, row.getWidth()));
    };
    place (loadButton, 50, 5);
    place (saveButton, 50, 5);
    place (deleteButton, 70, 5);
    place (libraryBox, 200, 10);
    place (sendButton, 50, 10);
    place (importButton, 60, 5);
    place (exportButton, 60, 0);
}

//==============================================================================
void MIDISysEx::MIDISysExEditor::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &textField)
        return;

    // 1000 / 66 gives 15 ticks. Each change starts the count again, including one made by the
    // timer when it shows captures, so batches of captures are also about a second apart.
    holdOff = holdOffTicks;

    block.setSysExFromText (textField.keepInPairs());
}

void MIDISysEx::MIDISysExEditor::timerCallback()
{
    // Captures arriving while the text was just changed wait in the block until the hold-off
    // ends, instead of being thrown away.
    if (holdOff > 0)
    {
        // Ticks 1 to 15 after a change only count down, about 990 ms; the 16th is the first to
        // take captures.
        --holdOff;
        return;
    }

    juce::String shown;
    // Taking empties the block's store, so everything that waited is shown together, in arrival
    // order, and replaces the field's text.
    for (const auto& message : block.takeCaptured())
        shown << SysExFile::textOf (message.data(), message.size()) << "\n";

    // Without captures the user's text stays. A batch equal to the text shown is skipped, which
    // starts no new hold-off.
    if (shown.isNotEmpty() && shown != textField.getText())
        textField.setText (shown, true);
}

//==============================================================================
void MIDISysEx::MIDISysExEditor::buttonClicked (juce::Button* button)
{
    // Only raises a counter in the block. The bytes are read when the next processing block runs,
    // so a text change made before then is what goes out.
    if (button == &sendButton)
        block.sendCurrentMessage();
    else if (button == &loadButton)
        loadEntry();
    else if (button == &saveButton)
        saveEntry();
    else if (button == &deleteButton)
        deleteEntry();
    else if (button == &importButton)
        importSysExFile();
    else if (button == &exportButton)
        exportSysExFile();
}

// The library methods call this without testing the error text first; import and export call it
// only after a failed result.
void MIDISysEx::MIDISysExEditor::report (const juce::String& title, const juce::String& message)
{
    reportProblem (onProblem, title, message);
}

// Has to follow each change of savedSysEx, because loadEntry turns the id of a box item into an
// index of that array.
void MIDISysEx::MIDISysExEditor::fillLibraryBox()
{
    PairLibrary::fillNameBox (libraryBox, block.savedSysEx);
}

void MIDISysEx::MIDISysExEditor::loadLibrary()
{
    // Without application properties there is no library to read: the box is left unfilled, and
    // "Save" and "Delete" do nothing either.
    if (block.appProperties == nullptr)
        return;

    report (libraryTitle, SysExLibrary::load (block.appProperties, block.savedSysEx).error);
    fillLibraryBox();
}

void MIDISysEx::MIDISysExEditor::loadEntry()
{
    // Ids start at 1 and indices at 0: with five entries, id 3 loads index 2 and id 6 is refused.
    // A typed name that matches no item has id 0 and loads nothing.
    const int id = libraryBox.getSelectedId();
    if (id <= 0 || id > block.savedSysEx.size())
        return;

    textField.setText (block.savedSysEx.getAllValues()[id - 1], true);
}

void MIDISysEx::MIDISysExEditor::saveEntry()
{
    const auto name = libraryBox.getText();
    if (name.isEmpty() || block.appProperties == nullptr)
        return;

    const auto result = SysExLibrary::save (block.appProperties, name, block.getSysExText(), block.savedSysEx);
    // Refilled before the report, so the list already shows the array as the save left it when an
    // error appears.
    fillLibraryBox();
    report (libraryTitle, result.error);
}

void MIDISysEx::MIDISysExEditor::deleteEntry()
{
    if (libraryBox.getSelectedId() <= 0 || block.appProperties == nullptr)
        return;

    // The name is read here, before the box is cleared below.
    const auto result = SysExLibrary::remove (block.appProperties, libraryBox.getText(), block.savedSysEx);
    libraryBox.clear (juce::sendNotificationAsync);
    // clear() removes the items but leaves an editable box its text, so the deleted name has to be
    // wiped separately.
    libraryBox.setText ({}, juce::sendNotificationAsync);
    fillLibraryBox();
    report (libraryTitle, result.error);
}

//==============================================================================
void MIDISysEx::MIDISysExEditor::importSysExFile()
{
    // Kept in a member because launchAsync returns at once and the chooser has to outlive this
    // call; a new dialog replaces the previous one.
    fileChooser = std::make_unique<juce::FileChooser> ("Please select the SysEx file you want to load",
                                                       juce::File::getCurrentWorkingDirectory(), syxPattern, nativeFileDialogs);

    // The dialog can finish after the editor is gone; the pointer is then null and the result is
    // ignored.
    juce::Component::SafePointer<MIDISysExEditor> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            safe->readSysExFile (chooser);
    });
}

void MIDISysEx::MIDISysExEditor::readSysExFile (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();
    // A cancelled dialog yields an empty File, which ends here without a report.
    if (file != juce::File())
        importFile (file);
}

juce::Result MIDISysEx::MIDISysExEditor::importFile (const juce::File& file)
{
    juce::String text;
    // Read into a local string, so that a failure leaves the field and the block's message as they
    // were.
    const auto read = SysExFile::read (file, text);
    if (read.failed())
    {
        report (fileTitle, "Couldn't import the SysEx file\n" + read.getErrorMessage());
        return read;
    }

    textField.setText (text, true);
    return read;
}

void MIDISysEx::MIDISysExEditor::exportSysExFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Save SysEx", juce::File::getCurrentWorkingDirectory(), syxPattern,
                                                       nativeFileDialogs);

    juce::Component::SafePointer<MIDISysExEditor> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            safe->writeSysExFile (chooser);
    });
}

void MIDISysEx::MIDISysExEditor::writeSysExFile (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();
    if (file != juce::File())
        exportFile (file);
}

juce::Result MIDISysEx::MIDISysExEditor::exportFile (const juce::File& file)
{
    const auto written = SysExFile::write (file, textField.getText());
    if (written.failed())
        report (fileTitle, "Couldn't export the SysEx file\n" + written.getErrorMessage());
    return written;
}

} // namespace brivota
