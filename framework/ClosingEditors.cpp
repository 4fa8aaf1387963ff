#include "framework/ClosingEditors.h"

#include <algorithm>
#include <vector>
#include <juce_gui_extra/juce_gui_extra.h>

namespace brivota
{

namespace
{
struct Waiting
{
    std::unique_ptr<juce::Component> editor;
    std::function<void()> afterwards;
};

/** The editors waiting for their message. Emptied at JUCE's shutdown, when the event loop no
    longer runs, if any message never came. */
class WaitingEditors : private juce::DeletedAtShutdown
{
public:
    ~WaitingEditors() override
    {
        deleteAll();
        clearSingletonInstance();
    }

    std::vector<std::shared_ptr<Waiting>> list;

    /** The entry out of the list; null when it is not there. */
    std::shared_ptr<Waiting> take (const std::function<bool (const Waiting&)>& which)
    {
        const auto found = std::find_if (list.begin(), list.end(), [&which] (const auto& w) { return which (*w); });
        if (found == list.end())
            return nullptr;
        auto waiting = *found;
        list.erase (found);
        return waiting;
    }

    static void finish (Waiting& waiting)
    {
        waiting.editor.reset();
        if (auto afterwards = std::exchange (waiting.afterwards, nullptr))
            afterwards();
    }

    void deleteAll()
    {
        // An `afterwards` may close more: they go too.
        while (! list.empty())
        {
            auto waiting = std::exchange (list, {});
            for (auto& w : waiting)
                finish (*w);
        }
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (WaitingEditors)
};

JUCE_IMPLEMENT_SINGLETON (WaitingEditors)

/** Deletes the editor on the second message: the first is behind what was posted before the
    close, the second behind what the events handled since then posted. */
bool postDeletion (const std::weak_ptr<Waiting>& weak, bool second)
{
    return juce::MessageManager::callAsync ([weak, second]
    {
        auto* editors = WaitingEditors::getInstanceWithoutCreating();
        if (editors == nullptr || weak.expired())
            return;
        if (! second && postDeletion (weak, true))
            return;
        const auto* entry = weak.lock().get();
        if (auto waiting = editors->take ([entry] (const Waiting& w) { return &w == entry; }))
            WaitingEditors::finish (*waiting);
    });
}
} // namespace

bool ClosingEditors::embedsNativeWindow (const juce::Component& component)
{
    if (dynamic_cast<const juce::XEmbedComponent*> (&component) != nullptr)
        return true;
    for (auto* child : component.getChildren())
        if (embedsNativeWindow (*child))
            return true;
    return false;
}

void ClosingEditors::close (std::unique_ptr<juce::Component> editor, std::function<void()> afterwards)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto waiting = std::make_shared<Waiting>();
    waiting->editor = std::move (editor);
    waiting->afterwards = std::move (afterwards);

    if (waiting->editor != nullptr)
        if (auto* parent = waiting->editor->getParentComponent())
            parent->removeChildComponent (waiting->editor.get());

    if (waiting->editor != nullptr && embedsNativeWindow (*waiting->editor))
    {
        auto* editors = WaitingEditors::getInstance();
        editors->list.push_back (waiting);
        // No message will run (the loop has stopped): none can run on it either.
        if (postDeletion (waiting, false))
            return;
        editors->take ([&waiting] (const Waiting& w) { return &w == waiting.get(); });
    }
    WaitingEditors::finish (*waiting);
}

std::unique_ptr<juce::Component> ClosingEditors::takeBack (juce::Component* editor)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* editors = WaitingEditors::getInstanceWithoutCreating();
    auto waiting = editors != nullptr && editor != nullptr ? editors->take ([editor] (const Waiting& w) { return w.editor.get() == editor; })
                                                           : nullptr;
    if (waiting == nullptr)
        return nullptr;
    auto back = std::move (waiting->editor);
    WaitingEditors::finish (*waiting);
    return back;
}

void ClosingEditors::deleteAllNow()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (auto* editors = WaitingEditors::getInstanceWithoutCreating())
        editors->deleteAll();
}

int ClosingEditors::getNumWaiting()
{
    auto* editors = WaitingEditors::getInstanceWithoutCreating();
    return editors != nullptr ? (int) editors->list.size() : 0;
}

} // namespace brivota
