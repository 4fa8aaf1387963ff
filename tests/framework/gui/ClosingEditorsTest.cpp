// Editors that embed a native window go only after the work posted before their close; others
// go at once. The real plug-in window case is in the hosting GUI tests (PluginAfterItsEditor).

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "framework/ClosingEditors.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::pumpUntil;

namespace
{
/** An editor as JUCE's VST3 host makes it on Linux: the plug-in's window sits in an
    XEmbedComponent among its children. */
struct EditorEmbeddingAWindow : juce::Component
{
    EditorEmbeddingAWindow()
    {
        addAndMakeVisible (embedding);
        setSize (40, 30);
    }
    juce::XEmbedComponent embedding { true, false };
};

std::unique_ptr<juce::Component> editorEmbeddingAWindow()
{
    return std::make_unique<EditorEmbeddingAWindow>();
}
} // namespace

TEST (ClosingEditors, AnEditorEmbeddingAWindowGoesAfterTheMessagesPostedBeforeItsClose)
{
    struct Case
    {
        const char* what;
        bool embeds;
    };
    for (const auto& c : { Case { "a plain editor", false }, Case { "an editor embedding a window", true } })
    {
        SCOPED_TRACE (c.what);
        juce::Component parent;
        auto editor = c.embeds ? editorEmbeddingAWindow() : std::make_unique<juce::Component>();
        parent.addAndMakeVisible (*editor);
        EXPECT_EQ (ClosingEditors::embedsNativeWindow (*editor), c.embeds);
        const juce::Component::SafePointer<juce::Component> watched (editor.get());

        bool earlierMessageSawIt = false;
        juce::MessageManager::callAsync ([&] { earlierMessageSawIt = watched != nullptr; });
        int afterwards = 0;
        ClosingEditors::close (std::move (editor), [&afterwards] { ++afterwards; });

        EXPECT_EQ (parent.getNumChildComponents(), 0);
        EXPECT_EQ (watched != nullptr, c.embeds);
        EXPECT_EQ (afterwards, c.embeds ? 0 : 1);
        ASSERT_TRUE (pumpUntil ([&] { return watched == nullptr && afterwards > 0; }));
        EXPECT_EQ (earlierMessageSawIt, c.embeds);
        EXPECT_EQ (afterwards, 1);
        EXPECT_EQ (ClosingEditors::getNumWaiting(), 0);
    }
}

TEST (ClosingEditors, AWaitingEditorCanBeTakenBackOrDeletedAtOnce)
{
    // Taken back (its processor opened again): it stays, and its later messages leave it alone.
    auto editor = editorEmbeddingAWindow();
    auto* raw = editor.get();
    int afterwards = 0;
    ClosingEditors::close (std::move (editor), [&afterwards] { ++afterwards; });
    ASSERT_EQ (ClosingEditors::getNumWaiting(), 1);
    EXPECT_EQ (ClosingEditors::takeBack (nullptr), nullptr);
    auto back = ClosingEditors::takeBack (raw);
    ASSERT_EQ (back.get(), raw);
    EXPECT_EQ (afterwards, 1);
    EXPECT_EQ (ClosingEditors::takeBack (raw), nullptr);
    const juce::Component::SafePointer<juce::Component> watched (raw);
    test::pumpMessages (100);
    EXPECT_NE (watched, nullptr);
    EXPECT_EQ (afterwards, 1);

    // Deleted at once (the event loop has stopped), its messages then finding nothing.
    ClosingEditors::close (std::move (back), [&afterwards] { ++afterwards; });
    ClosingEditors::deleteAllNow();
    EXPECT_EQ (watched, nullptr);
    EXPECT_EQ (afterwards, 2);
    test::pumpMessages (100);
    EXPECT_EQ (afterwards, 2);
}
