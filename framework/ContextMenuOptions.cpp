#include "framework/ContextMenuOptions.h"

#include <vector>

namespace brivota
{

namespace
{
    /** Keeps the items of a menu window from taking the pointer until the press that opened it
        is over, then gives them back and deletes itself. */
    class OpeningPressGuard : private juce::Timer
    {
    public:
        static void guard (juce::Component& menuWindow) { new OpeningPressGuard (menuWindow); }

    private:
        explicit OpeningPressGuard (juce::Component& w) : window (&w)
        {
            // JUCE highlights, and on a release chooses, the item it finds under the pointer:
            // an item that ignores the pointer is never found.
            for (auto* child : w.getChildren())
            {
                Item item { child };
                child->getInterceptsMouseClicks (item.self, item.children);
                items.push_back (item);
                child->setInterceptsMouseClicks (false, false);
            }
            startTimer (pollMs);
        }

        void timerCallback() override
        {
            // Asked of the window system itself: a release whose event never came is seen too.
            const bool held = juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
            const auto now = juce::Time::getMillisecondCounter();

            if (window != nullptr && releasedAt == 0)
            {
                if (! held)
                    releasedAt = juce::jmax (1u, now);
                return;
            }

            // The menu asks the same on its own timer, every 50 ms, which runs before a timer due
            // later: once it has seen the button up, it takes no release for a choice until a
            // new press. A new press gives the items back at once.
            if (window != nullptr && ! held && now - releasedAt < settleMs)
                return;

            for (auto& i : items)
                if (i.component != nullptr)
                    i.component->setInterceptsMouseClicks (i.self, i.children);
            delete this;
        }

        struct Item
        {
            juce::Component::SafePointer<juce::Component> component;
            bool self = true, children = true;
        };

        static constexpr int pollMs = 10, settleMs = 120;
        juce::Component::SafePointer<juce::Component> window;
        std::vector<Item> items;
        juce::uint32 releasedAt = 0;
    };
}

juce::PopupMenu::Options contextMenuOptions (juce::Point<int> screenPoint)
{
    // JUCE puts a menu below a target area that is not empty.
    return juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 });
}

juce::PopupMenu::Options contextMenuOptions()
{
    return contextMenuOptions (juce::Desktop::getMousePosition());
}

void showContextMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                      std::function<void (int)> chosen)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto modalBefore = modal.getNumModalComponents();
    if (chosen != nullptr)
        menu.showMenuAsync (options, std::move (chosen));
    else
        menu.showMenuAsync (options);

    // The new menu window is the topmost modal component (none when the menu had no items).
    // JUCE's own test for a menu that a press opened.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && modal.getNumModalComponents() > modalBefore)
        if (auto* window = modal.getModalComponent (0))
            OpeningPressGuard::guard (*window);
}

} // namespace brivota
