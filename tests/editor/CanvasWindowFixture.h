#pragma once

#include "editor/CanvasFixture.h"
#include "editor/MainWindowLink.h"
#include "framework/RenameDialog.h"
#include "support/FileDialogs.h"
#include "support/PeerMouse.h"

namespace brivota::test
{

/** The alert box on show, or null. */
inline juce::AlertWindow* findAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isShowing())
            return alert;
    return nullptr;
}

/** The shared rename dialog. */
inline RenameDialog& renameDialog() { return *RenameDialog::getInstance(); }

/** Clicks into the open rename dialog's text, replaces it with keys typed there and presses its
    OK button. */
inline void answerRenameDialog (const juce::String& text)
{
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    auto& w = *renameDialog().getWindow();
    ASSERT_TRUE (takeFocus (w));
    PeerMouse dialogMouse (w);
    // A click while the window manager still moves the focus about does not focus the text: it
    // is made again, as a user does.
    auto& editor = renameDialog().getEditor();
    for (int attempt = 0; attempt < 3 && ! editor.hasKeyboardFocus (true); ++attempt)
    {
        if (attempt > 0)
            takeFocus (w);
        dialogMouse.click (editor);
        pumpUntil ([&] { return editor.hasKeyboardFocus (true); }, 1000);
    }
    ASSERT_TRUE (editor.hasKeyboardFocus (true));
    pressKey (w, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    pressKey (w, juce::KeyPress (juce::KeyPress::backspaceKey));
    typeText (w, text);
    EXPECT_EQ (renameDialog().getEditor().getText(), text);
    dialogMouse.click (renameDialog().getOkButton());
    ASSERT_TRUE (pumpUntil ([] { return ! renameDialog().isOpen(); }));
}

/** Answers the rename dialog as a user does the moment it opened, without clicking into it:
    keys typed on the test X server's keyboard (the server hands them to the window it focused),
    then Return. The text the dialog opened with must be selected, so that the keys replace it. */
inline void typeIntoRenameDialog (const juce::String& opensWith, const juce::String& typed)
{
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    ASSERT_TRUE (waitForActiveWindow (*renameDialog().getWindow())) << "the window manager did not focus the dialog";
    auto& editor = renameDialog().getEditor();
    EXPECT_TRUE (pumpUntil ([&] { return editor.hasKeyboardFocus (false); }, 1000)) << "the text field has no keyboard focus";
    EXPECT_EQ (editor.getHighlightedText(), opensWith);
    saveRootWindow ("dialog-opened-" + renameDialog().getLabel().getText());
    ASSERT_TRUE (runXdotool ("type --delay 20 " + typed)) << "xdotool (scripts/setup.sh installs it)";
    ASSERT_TRUE (runXdotool ("key Return"));
    EXPECT_TRUE (pumpUntil ([] { return ! renameDialog().isOpen(); })) << "Return did not answer the dialog";
}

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
        // Nothing a test left open outlives it: a touch screen, the dialog, a menu.
        setTouchInputOverride (std::nullopt);
        if (auto* dialog = RenameDialog::getInstanceWithoutCreating(); dialog != nullptr && dialog->isOpen())
            dialog->getWindow()->exitModalState (0);
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 10 && findAlert() != nullptr; ++i)
        {
            findAlert()->exitModalState (0);
            pumpMessages (20);
        }
        pumpMessages (50);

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

    juce::Point<float> at (NodeID id, juce::Point<int> inBlock)
    {
        auto* b = block (id);
        return b != nullptr ? at (*b, inBlock) : juce::Point<float>();
    }

    juce::File shoot (const juce::String& name)
    {
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    /** A right click as the user makes it: the test X server's pointer goes there first, so
        that the menu it opens shows where the click was. */
    void rightClickWithPointer (juce::Point<float> inWindow)
    {
        const auto screen = window->localPointToGlobal (inWindow).roundToInt();
        movePointerTo (screen.x, screen.y);
        pumpMessages (20);
        mouse->rightClick (inWindow);
    }

    /** A click on a button of the canvas as the user makes it: buttons ask the real pointer
        whether the mouse is over them, so it goes there first. */
    void clickWithPointer (juce::Component& c)
    {
        const auto centre = c.localPointToGlobal (c.getLocalBounds().getCentre());
        movePointerTo (centre.x, centre.y);
        pumpMessages (20);
        mouse->click (c);
    }

    /** A point of the canvas itself (the empty area at that canvas point) in window coordinates. */
    juce::Point<float> onCanvas (juce::Point<int> canvasPoint) { return at (*panel, canvasPoint); }

    /** Presses on the empty canvas, drags through the points and, unless told not to, lets go. */
    void lassoThrough (juce::Point<int> from, std::initializer_list<juce::Point<int>> points, bool release = true)
    {
        mouse->press (onCanvas (from));
        juce::Point<int> last = from;
        for (auto p : points)
        {
            // Each leg in a few steps, as a hand moves.
            for (int step = 1; step <= 3; ++step)
                mouse->drag (onCanvas (last + (p - last) * step / 3));
            last = p;
        }
        if (release)
            mouse->release (onCanvas (last));
    }

    /** A point on the block's grey frame above its pins (which take presses), in the block.
        Waits for the block's component: the canvas may make it again after the node changed
        (a slow machine can see the gap). */
    juce::Point<int> framePoint (NodeID id)
    {
        pumpUntil ([&] { return block (id) != nullptr; });
        auto* b = block (id);
        if (b == nullptr)
        {
            ADD_FAILURE() << "block " << id << " has no component on the canvas";
            return {};
        }
        return { b->getLabel().getRight() - 1, 6 };
    }

    /** Right-clicks the block; the menu's window, or null. */
    juce::Component* openBlockMenu (NodeID id)
    {
        rightClickWithPointer (at (id, framePoint (id)));
        return waitForMenu();
    }

    /** Right-clicks the block and picks the item with that text, as a user does. A menu closes
        itself when the program's windows lose the focus, which the window manager may still be
        moving after a window came or went: an attempt whose menu closed is made again. */
    bool chooseFromBlockMenu (NodeID id, const juce::String& text);

    std::unique_ptr<CanvasWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};

