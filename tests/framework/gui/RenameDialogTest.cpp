/*
 * Drives the shared RenameDialog in its real modal window: its layout, the ways to answer or
 * dismiss it, a second question while one is open, and deletion while open. A test asks with
 * show(), which tells whether the question was accepted, and passes a callback that receives the
 * text. Answers and closing arrive through the message loop, so tests trigger a button or key and
 * then pump until the result shows. The dialog is a singleton, so the fixture closes and deletes
 * it after each test.
 */
#include <gtest/gtest.h>
#include <optional>

#include <framework/CustomLookAndFeel.h>
#include <framework/RenameDialog.h>
#include <support/TestSupport.h>

using namespace brivota;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{
/** Records what the dialog answered; one per question. */
struct Answer
{
    // The callback keeps a pointer to this object, so the Answer must stay in place for as long as
    // its question can be answered.
    RenameDialog::Callback callback()
    {
        return [this] (const juce::String& text) { ++calls; value = text; };
    }

    int calls = 0;
    // Empty until an answer comes, which keeps no answer apart from an answer with empty text.
    std::optional<juce::String> value;
};

/** Sends a key to the dialog's text editor, as the focused editor receives it. */
void pressKey (RenameDialog& dialog, int keyCode)
{
    ASSERT_NE (dialog.getWindow(), nullptr);
    // Calls the editor directly, so the test does not depend on which window has the keyboard
    // focus.
    EXPECT_TRUE (dialog.getEditor().keyPressed (juce::KeyPress (keyCode)));
}

class RenameDialogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test may have deleted the dialog already, and looking must not create a new one.
        // Cancel is used because the test's Answer no longer exists at this point, and cancelling
        // does not call back.
        if (auto* d = RenameDialog::getInstanceWithoutCreating())
            if (d->isOpen())
                d->getCancelButton().triggerClick();
        // The modal window goes through later messages, so they are run before the dialog and the
        // look-and-feel are deleted.
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        RenameDialog::deleteInstance();
        // The dialog was the shared look-and-feel's only user here.
        deleteSharedLookAndFeels();
    }

    // Creates the dialog on first use, so calling this after deleteInstance() would make a new
    // one.
    RenameDialog& dialog() { return *RenameDialog::getInstance(); }
};
} // namespace

TEST_F (RenameDialogTest, OneLineGeometryTextsAndColours)
{
    Answer answer;
    ASSERT_TRUE (dialog().show ("Old name", nullptr, answer.callback(), false, "Rename", "Name"));
    ASSERT_TRUE (pumpUntil ([&] { return dialog().isShowing(); }));

    auto& d = dialog();
    EXPECT_EQ (d.getWidth(), 400);
    EXPECT_EQ (d.getHeight(), 80);
    EXPECT_EQ (d.getLabel().getBounds(), juce::Rectangle<int> (10, 10, 80, 24));
    EXPECT_EQ (d.getEditor().getBounds(), juce::Rectangle<int> (100, 10, 290, 24));
    // The buttons are 180 wide with 15 pixels at the left edge and between them: 15 + 180 + 15 =
    // 210.
    EXPECT_EQ (d.getOkButton().getBounds(), juce::Rectangle<int> (15, 44, 180, 26));
    EXPECT_EQ (d.getCancelButton().getBounds(), juce::Rectangle<int> (210, 44, 180, 26));
    EXPECT_EQ (d.getEditor().getText(), "Old name");
    EXPECT_EQ (d.getLabel().getText(), "Name");
    EXPECT_FALSE (d.getEditor().isMultiLine());

    auto* window = d.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Rename");
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());

    const auto base = d.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto bg = window->getBackgroundColour();
    // Each colour channel is scaled and cut to a whole number, so 66 would become 47; alpha stays
    // as it is.
    EXPECT_EQ (bg.getRed(), (int) (base.getRed() * 0.71428573f));
    EXPECT_EQ (bg.getGreen(), (int) (base.getGreen() * 0.71428573f));
    EXPECT_EQ (bg.getBlue(), (int) (base.getBlue() * 0.71428573f));
    EXPECT_EQ (bg.getAlpha(), base.getAlpha());

    pumpMessages (200);
    brivota::test::saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), "rename-dialog");
}

TEST_F (RenameDialogTest, MultiLineGeometry)
{
    Answer answer;
    ASSERT_TRUE (dialog().show ("a note", nullptr, answer.callback(), true, "Add/edit a note", "Note"));
    auto& d = dialog();
    EXPECT_EQ (d.getWidth(), 400);
    EXPECT_EQ (d.getHeight(), 160);
    // The multi-line form is 80 pixels taller than the one-line form. The editor takes all of it,
    // 24 + 80 = 104, and the buttons move down from 44 to 124.
    EXPECT_EQ (d.getEditor().getBounds(), juce::Rectangle<int> (100, 10, 290, 104));
    EXPECT_EQ (d.getOkButton().getBounds(), juce::Rectangle<int> (15, 124, 180, 26));
    EXPECT_EQ (d.getCancelButton().getBounds(), juce::Rectangle<int> (210, 124, 180, 26));
    EXPECT_TRUE (d.getEditor().isMultiLine());
    EXPECT_EQ (d.getLabel().getText(), "Note");
}

