#pragma once

#include <memory>

#include "framework/AssetsStore.h"
#include "framework/CustomLookAndFeel.h"
#include "panel/PanelGraph.h"

namespace brivota::test
{

/** A panel block in a graph with its editor opened on demand; the shared look-and-feels and
    pictures the editor made are let go after each test. */
template <typename Block, typename Editor>
class PanelEditorFixture : public PanelGraph
{
protected:
    void TearDown() override
    {
        editor.reset();
        pumpMessages (10);
        deleteSharedLookAndFeels();
        AssetsStore::deleteInstance();
    }

    Editor& open()
    {
        editor.reset (dynamic_cast<Editor*> (block->createEditor()));
        return *editor;
    }

    /** Sets a property as the side panel does and lets its followers react. */
    void type (const char* name, const juce::var& v)
    {
        block->setProperty (name, v, true);
        pumpMessages (5);
    }

    juce::String text (const char* name) { return block->getProperty (name, {}).toString(); }

    Block* block = nullptr;
    std::unique_ptr<Editor> editor;
};

} // namespace brivota::test