/** The texts of a menu's items in order, separators as "-", submenus as "name >". */
inline juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.isSeparator ? juce::String ("-") : item.subMenu != nullptr ? item.text + " >" : item.text);
    }
    return texts;
}

/** The item IDs of a menu in order (0 for separators and submenus). */
inline juce::Array<int> menuIds (const juce::PopupMenu& menu)
{
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.add (it.getItem().itemID);
    return ids;
}

/** A pop-up menu on show other than the given one (a submenu that opened), or null. */
inline juce::Component* waitForOtherMenu (const juce::Component* notThis, int timeoutMilliseconds = 3000)
{
    juce::Component* found = nullptr;
    pumpUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != notThis && c->getName() == "menu" && c->isShowing())
                found = c;
        return found != nullptr;
    }, timeoutMilliseconds);
    return found;
}

/** Puts the test X server's pointer on an item of an open menu: menus follow the real pointer. */
inline void pointAtMenuItem (juce::Component& menuWindow, int index)
{
    auto* item = menuWindow.getChildComponent (index);
    const auto centre = item->localPointToGlobal (item->getLocalBounds().getCentre());
    movePointerTo (centre.x, centre.y);
    pumpMessages (50);
}

/** Opens the submenu at that index of an open menu by resting the pointer on it; the submenu's
    window, or null. */
inline juce::Component* openSubmenu (juce::Component& menuWindow, int index)
{
    if (! juce::isPositiveAndBelow (index, menuWindow.getNumChildComponents()))
        return nullptr;
    pumpMessages (300);
    pointAtMenuItem (menuWindow, index);
    return waitForOtherMenu (&menuWindow);
}

/** Picks an item of an open submenu: the pointer goes onto it, then the click. */
inline bool clickSubmenuItem (juce::Component& submenuWindow, int index, juce::String& failure)
{
    if (! juce::isPositiveAndBelow (index, submenuWindow.getNumChildComponents()))
    {
        failure = "the submenu has no item " + juce::String (index);
        return false;
    }
    pointAtMenuItem (submenuWindow, index);
    return clickMenuItem (submenuWindow, index, failure);
}

/** Dismisses every open menu and waits until none shows. */
inline void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return waitForMenu (0) == nullptr; });
}

inline bool CanvasWindowFixture::chooseFromBlockMenu (NodeID id, const juce::String& text)
{
    juce::String failure;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (! takeFocus (*window))
        {
            failure = "the canvas window did not keep the focus";
            continue;
        }
        auto* menuWindow = openBlockMenu (id);
        if (menuWindow == nullptr)
        {
            failure = "no menu opened";
            continue;
        }
        const int index = menuTexts (*block (id)->getMenu()).indexOf (text);
        if (index < 0)
        {
            ADD_FAILURE() << "the menu has no item " << text;
            return false;
        }
        if (clickMenuItem (*menuWindow, index, failure))
        {
            pumpMessages (50);
            return true;
        }
    }
    ADD_FAILURE() << text << ": " << failure;
    return false;
}

} // namespace brivota::test
