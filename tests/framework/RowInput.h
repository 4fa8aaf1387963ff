#pragma once

#include <gtest/gtest.h>

#include "framework/TextPropertyComponent.h"

namespace brivota::test
{

/** Types a text into a row's editor, replacing what it shows, and commits it, as a user would. */
inline void typeAndCommit (TextPropertyComponent& row, const juce::String& typed)
{
    auto* label = row.getLabel();
    ASSERT_NE (label, nullptr);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret (typed);
    label->hideEditor (false);
}

} // namespace brivota::test
