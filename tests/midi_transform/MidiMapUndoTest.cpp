/*
 * Takes the document's XML while a MIDI Map block holds two rules, changes the rules, then feeds
 * that XML back twice and compares the rules each time.
 */
#include <gtest/gtest.h>

#include "MidiMapTestRules.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "engine/DocumentTestFixture.h"

using namespace brivota;
using namespace brivota::test;

TEST_F (DocumentFixture, UndoingAMidiMapEditRestoresItsRulesWithoutDoublingThem)
{
    registerMidiTransformBlocks (*internal);
    const auto id = addBlock ("MIDI Map");
    auto* map = dynamic_cast<MIDIMap*> (document->getGraph().getNodeForId (id)->getProcessor());
    ASSERT_NE (map, nullptr);

    const juce::Array<Mapping> before { typeRule (0x90, 60, 0xc0, 6), patternToFiltered ("F0 ** F7") };
    map->setMappings (before);
    const auto snapshot = document->createXml();

    // One rule goes in and one comes out, so the count alone could not tell a restored list from
    // an edited one; the contents are compared below.
    map->addMapping (Mapping());
    map->removeMapping (0);

    // Undo puts the snapshot back into the same block.
    document->updateFromXml (*snapshot);
    // The raw pointer taken at the start is only usable if the update kept the same processor, so
    // this check comes before map is read again.
    ASSERT_EQ (document->getGraph().getNodeForId (id)->getProcessor(), map);
    EXPECT_EQ (map->getMappings(), before);

    // And again: the rule count stays.
    document->updateFromXml (*snapshot);
    EXPECT_EQ (map->getNumMappings(), before.size());
}