TEST_F (RenameDialogTest, ReturnAnswersLikeOkAndClosesTheWindow)
{
    // The second round also shows that the same dialog can ask again after an answer.
    for (const bool useReturn : { true, false })
    {
        Answer answer;
        ASSERT_TRUE (dialog().show ("", nullptr, answer.callback(), false, "Rename", "Name"));
        ASSERT_TRUE (pumpUntil ([&] { return dialog().isShowing(); }));
        dialog().getEditor().setText ("Mapper 2");

        if (useReturn)
            pressKey (dialog(), juce::KeyPress::returnKey);
        else
            dialog().getOkButton().triggerClick();

        EXPECT_TRUE (pumpUntil ([&] { return answer.calls == 1; })) << (useReturn ? "Return" : "OK");
        // With value_or a missing answer is a failed comparison and not an exception.
        EXPECT_EQ (answer.value.value_or ("<none>"), "Mapper 2");
        EXPECT_TRUE (pumpUntil ([&] { return ! dialog().isOpen() && ! dialog().isShowing(); }));
        EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        // Leaves time for a wrong second call, which the count below would show.
        pumpMessages (20);
        EXPECT_EQ (answer.calls, 1);
    }
}

TEST_F (RenameDialogTest, EscapeCancelAndCloseButtonAnswerNothing)
{
    // 0 is Escape, 1 the Cancel button and 2 the close button of the window.
    for (int way = 0; way < 3; ++way)
    {
        Answer answer;
        ASSERT_TRUE (dialog().show ("keep", nullptr, answer.callback(), false, "Rename", "Name"));
        ASSERT_TRUE (pumpUntil ([&] { return dialog().isShowing(); }));

        if (way == 0)
            pressKey (dialog(), juce::KeyPress::escapeKey);
        else if (way == 1)
            dialog().getCancelButton().triggerClick();
        else
            dialog().getWindow()->closeButtonPressed();

        EXPECT_TRUE (pumpUntil ([&] { return ! dialog().isOpen(); })) << way;
        // No event marks an answer that does not come, so this waits a fixed time before the count
        // is checked.
        pumpMessages (50);
        EXPECT_EQ (answer.calls, 0) << way;
    }
}

TEST_F (RenameDialogTest, SecondQuestionWhileOneIsOpenIsRefusedAndTheFirstKeepsItsAnswer)
{
    Answer first, second;
    ASSERT_TRUE (dialog().show ("first text", nullptr, first.callback(), false, "Rename", "Name"));
    ASSERT_TRUE (pumpUntil ([&] { return dialog().isShowing(); }));
    auto* window = dialog().getWindow();

    // The refused question differs in text, form, title and label, so the checks below would show
    // any part of it leaking into the open one. The height, for example, would turn from 80 to
    // 160.
    EXPECT_FALSE (dialog().show ("second text", nullptr, second.callback(), true, "Add/edit a note", "Note"));
    EXPECT_EQ (dialog().getWindow(), window);
    EXPECT_EQ (dialog().getEditor().getText(), "first text");
    EXPECT_EQ (dialog().getLabel().getText(), "Name");
    EXPECT_EQ (dialog().getHeight(), 80);
    EXPECT_EQ (window->getName(), "Rename");

    dialog().getOkButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return first.calls == 1; }));
    EXPECT_EQ (first.value.value_or (""), "first text");
    EXPECT_EQ (second.calls, 0);

    // Once closed, the next question opens normally, even before the old window is deleted.
    ASSERT_TRUE (dialog().show ("third", nullptr, second.callback(), false, "Rename", "Name"));
    dialog().getOkButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return second.calls == 1; }));
    EXPECT_EQ (second.value.value_or (""), "third");
}

TEST_F (RenameDialogTest, AQuestionAskedFromTheCallbackOpens)
{
    Answer inner;
    bool innerShown = false;
    ASSERT_TRUE (dialog().show ("outer", nullptr, [&] (const juce::String&)
    {
        // show() refuses while a question is open, so this succeeds only if the outer question
        // counts as closed before its callback runs.
        innerShown = RenameDialog::getInstance()->show ("inner", nullptr, inner.callback(), false, "Value", "Value");
    }, false, "Rename", "Name"));

    dialog().getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return innerShown; }));
    EXPECT_TRUE (dialog().isOpen());
    EXPECT_EQ (dialog().getEditor().getText(), "inner");
    dialog().getOkButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return inner.calls == 1; }));
}

TEST_F (RenameDialogTest, DeletingTheInstanceWhileOpenClosesTheWindow)
{
    Answer answer;
    ASSERT_TRUE (dialog().show ("x", nullptr, answer.callback(), false, "Rename", "Name"));
    // Turns null when the window is deleted, which may take further messages after the dialog
    // itself has gone.
    juce::Component::SafePointer<juce::DialogWindow> window (dialog().getWindow());
    RenameDialog::deleteInstance();
    EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }));
    EXPECT_EQ (answer.calls, 0);
    EXPECT_EQ (RenameDialog::getInstanceWithoutCreating(), nullptr);
}
